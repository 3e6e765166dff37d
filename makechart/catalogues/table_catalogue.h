// A star table the user exported (CSV or TSV with a header line), as a
// catalogue: columns found by their usual header names or named by options.
// Proper motions (pmra, pmdec) with an epoch (ref_epoch, as Gaia exports give
// it) bring each row's position to epoch 2000.0.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

// A column chosen by the user: a header name (letter case and spaces forgiven)
// or a 1-based column number; empty: found by the usual names.
struct TableColumns {
    std::string ra;
    std::string dec;
    std::string magnitude;
    std::string identifier;
};

// The table is read as a stream, a block at a time, and holds no rows: opening
// it checks every row and notes the faintest magnitude, and each cone reads it
// again, handing on only the rows inside. A field longer than kLongestField or
// a header of more than kMostColumns columns refuses the table.
class TableCatalogue : public CatalogueSource {
  public:
    static constexpr std::size_t kLongestField = 64 * 1024;
    static constexpr std::size_t kMostColumns = 4096;

    // Checks the whole table; throws DataError with the file name (and the
    // line, for a bad row) when the table cannot be used.
    TableCatalogue(const std::filesystem::path& path, const TableColumns& columns);

    void readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                  StarSink& sink) override;
    double faintestMagnitude() const override;
    std::string description() const override;

    // Every row's star (for small tables and tests).
    std::vector<CatalogueStar> stars() const;
    long long rowCount() const { return rows_; }

  private:
    // Reads the table from the start, handing each row's star to each.
    void readRows(const std::function<void(CatalogueStar&)>& each) const;

    std::filesystem::path path_;
    TableColumns columns_;
    long long rows_ = 0;
    double faintest_ = -100.0;
};

}  // namespace makechart
