// The pictures the headless backend shows after a key script, for comparing
// with what the browser shows after the same keys. Frames are written as
// binary PPM images, one after the other in one file.
//
//   headless_frames skyplot CHART_FOLDER FONT_FOLDER SCRIPT OUT
//       the shown page where skyplot waits for a key after the script, run in
//       a copy of CHART_FOLDER
//   headless_frames skyplot-full|skyplot-unanswered CHART_FOLDER FONT_FOLDER SCRIPT OUT
//       the same with every lettering save failing as the page's does when
//       the browser's storage is full, or does not answer
//   headless_frames skyplot-unkept-rename CHART_FOLDER FONT_FOLDER SCRIPT OUT
//       the same with the storage failing after the save's rename
//   headless_frames accretor SCRIPT SKIP COUNT OUT
//       accretor's frames as they are shown, once the script is used up: the
//       first SKIP are left out, then COUNT are written
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "accretor/demo_screen.h"
#include "display/display.h"
#include "display/headless.h"
#include "skyplot/output/printer.h"
#include "skyplot/screens/startup.h"

namespace fs = std::filesystem;

namespace {

void appendPpm(std::ofstream& out, const std::uint8_t* pixels, int width, int height,
               const std::array<std::uint32_t, 16>& palette) {
    out << "P6\n" << width << " " << height << "\n255\n";
    std::vector<char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        const std::uint32_t colour = palette[pixels[i] & 15u];
        rgb[3 * i] = static_cast<char>((colour >> 16) & 0xFF);
        rgb[3 * i + 1] = static_cast<char>((colour >> 8) & 0xFF);
        rgb[3 * i + 2] = static_cast<char>(colour & 0xFF);
    }
    out.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
}

struct EnoughFrames {};

// The page has no printer; neither has this run.
class NoPrinterChannel : public skyplot::PrinterChannel {
  public:
    bool open() override { return false; }
    bool write(std::span<const std::uint8_t>) override { return false; }
    void close() override {}
};

// Writes the animation frames shown once the script is used up.
class FrameRecorder : public display::HeadlessBackend {
  public:
    FrameRecorder(std::ofstream& out, int skip, int count)
        : out_(out), skip_(skip), count_(count) {}

    void present(const display::Frame& frame, bool force) override {
        HeadlessBackend::present(frame, force);
        if (!force || !scriptEmpty() || frame.pixels == nullptr) {
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        appendPpm(out_, frame.pixels, frame.width, frame.height, *frame.palette);
        if (--count_ <= 0) {
            throw EnoughFrames();
        }
    }

  private:
    std::ofstream& out_;
    int skip_;
    int count_;
};

int skyplotFrame(const fs::path& charts, const fs::path& fonts, const std::string& script,
                 const fs::path& output, int keepFailure, bool renameFails) {
    const fs::path work = fs::temp_directory_path() / ("lyran-frames-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& entry : fs::directory_iterator(charts)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), work / entry.path().filename());
        }
    }
    const fs::path absoluteOutput = fs::absolute(output);
    const fs::path saved = fs::current_path();
    fs::current_path(work);
    display::HeadlessBackend backend;
    backend.type(script);
    display::Display screen(backend);
    skyplot::SkyplotState state(screen);
    state.fontSearchDirs = {fs::absolute(saved / fonts)};
    state.openPrinter = [] { return std::make_unique<NoPrinterChannel>(); };
    // Large and small print make the chart's page, which the page shows
    // beside the program: the program goes on as after a print.
    state.printPage = [](skyplot::SkyplotState&, int) { return 0; };
    if (keepFailure != 0) {
        state.letteringOps.fsync = [keepFailure](int) {
            errno = keepFailure;
            return -1;
        };
    }
    if (renameFails) {
        state.letteringOps.rename = [](const fs::path&, const fs::path&, std::error_code& ec) {
            ec = std::error_code(ENOSPC, std::generic_category());
        };
    }
    bool waited = false;
    try {
        skyplot::runSkyplot(state);
    } catch (const display::ScriptEnded&) {
        waited = true;
    }
    fs::current_path(saved);
    fs::remove_all(work);
    if (!waited) {
        std::cerr << "headless_frames: skyplot ended before the script did\n";
        return 1;
    }
    std::ofstream out(absoluteOutput, std::ios::binary);
    const auto& page = screen.page(screen.shownPage());
    appendPpm(out, page.data(), screen.width(), screen.height(), screen.palette());
    return out ? 0 : 1;
}

int accretorFrames(const std::string& script, int skip, int count, const fs::path& output) {
    std::ofstream out(output, std::ios::binary);
    FrameRecorder backend(out, skip, count);
    backend.type(script);
    display::Display screen(backend);
    accretor::AccretorState state;
    try {
        accretor::runAccretor(screen, state);
    } catch (const EnoughFrames&) {
        return out ? 0 : 1;
    }
    std::cerr << "headless_frames: accretor ended before its frames were written\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 5 && (args[0] == "skyplot" || args[0] == "skyplot-full" ||
                                 args[0] == "skyplot-unanswered" ||
                                 args[0] == "skyplot-unkept-rename")) {
            const int keepFailure =
                args[0] == "skyplot-full" ? ENOSPC : args[0] == "skyplot-unanswered" ? EIO : 0;
            return skyplotFrame(args[1], args[2], args[3], args[4], keepFailure,
                                args[0] == "skyplot-unkept-rename");
        }
        if (args.size() == 5 && args[0] == "accretor") {
            return accretorFrames(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
        }
    } catch (const std::exception& error) {
        std::cerr << "headless_frames: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "usage: headless_frames skyplot CHART_FOLDER FONT_FOLDER SCRIPT OUT\n"
                 "       headless_frames accretor SCRIPT SKIP COUNT OUT\n";
    return 2;
}
