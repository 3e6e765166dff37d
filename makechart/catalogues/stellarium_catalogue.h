// The star catalogue of the Stellarium planetarium program (0.22 file layout),
// read in place: the zone files stars_N_TvM_m.cat of the installed data folder
// and of the user's data folder, and the Hipparcos cross-identifications.
#pragma once

#include <array>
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

namespace makechart {

// One zone file, checked on opening: header, zone table and size. Stars are
// read a bounded block at a time, so memory does not grow with the file.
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
    double faintestMagnitude() const;
    long long starCount() const { return starCount_; }
    std::size_t recordBytes() const;

    // Hands each star of one zone down to faintestMag to each.
    void readZone(std::size_t zone, const Zone& geometry, double largestOffset, double faintestMag,
                  const std::function<void(CatalogueStar&)>& each) const;
    // Appends the stars of one zone down to faintestMag.
    void readZone(std::size_t zone, const ZoneLevel& grid, double faintestMag,
                  std::vector<CatalogueStar>& out) const;
    // Every star of the file (for measuring and checking).
    void readAll(const ZoneLevel& grid, std::vector<CatalogueStar>& out) const;
    // The star with this Hipparcos number, if the file holds it.
    bool findHip(std::int32_t hip, CatalogueStar& out) const;
    // Where a zone's records lie in the file: the offset of the first byte
    // and the number of bytes (for measuring the least reading a field needs).
    std::pair<long long, long long> zoneBytes(std::size_t zone) const;

  private:
  public:
    // The stars a chart asks for: within acos(cosRadius) of target, down to
    // faintestMag.
    struct Cone {
        Vec3 target;
        double cosRadius = 1.0;
        double faintestMag = 0.0;
    };
    // Hands each star of one zone inside the cone to each; from read when
    // given (the zone's records, read already).
    void readZone(std::size_t zone, const Zone& geometry, double largestOffset, const Cone& cone,
                  const std::function<void(CatalogueStar&)>& each,
                  const unsigned char* read = nullptr) const;
    // The same for each of a field's zones in turn, neighbouring zones'
    // records read at once.
    void readZones(const std::vector<std::size_t>& zones, double largestOffset, const Cone& cone,
                   const std::function<void(CatalogueStar&)>& each) const;

  private:
    static bool outsideCone(const Vec3& v, const Cone& cone);
    // Decodes a record; with a cone, false (and the star unfinished) for a
    // record outside it.
    bool decode(const unsigned char* record, const Zone& zone, double scale, CatalogueStar& star,
                const Cone* cone = nullptr) const;
    // Calls each(record) for count records from the first one of the file,
    // reading a block at a time (or from the kept copy of a small file, or
    // from read: those records, read already).
    template <typename Each>
    void forEachRecord(long long first, long long count, Each each,
                       const unsigned char* read = nullptr) const;

    std::filesystem::path path_;
    // Open from the header's reading on: a field's zones are read through it.
    std::shared_ptr<const InputFile> file_;
    int type_ = 0;
    int level_ = 0;
    int magMin_ = 0;    // millimagnitudes
    int magRange_ = 0;  // millimagnitudes
    int magSteps_ = 1;
    // The magnitude of each step of the scale.
    std::array<double, 256> magnitudes_{};
    long long starCount_ = 0;
    mutable double faintest_ = 0.0;
    mutable bool faintestKnown_ = false;  // for a Hipparcos file, once looked for
    long long dataOffset_ = 0;            // byte offset of the first record
    // The record number of each zone's first record, and one more entry for the
    // end; a zone's size is the difference of two neighbours.
    std::vector<long long> zoneStarts_;
    // A small file, read whole when opened: its Hipparcos number search and
    // its zones read the copy. (A copy, not a mapping: a file cut short while
    // in use would end a mapping's reader with a bus error.)
    std::shared_ptr<const std::vector<unsigned char>> records_;
};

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
