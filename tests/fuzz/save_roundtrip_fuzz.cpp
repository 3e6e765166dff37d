// Fuzz target for the lettering save: a chart is loaded, lettered, saved (its
// lettering line replaced, added or deleted) and loaded again, up to three
// times over. Every save must go through, the stars must come back as they
// were, a saved lettering must come back letter for letter, and no temporary
// file may be left.
//
// Input: byte 0 chooses the saves (two bits each: 0 or 1 a new lettering, 2 a
// delete, 3 no further save), byte 1 seeds the letters, and the rest is the
// chart.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "skyplot/screens/chart_load.h"
#include "display/display.h"
#include "display/headless.h"
#include "chart/lettering_save.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

const fs::path& chartPath() {
    static const fs::path path = [] {
        std::string pattern =
            (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
            "lyran-save-XXXXXX";
        check(::mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern) / "FUZZ.CHT";
    }();
    // Gone when the fuzzer ends.
    static const int removed = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(chartPath().parent_path(), ignored);
    });
    static_cast<void>(removed);
    return path;
}

struct Loaded {
    std::vector<std::string> stars;
    std::vector<std::string> letters;
    std::int16_t variable = 0;
    bool hasLettering = false;
};

Loaded load(skyplot::SkyplotState& s) {
    s.screen.setScreenMode(display::ScreenMode::Text);
    skyplot::loadChart(s, chartPath().string());
    Loaded out;
    for (int i = 1; i <= s.starCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        out.stars.push_back(std::to_string(s.stars[k].x) + " " + std::to_string(s.stars[k].y) +
                            " " + std::to_string(s.stars[k].mag) + " " +
                            std::to_string(s.stars[k].code) + " " + s.starMagText[k] + "|" +
                            s.starLegend[k]);
        out.letters.push_back(s.starLetter[k]);
    }
    out.variable = s.variableStar;
    out.hasLettering = s.fileHasLettering;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    {
        std::ofstream out(chartPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
    }
    static display::HeadlessBackend backend;
    static display::Display screen(backend);
    skyplot::SkyplotState s(screen);
    const Loaded first = load(s);
    if (first.stars.empty()) {
        return 0;
    }

    unsigned seed = data[1];
    for (int round = 0; round < 3; ++round) {
        const int choice = (data[0] >> (2 * round)) & 3;
        if (choice == 3) {
            break;
        }
        // Letters as the editor makes them: comparison letters, legend
        // numbers and none, in a pattern the seed chooses.
        int comparisons = 0;
        int legends = 0;
        for (int i = 1; i <= s.starCount; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned pick = (seed >> 16) % 3;
            std::string& letter = s.starLetter[static_cast<std::size_t>(i)];
            if (pick == 0) {
                letter =
                    std::string(1 + comparisons / 23, "ABCDEFGHJKLMNPQRSTUWXYZ"[comparisons % 23]);
                ++comparisons;
            } else if (pick == 1) {
                letter = "*" + std::to_string(++legends);
            } else {
                letter.clear();
            }
        }
        s.variableStar = static_cast<std::int16_t>(seed % (static_cast<unsigned>(s.starCount) + 1));
        const std::int16_t change = choice == 2 ? 2 : 1;
        const chart::LetteringSaveResult result =
            chart::writeLettering(chartPath(), chart::buildLetteringLine(s), change);
        check(result.saved);

        std::vector<std::string> letters;
        for (int i = 1; i <= s.starCount; ++i) {
            letters.push_back(s.starLetter[static_cast<std::size_t>(i)]);
        }
        const std::int16_t variable = s.variableStar;
        const Loaded again = load(s);
        check(again.stars == first.stars);
        if (change == 1) {
            check(again.hasLettering && again.letters == letters && again.variable == variable);
        }
    }
    for (const auto& entry : fs::directory_iterator(chartPath().parent_path())) {
        check(entry.path().filename() == "FUZZ.CHT");
    }
    return 0;
}
