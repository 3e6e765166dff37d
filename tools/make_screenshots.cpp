// Makes the README's screenshots with the programs themselves: each picture is
// a scripted run on the headless backend, photographed where the program waits
// for the key after its script. Pages are stretched to 4:3 (640 x 480) as the
// window shows them.
//
// usage: make_screenshots SOURCE_DIR FONT_DIR OUTPUT_DIR
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "accretor/demo_screen.h"
#include "accretor/model.h"
#include "display/display.h"
#include "display/headless.h"
#include "display/png_writer.h"
#include "skyplot/screens/startup.h"

namespace fs = std::filesystem;

namespace {

// The shown page, rows repeated to 480 lines as on a 4:3 monitor.
bool writeStretched(const fs::path& path, const display::Display& screen) {
    const auto& page = screen.page(screen.shownPage());
    const int w = screen.width();
    const int h = screen.height();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * 480));
    for (int y = 0; y < 480; ++y) {
        const int from = y * h / 480;
        std::copy_n(page.begin() + from * w, w, out.begin() + y * w);
    }
    return display::writePng(path.string(), out, w, 480, screen.palette());
}

// Runs skyplot in a copy of the sample charts until the script is used up.
bool skyplotShot(const fs::path& examples, const fs::path& fontDir, const std::string& script,
                 const fs::path& output) {
    const fs::path work = fs::temp_directory_path() / "lyran-screenshots";
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), work / entry.path().filename());
        }
    }
    const fs::path saved = fs::current_path();
    fs::current_path(work);
    display::HeadlessBackend backend;
    backend.type(script);
    display::Display screen(backend);
    skyplot::SkyplotState state(screen);
    state.fontSearchDirs = {fontDir};
    bool waited = false;
    try {
        skyplot::runSkyplot(state);
    } catch (const display::ScriptEnded&) {
        waited = true;
    }
    fs::current_path(saved);
    fs::remove_all(work);
    return waited && writeStretched(output, screen);
}

// Runs accretor until it holds (H) after the script.
bool accretorShot(const std::string& script, const fs::path& output) {
    display::HeadlessBackend backend;
    backend.type(script);
    display::Display screen(backend);
    accretor::AccretorState state;
    try {
        accretor::runAccretor(screen, state);
    } catch (const display::ScriptEnded&) {
        return writeStretched(output, screen);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_screenshots SOURCE_DIR FONT_DIR OUTPUT_DIR\n";
        return 2;
    }
    const fs::path examples = fs::path(argv[1]) / "examples";
    const fs::path fontDir = argv[2];
    const fs::path out = argv[3];
    fs::create_directories(out);
    // The picker lists the charts sorted by name; V0640AND.CHT is the seventh.
    const std::string toChart = "{Down}{Down}{Down}{Down}{Down}{Down}";
    struct Shot {
        const char* file;
        bool ok;
    };
    const Shot shots[] = {
        {"picker.png", skyplotShot(examples, fontDir, toChart, out / "picker.png")},
        {"chart-comparisons.png",
         skyplotShot(examples, fontDir, toChart + "{Tab} ", out / "chart-comparisons.png")},
        {"chart-mags-legends.png",
         skyplotShot(examples, fontDir, toChart + "{Tab} B", out / "chart-mags-legends.png")},
        {"reletter.png", skyplotShot(examples, fontDir, toChart + "{Tab} R{Down}{Down}C{Down}",
                                     out / "reletter.png")},
        {"accretor-dwarf-nova.png",
         accretorShot("{wait 300}O{wait 60}H", out / "accretor-dwarf-nova.png")},
        {"accretor-intermediate-polar.png",
         accretorShot("{wait 40}2{wait 20}B{wait 20}{Down}{wait 20}{Down}{wait 200}H",
                      out / "accretor-intermediate-polar.png")},
    };
    int failed = 0;
    for (const Shot& shot : shots) {
        if (!shot.ok) {
            std::cerr << "make_screenshots: " << shot.file << " not made\n";
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
