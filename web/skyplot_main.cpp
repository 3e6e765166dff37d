// skyplot in a web page. The page mounts the browser's storage (IDBFS) at
// /charts before the program starts; the sample charts are preloaded into
// /samples and the label font into /lyran. The program works in /charts, so
// lettering saves and BMP files stay in the browser's storage.
#include <emscripten.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "chart/chart_listing.h"
#include "display/display.h"
#include "display/web_backend.h"
#include "skyplot/screens/startup.h"
#include "web/chart_page_web.h"

namespace {

const std::filesystem::path kChartFolder = "/charts";
const std::filesystem::path kSampleFolder = "/samples";
const std::filesystem::path kFontFolder = "/lyran";
// The sample charts the chart folder has been given, one name a line: a
// sample the user removed is not given again.
const std::filesystem::path kSamplesGiven = kChartFolder / ".samples-given";

// Writes the chart folder into the browser's storage and waits until it is
// there: 0, or 1 when the storage is full, 2 when it failed otherwise. The
// page's Module.lyranKeepFiles does the writing; without one nothing is kept.
EM_ASYNC_JS(int, webKeepFiles, (), {
    if (typeof Module.lyranKeepFiles != "function") {
        return 0;
    }
    return await Module.lyranKeepFiles();
});

EM_JS(void, webTellLettering, (int unsaved), {
    Module.lyran.unsaved = !!unsaved;
});

std::set<std::string> readSamplesGiven() {
    std::set<std::string> names;
    std::ifstream in(kSamplesGiven);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            names.insert(line);
        }
    }
    return names;
}

// Gives the chart folder every sample chart it has not been given before: a
// chart the user changed (or added under a sample's name) is never replaced,
// and a sample the user removed stays removed. A folder from before the list
// existed counts the samples it holds as given.
void addMissingSamples() {
    std::set<std::string> given = readSamplesGiven();
    bool changed = false;
    for (const std::string& name : chart::listChartFiles(kSampleFolder)) {
        if (given.count(name) != 0) {
            continue;
        }
        std::error_code ec;
        const std::filesystem::path target = kChartFolder / name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
            std::filesystem::copy_file(kSampleFolder / name, target, ec);
        }
        given.insert(name);
        changed = true;
    }
    if (changed) {
        std::ofstream out(kSamplesGiven, std::ios::trunc);
        for (const std::string& name : given) {
            out << name << "\n";
        }
    }
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lettering save is done when the browser's storage holds it: fsync
// writes the folder there (storage_sync.js), so the temporary file is kept
// before the rename (a full storage fails the save as a full disk does), and
// the renamed chart is kept right after the rename. When that second keep
// fails, the chart goes back to its old content, so the program never shows a
// lettering as saved that the next visit would not find.
void keepLetteringSavesInStorage(chart::LetteringFileOps& ops) {
    ops.rename = [](const std::filesystem::path& from, const std::filesystem::path& to,
                    std::error_code& ec) {
        const std::string old = fileBytes(to);
        std::filesystem::rename(from, to, ec);
        if (ec) {
            return;
        }
        const int kept = webKeepFiles();
        if (kept == 0) {
            return;
        }
        {
            std::ofstream back(to, std::ios::binary | std::ios::trunc);
            back.write(old.data(), static_cast<std::streamsize>(old.size()));
        }
        webKeepFiles();
        ec = std::error_code(kept == 1 ? ENOSPC : EIO, std::generic_category());
    };
}

}  // namespace

int main() {
    std::error_code ec;
    std::filesystem::create_directories(kChartFolder, ec);
    addMissingSamples();
    std::filesystem::current_path(kChartFolder, ec);

    std::unique_ptr<skyplot::SkyplotState> state;
    // Before each wait the page learns whether leaving would lose a lettering:
    // on the chart screen, a changed lettering asks to be saved (or its
    // deletion confirmed) when the chart is left.
    auto backend = display::makeWebBackend("screen", [&state] {
        if (state) {
            webTellLettering(state->screen.screenMode() == display::ScreenMode::Chart &&
                             state->letteringChange > 0);
        }
    });
    display::Display screen(*backend);
    state = std::make_unique<skyplot::SkyplotState>(screen);
    state->fontSearchDirs = {kFontFolder};
    state->onCommandWait = [] { display::markWebWait("chart"); };
    keepLetteringSavesInStorage(state->letteringOps);
    web::setUpChartPages(*state);
    const int status = skyplot::runSkyplot(*state);
    display::finishWebProgram();
    return status;
}
