// A folder of star tables the user exported from a catalogue service (CSV or
// TSV, Gaia DR3 or APASS fields and the like), used as one catalogue: each
// table is read by the table reader, with its proper motions and epoch, and
// each star's magnitude is marked as coming from its table.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/table_catalogue.h"

namespace makechart {

// Whether a file's name marks it as a table: .csv, .tsv or .tab, any letter case.
bool isTableFileName(const std::filesystem::path& path);

class TableFolderCatalogue : public CatalogueSource {
  public:
    // Opens every table of the folder, in name order. A table that cannot be
    // used is left out with a warning; throws DataError when none can be.
    explicit TableFolderCatalogue(const std::filesystem::path& folder,
                                  std::function<void(const std::string&)> warn = {});

    void readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                  StarSink& sink) override;
    double faintestMagnitude() const override;
    std::string description() const override;

    std::size_t tableCount() const { return tables_.size(); }

  private:
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<TableCatalogue>> tables_;
    std::vector<std::string> names_;  // each table's file name
};

}  // namespace makechart
