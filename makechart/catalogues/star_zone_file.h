// One zone file of the Stellarium star catalogue (0.22 file layout): its
// header, zone table and records, read in bounded blocks, and the names such
// files carry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/input_file.h"

namespace makechart {

// The parts of a zone file's name, stars_<catalogue>_<type>v<major>_<minor>.cat,
// as written (one digit for the type, one or more for the others).
struct ZoneFileName {
    std::string_view catalogue;
    std::string_view type;
    std::string_view major;
    std::string_view minor;
};

// The parts of a zone file's name; nothing for a name of another form.
std::optional<ZoneFileName> zoneFileName(std::string_view name);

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

}  // namespace makechart
