// UCAC4 as it unpacks: the 900 zone files u4b/z001 ... u4b/z900 of 78-byte
// little-endian records (0.2 degrees of declination a zone from the south pole,
// records in order of right ascension), the index u4i/u4index.unf (where each
// 0.25-degree RA bin of each zone starts and how many records it holds) and the
// high-proper-motion supplement u4i/u4hpm.dat. A cone reads only the records of
// the zones and RA ranges it touches, a block at a time: through the index when
// it is there and matches the zone files, by a binary search on RA otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

class ReadOnlyFile;

// One record's fields that a chart uses, as the file holds them.
struct Ucac4Record {
    std::uint32_t raMas = 0;        // J2000 RA at epoch 2000.0
    std::uint32_t spdMas = 0;       // south pole distance (Dec + 90 degrees)
    std::int16_t modelMag = 20000;  // UCAC model-fit magnitude, millimagnitudes
    std::int16_t apertureMag = 20000;
    std::uint8_t objectType = 0;
    std::int16_t pmRa = 0;  // RA * cos Dec, 0.1 mas a year; 32767: in the supplement
    std::int16_t pmDec = 0;
    std::array<std::int16_t, 5> apass{20000, 20000, 20000, 20000, 20000};  // B V g r i
    std::uint32_t starNumber = 0;  // the catalogue's own unique star number
};

constexpr std::size_t kUcac4RecordBytes = 78;
constexpr int kUcac4Zones = 900;
constexpr int kUcac4RaBins = 1440;
// A magnitude of 20000 millimagnitudes is none.
constexpr std::int16_t kUcac4NoMagnitude = 20000;

Ucac4Record decodeUcac4Record(const unsigned char* bytes);
void encodeUcac4Record(const Ucac4Record& record, unsigned char* bytes);  // for tests and the bench

// The zone (1 to 900) of a declination.
int ucac4Zone(double decDeg);

// The first zone whose file (z001 ... z900) the folder holds; 0 for none.
// z001 is looked up first, which is cheaper than listing a folder of 900
// files; only a folder without it is listed.
int firstUcac4Zone(const std::filesystem::path& folder);

class Ucac4Catalogue : public CatalogueSource {
  public:
    // folder: the catalogue's folder, holding u4b/ (and u4i/); the zone files
    // may also stand in the folder itself. Throws DataError when it holds no
    // zone file. warn receives what could not be read (missing zone files,
    // an index that does not match), one line each, as the cones meet it.
    Ucac4Catalogue(const std::filesystem::path& folder,
                   std::function<void(const std::string&)> warn = {});
    ~Ucac4Catalogue() override;

    void readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                  StarSink& sink) override;
    double faintestMagnitude() const override;
    std::string description() const override;

    bool hasIndex() const { return index_ != nullptr; }
    // Records decoded by the cones so far (for tests and measuring).
    long long recordsRead() const { return recordsRead_; }
    // The zone files missing from the folder, ascending.
    std::vector<int> missingZones();

  private:
    // Whether the zone's file is there, looked for once.
    bool hasZone(int zone);
    // The zone's file, opened when first needed; null when it is missing.
    const ReadOnlyFile* zoneFile(int zone);
    // The records [first, last) of a zone that the index gives for the RA
    // range; false (and the index dropped, with a warning) where the index
    // does not match the zone file.
    bool indexedRange(int zone, const ReadOnlyFile& file, std::uint32_t loMas, std::uint32_t hiMas,
                      std::uint64_t& first, std::uint64_t& last);
    void readZone(int zone, double raLo, double raHi, const class SkyCone& cone, double faintestMag,
                  StarSink& sink, unsigned char* block);
    void loadHighProperMotions(const std::filesystem::path& path);

    std::filesystem::path zoneDir_;
    std::function<void(const std::string&)> warn_;
    // Whether each zone file is there: 0 not looked for yet, 1 there, -1 not.
    std::array<signed char, kUcac4Zones> present_{};
    std::array<std::unique_ptr<ReadOnlyFile>, kUcac4Zones> zones_;
    // The index, read a few entries at a time: two arrays of 4-byte integers
    // with the zone varying fastest, the records before each bin and the
    // records in it.
    std::unique_ptr<ReadOnlyFile> index_;
    std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> fastStars_;
    long long recordsRead_ = 0;
};

}  // namespace makechart
