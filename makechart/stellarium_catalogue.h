// The star catalogue of the Stellarium planetarium program (0.22 file layout),
// read in place: the zone files stars_N_TvM_m.cat of the installed data folder
// and of the user's data folder, and the Hipparcos cross-identifications.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_source.h"
#include "geodesic_grid.h"

namespace makechart {

// One zone file, checked on opening: header, zone table and size.
class StarZoneFile {
  public:
    // Throws DataError naming the file when it cannot be read or does not match
    // the layout.
    explicit StarZoneFile(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    int type() const { return type_; }  // 0: Hipparcos stars, 1: with motion, 2: without
    int level() const { return level_; }
    double brightestMagnitude() const { return magMin_ / 1000.0; }
    // The faintest star the file holds: the end of the magnitude scale, except in
    // the Hipparcos files, whose scale reaches far beyond their stars.
    double faintestMagnitude() const { return faintest_; }
    long long starCount() const { return starCount_; }
    std::size_t recordBytes() const;

    // Appends the stars of one zone down to faintestMag.
    void readZone(std::size_t zone, const ZoneLevel& grid, double faintestMag,
                  std::vector<CatalogueStar>& out) const;
    // Every star of the file (for measuring and checking).
    void readAll(const ZoneLevel& grid, std::vector<CatalogueStar>& out) const;
    // The star with this Hipparcos number, if the file holds it.
    bool findHip(std::int32_t hip, const ZoneLevel& grid, CatalogueStar& out) const;

  private:
    void decode(const unsigned char* record, const Zone& zone, double scale,
                CatalogueStar& star) const;
    std::vector<unsigned char> readBytes(long long offset, std::size_t count) const;

    std::filesystem::path path_;
    int type_ = 0;
    int level_ = 0;
    int magMin_ = 0;    // millimagnitudes
    int magRange_ = 0;  // millimagnitudes
    int magSteps_ = 1;
    long long starCount_ = 0;
    double faintest_ = 0.0;
    std::vector<std::uint32_t> zoneSizes_;
    std::vector<long long> zoneOffsets_;  // byte offset of each zone's first record
};

struct CrossIds {
    std::int32_t hip = 0;
    std::string component;  // "" or the component's letter
    std::int32_t sao = 0;
    std::int32_t hd = 0;
    std::int32_t hr = 0;
};

// Reads cross-id.dat: HIP number, component letter, SAO, HD and HR numbers, tab
// separated, one line per component.
// Ordered by Hipparcos number, components in file order.
std::vector<CrossIds> readCrossIds(const std::filesystem::path& path);
struct ProperMotion {
    std::int32_t hip = 0;
    double raMas = 0.0;  // along the parallel
    double decMas = 0.0;
};
// Reads hip_pm.dat: HIP number and the two proper motions in mas a year;
// ordered by Hipparcos number.
std::vector<ProperMotion> readHipMotions(const std::filesystem::path& path);
// Reads the component letters file (one letter a line; line k names component k).
std::vector<std::string> readComponentLetters(const std::filesystem::path& path);

class StellariumCatalogue : public CatalogueSource {
  public:
    // Opens every zone file of the installed folder and of the user's folder
    // (which may be missing; a file name in it replaces the installed one).
    StellariumCatalogue(const std::filesystem::path& installedDir,
                        const std::filesystem::path& userDir);

    std::vector<CatalogueStar> starsInCone(double raDeg, double decDeg, double radiusDeg,
                                           double faintestMag) override;
    double faintestMagnitude() const override;
    std::string description() const override;

    // The Hipparcos star hip at epoch 2000.0; false when no file holds it.
    bool findHip(std::int32_t hip, CatalogueStar& out);
    const std::vector<StarZoneFile>& files() const { return files_; }
    const ZoneLevel& grid(int level);

  private:
    // Names a Hipparcos star and gives it the Hipparcos proper motion.
    void name(CatalogueStar& star);

    std::filesystem::path installedDir_;
    std::vector<StarZoneFile> files_;
    std::vector<ZoneLevel> grids_;  // by level, made when first needed
    bool crossIdsRead_ = false;
    std::vector<CrossIds> crossIds_;
    std::vector<std::string> componentLetters_;
    std::vector<ProperMotion> hipMotions_;
};

// The best legend for a Hipparcos star: HD, else SAO, else HIP.
std::string bestIdentifier(std::int32_t hip, const CrossIds* ids);

}  // namespace makechart
