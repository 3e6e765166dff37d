// The star catalogue of the Stellarium planetarium program (0.22 file layout),
// read in place: the zone files stars_N_TvM_m.cat of the installed data folder
// and of the user's data folder, and the Hipparcos cross-identifications.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/hip_index.h"
#include "makechart/catalogues/hipparcos_tables.h"
#include "makechart/catalogues/input_file.h"
#include "makechart/catalogues/star_zone_file.h"

namespace makechart {

class StellariumCatalogue : public CatalogueSource {
  public:
    // Opens every zone file of the installed folder and of the user's folder
    // (which may be missing; a file name in it replaces the installed one).
    StellariumCatalogue(const std::filesystem::path& installedDir,
                        const std::filesystem::path& userDir);

    void readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                  StarSink& sink) override;
    void nameStars(std::vector<CatalogueStar>& stars) override;
    double faintestMagnitude() const override;
    std::string description() const override;

    // The Hipparcos star hip at epoch 2000.0, named unless asked not to; false
    // when no file holds it.
    bool findHip(std::int32_t hip, CatalogueStar& out, bool withName = true);
    const std::vector<StarZoneFile>& files() const { return files_; }
    // The folder where the indexes of the Hipparcos tables are kept (empty:
    // the tables are scanned).
    void setIndexCache(const std::filesystem::path& dir) {
        indexCache_ = dir;
        hipTablesOpen_ = false;
    }
    // Every zone of a level (for tests and measuring; the catalogue's own
    // searches make only the zones they need).
    const ZoneLevel& grid(int level);

  private:
    // The Hipparcos tables' indexes, opened at the first naming, and the
    // component letters, read when a star first has lines of two components;
    // both kept for the catalogue's life.
    void openHipTables();
    const std::vector<std::string>& componentLetters();

    std::filesystem::path installedDir_;
    std::filesystem::path indexCache_;
    bool hipTablesOpen_ = false;
    std::unique_ptr<HipLineIndex> crossIdIndex_;
    std::unique_ptr<HipLineIndex> motionIndex_;
    std::vector<std::string> componentLetters_;
    bool lettersRead_ = false;
    std::vector<StarZoneFile> files_;
    std::vector<ZoneLevel> grids_;  // by level, made when first needed
};

}  // namespace makechart
