// Fuzz target for makechart's star tables: every input is written to a table
// file and opened; a table that opens is read as a cone around its first star
// and as a whole. A refusal is a DataError; anything else is a finding.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "makechart/catalogues/table_catalogue.h"
#include "scratch_file.h"

namespace {

const std::filesystem::path& scratch() {
    static const fuzzing::ScratchFile file("lyran_table_fuzz", ".csv");
    return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        makechart::TableCatalogue table(scratch(), {});
        const std::vector<makechart::CatalogueStar> all = table.stars();
        if (all.empty() || static_cast<long long>(all.size()) != table.rowCount()) {
            std::abort();
        }
        const std::vector<makechart::CatalogueStar> cone =
            table.starsInCone(all.front().raDeg, all.front().decDeg, 1.0, 99.0);
        if (cone.empty() || cone.size() > all.size()) {
            std::abort();
        }
    } catch (const makechart::DataError&) {
    }
    return 0;
}
