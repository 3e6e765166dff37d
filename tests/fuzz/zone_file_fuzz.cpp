// Fuzz target for makechart's star catalogue zone files: every input is written
// to a zone file and opened; a file that opens is read zone by zone and
// searched for a Hipparcos number. A refusal is a DataError; anything else (a
// crash, a sanitizer report, another exception) is a finding. The file's name
// does not repeat a type and version, so every record type is reached.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/stellarium_catalogue.h"
#include "scratch_file.h"

namespace {

const std::filesystem::path& scratch() {
    static const fuzzing::ScratchFile file("lyran_zone_fuzz", ".cat");
    return file.path();
}

}  // namespace

// A limit no decoded magnitude passes, so every record is read: a damaged
// file's magnitudes reach far past any real star's.
constexpr double kEveryMagnitude = std::numeric_limits<double>::infinity();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const makechart::StarZoneFile file(scratch());
        const double largest = makechart::largestOffset(file.level());
        long long seen = 0;
        const auto zones = static_cast<std::size_t>(makechart::zoneCount(file.level()));
        for (std::size_t z = 0; z < zones; ++z) {
            file.readZone(z, makechart::zoneGeometry(file.level(), z), largest, kEveryMagnitude,
                          [&](makechart::CatalogueStar& s) {
                              ++seen;
                              if (!(s.raDeg >= 0.0 && s.raDeg < 360.0 && s.decDeg >= -90.0 &&
                                    s.decDeg <= 90.0)) {
                                  std::abort();
                              }
                          });
        }
        if (seen != file.starCount()) {
            std::abort();
        }
        makechart::CatalogueStar star;
        (void)file.findHip(1, star);
    } catch (const makechart::DataError&) {
    }
    return 0;
}
