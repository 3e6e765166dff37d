// Fuzz target for whole skyplot sessions: the input is a chart and up to 60
// keystrokes, played through the real program on the headless backend in a
// folder of its own (re-lettering, lettering saves and deletes, BMP files,
// prints into memory). Afterwards the chart must still load with the same
// stars, and no temporary file may be left in the folder.
//
// Input: byte 0 gives the number of keystrokes (modulo 61), the bytes after it
// pick them from the table below, and the rest of the input is the chart. A
// key byte below 128 waits until the program has long been idle, as a person
// typing would: the drawing it was typing over has finished, and the output it
// was drawn for (a BMP, a print) has run. A byte of 128 or more comes at once
// and so may cut a drawing short.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "skyplot/screens/chart_load.h"
#include "display/display.h"
#include "display/headless.h"
#include "skyplot/output/printer.h"
#include "skyplot/screens/startup.h"

namespace {

namespace fs = std::filesystem;

// The keystrokes a session is made of: the chart screen's commands, the
// editor's marks, the answers of the dialogs, and the arrows.
constexpr std::string_view kKeys[] = {
    "r",       "c",          "l",           "n",     "v",     "y",    "p",      "b",
    "s",       "a",          "o",           "m",     "d",     "f",    "i",      "z",
    "x",       "q",          "{Enter}",     "{Esc}", "{Tab}", "{Up}", "{Down}", "{Left}",
    "{Right}", "{CtrlLeft}", "{CtrlRight}", "R",     "C",     "Y",
};

// Takes every printer byte and keeps none.
class MemoryPrinter : public skyplot::PrinterChannel {
  public:
    bool open() override { return true; }
    bool write(std::span<const std::uint8_t> bytes) override {
        taken_ += bytes.size();
        return true;
    }
    void close() override {}

  private:
    std::size_t taken_ = 0;
};

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// A folder of our own (in memory when the machine has /dev/shm), made the
// current folder once.
const fs::path& sessionFolder() {
    static const fs::path folder = [] {
        std::string pattern =
            (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
            "lyran-session-XXXXXX";
        check(::mkdtemp(pattern.data()) != nullptr);
        fs::current_path(pattern);
        return fs::path(pattern);
    }();
    // Gone when the fuzzer ends.
    static const int removed = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(sessionFolder(), ignored);
    });
    static_cast<void>(removed);
    return folder;
}

// Every star of a loaded chart as text, in table order.
std::vector<std::string> starsOf(const std::string& chart) {
    static display::HeadlessBackend backend;
    static display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Text);
    skyplot::SkyplotState s(screen);
    skyplot::loadChart(s, chart);
    std::vector<std::string> stars;
    for (int i = 1; i <= s.starCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        stars.push_back(std::to_string(s.stars[k].x) + " " + std::to_string(s.stars[k].y) + " " +
                        std::to_string(s.stars[k].mag) + " " + std::to_string(s.stars[k].code) +
                        " " + s.starMagText[k] + "|" + s.starLegend[k]);
    }
    return stars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const fs::path& folder = sessionFolder();
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
    const std::size_t keyCount = std::min<std::size_t>(data[0] % 61, size - 1);
    const std::uint8_t* keys = data + 1;
    const std::string chart(reinterpret_cast<const char*>(data + 1 + keyCount),
                            size - 1 - keyCount);
    {
        std::ofstream out("FUZZ.CHT", std::ios::binary);
        out << chart;
    }
    const std::vector<std::string> before = starsOf("FUZZ.CHT");

    display::HeadlessBackend backend;
    display::Display screen(backend);
    skyplot::SkyplotState s(screen);
    s.fontSearchDirs = {fs::path(LYRAN_FONT_DIR)};
    s.openPrinter = [] { return std::make_unique<MemoryPrinter>(); };
    // The picker shows the only chart; Tab loads it.
    backend.type("{Tab}");
    for (std::size_t k = 0; k < keyCount; ++k) {
        if (keys[k] < 128) {
            backend.addDelay(2000);
        }
        backend.type(kKeys[(keys[k] & 127) % std::size(kKeys)]);
    }
    try {
        skyplot::runSkyplot(s);
    } catch (const display::ScriptEnded&) {
        // The keys ran out while the program waited for one.
    }

    check(starsOf("FUZZ.CHT") == before);
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        check(name == "FUZZ.CHT" || name == "FUZZ.BMP");
    }
    return 0;
}
