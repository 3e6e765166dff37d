// A star table the user exported (CSV or TSV with a header line), as a
// catalogue: columns found by their usual header names or named by options.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_source.h"

namespace makechart {

// A column chosen by the user: a header name (letter case and spaces forgiven)
// or a 1-based column number; empty: found by the usual names.
struct TableColumns {
    std::string ra;
    std::string dec;
    std::string magnitude;
    std::string identifier;
};

class TableCatalogue : public CatalogueSource {
  public:
    // Reads the whole table; throws DataError with the file name (and the line,
    // for a bad row) when the table cannot be used.
    TableCatalogue(const std::filesystem::path& path, const TableColumns& columns);

    std::vector<CatalogueStar> starsInCone(double raDeg, double decDeg, double radiusDeg,
                                           double faintestMag) override;
    double faintestMagnitude() const override;
    std::string description() const override;

    const std::vector<CatalogueStar>& stars() const { return stars_; }

  private:
    std::filesystem::path path_;
    std::vector<CatalogueStar> stars_;
};

// The fields of each record of a CSV (or, with tab, TSV) text, quoting as RFC
// 4180 has it; spaces around unquoted fields are dropped. lineNumbers gives the
// file line of each line of text, for the error message.
std::vector<std::vector<std::string>> splitRecords(const std::string& text, char delimiter,
                                                   const std::vector<int>& lineNumbers);

}  // namespace makechart
