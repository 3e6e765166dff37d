// accretor's animation as a GIF file: the frames the cycle shows, and the file
// written whole or not at all.
#include "accretor/gif_export.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "accretor/light_curve_strip.h"
#include "display/headless.h"
#include "support/export_folder.h"

namespace accretor {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder for one test, removed afterwards.
class Folder : public testing::ExportFolder {
  public:
    Folder() : ExportFolder("lyran-gif") {}
};

ExportOptions optionsFor(const fs::path& output, int frames) {
    ExportOptions options;
    options.output = output.string();
    options.frames = frames;
    return options;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(GifExport, FramesAreTheCycleFromTheStart) {
    ExportOptions options;
    options.frames = 73;
    const std::vector<ShownFrame> frames = recordFrames(options);
    ASSERT_EQ(frames.size(), 73u);
    for (const ShownFrame& frame : frames) {
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 350);
    }
    // One orbit is 72 frames: the 73rd shows the first frame's phases again
    // on the same page contents, and the frames between are all different.
    EXPECT_EQ(frames[72].pixels, frames[0].pixels);
    std::set<std::size_t> distinct;
    for (std::size_t i = 0; i < 72; ++i) {
        const std::vector<std::uint8_t>& p = frames[i].pixels;
        distinct.insert(std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(p.data()), p.size())));
    }
    EXPECT_EQ(distinct.size(), 72u);
}

TEST(GifExport, SettingsChangeThePictureAsTheirKeysDo) {
    ExportOptions plain;
    plain.frames = 1;
    ExportOptions polar = plain;
    polar.systemType = 4;
    ExportOptions byKey = plain;
    // The program's start values, set explicitly, change nothing.
    byKey.systemType = 0;
    byKey.massRatioTenths = 20;
    byKey.inclinationDeg = 45;
    const auto first = recordFrames(plain);
    EXPECT_EQ(recordFrames(byKey)[0].pixels, first[0].pixels);
    EXPECT_NE(recordFrames(polar)[0].pixels, first[0].pixels);
    ExportOptions steep = plain;
    steep.inclinationDeg = 85;
    EXPECT_NE(recordFrames(steep)[0].pixels, first[0].pixels);
}

TEST(GifExport, DelayIsTheStartSpeedsPause) {
    // 2^11 / 40 ms = 51.2 ms.
    EXPECT_EQ(gifDelayCentiseconds(), 5);
}

TEST(GifExport, StretchShowsEveryPageRowInOrder) {
    int previous = -1;
    std::set<int> used;
    for (int y = 0; y < 480; ++y) {
        const int row = stretchedSourceRow(y, 350);
        EXPECT_GE(row, previous);
        EXPECT_LE(row - previous, 1);
        used.insert(row);
        previous = row;
    }
    EXPECT_EQ(used.size(), 350u);
    EXPECT_EQ(stretchedSourceRow(0, 350), 0);
    EXPECT_EQ(stretchedSourceRow(479, 350), 349);
    EXPECT_EQ(stretchedSourceRow(479, 480), 479);
}

TEST(GifExport, WritesAGifAndLeavesNoTemporaryFile) {
    Folder folder;
    const fs::path out = folder.path() / "cv.gif";
    std::ostringstream err;
    EXPECT_EQ(runGifExport(optionsFor(out, 3), err), 0);
    EXPECT_EQ(err.str(), "");
    const std::string bytes = readFile(out);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), ';');
    EXPECT_EQ(folder.names(), std::set<std::string>{"cv.gif"});
}

TEST(GifExport, FailuresAreOneLineAndLeaveNoFile) {
    Folder folder;
    const fs::path existing = folder.path() / "old.gif";
    std::ofstream(existing) << "keep me";
    fs::create_directories(folder.path() / "dir.gif");
    struct Case {
        fs::path output;
        bool force;
        std::string error;
    };
    const Case cases[] = {
        {existing, false, existing.string() + ": exists (--force replaces it)"},
        {folder.path() / "dir.gif", true, (folder.path() / "dir.gif").string() + ": is a folder"},
        {folder.path() / "missing" / "a.gif", false,
         (folder.path() / "missing" / "a.gif").string() +
             ": cannot be written: No such file or directory"},
    };
    for (const Case& c : cases) {
        ExportOptions options = optionsFor(c.output, 2);
        options.force = c.force;
        std::ostringstream err;
        EXPECT_EQ(runGifExport(options, err), 1) << c.output;
        EXPECT_EQ(err.str(), "accretor: " + c.error + "\n");
    }
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"dir.gif", "old.gif"}));

    // With --force the existing file is replaced.
    ExportOptions replace = optionsFor(existing, 1);
    replace.force = true;
    std::ostringstream err;
    EXPECT_EQ(runGifExport(replace, err), 0);
    EXPECT_EQ(readFile(existing).substr(0, 6), "GIF89a");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"dir.gif", "old.gif"}));
}

// A GIF file read back: its size and each frame's colour indices.
struct ReadGif {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> frames;
};

ReadGif readGif(const fs::path& path) {
    ReadGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        return out;
    }
    if (DGifSlurp(gif) == GIF_OK) {
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            out.frames.emplace_back(image.RasterBits,
                                    image.RasterBits + static_cast<std::size_t>(out.width) *
                                                           static_cast<std::size_t>(out.height));
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

// Row y of the 480-row picture from column `left` on, as the window shows the page.
std::vector<std::uint8_t> pictureRow(const ShownFrame& frame, int y, int left) {
    const int from = stretchedSourceRow(y, frame.height);
    const auto* row = frame.pixels.data() + static_cast<std::size_t>(from) * frame.width;
    return {row + left, row + frame.width};
}

TEST(GifExport, SlideOptionsCropToThePictureAndAddTheCurveStrip) {
    Folder folder;
    struct Case {
        bool noKeys;
        bool strip;
        int width, height, left;
    };
    for (const Case& c : {Case{true, false, 500, 480, 140}, Case{false, true, 640, 600, 0},
                          Case{true, true, 500, 600, 140}}) {
        SCOPED_TRACE(std::to_string(c.noKeys) + " " + std::to_string(c.strip));
        ExportOptions options = optionsFor(folder.path() / "slide.gif", 3);
        options.force = true;
        options.noKeys = c.noKeys;
        options.lightCurve = c.strip;
        options.inclinationDeg = 85;
        std::ostringstream err;
        ASSERT_EQ(runGifExport(options, err), 0) << err.str();
        const ReadGif gif = readGif(options.output);
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        EXPECT_EQ(pictureSize(options).width, c.width);
        EXPECT_EQ(pictureSize(options).height, c.height);
        const std::vector<ShownFrame> shown = recordFrames(options);
        ASSERT_EQ(gif.frames.size(), shown.size());
        for (std::size_t f = 0; f < shown.size(); ++f) {
            for (int y = 0; y < 480; y += 7) {
                const std::vector<std::uint8_t> row(
                    gif.frames[f].begin() + static_cast<std::ptrdiff_t>(y) * c.width,
                    gif.frames[f].begin() + static_cast<std::ptrdiff_t>(y + 1) * c.width);
                ASSERT_EQ(row, pictureRow(shown[f], y, c.left)) << "frame " << f << " row " << y;
            }
        }
        if (c.strip) {
            // The strip: the curve in white, the frame's phase marked in red,
            // moving from frame to frame.
            auto strip = [&](std::size_t f) {
                return std::vector<std::uint8_t>(
                    gif.frames[f].begin() + static_cast<std::ptrdiff_t>(480) * c.width,
                    gif.frames[f].end());
            };
            const std::vector<std::uint8_t> first = strip(0);
            EXPECT_NE(std::count(first.begin(), first.end(), 15), 0);
            EXPECT_NE(std::count(first.begin(), first.end(), 8), 0);
            EXPECT_NE(first, strip(1));
        }
    }
}

TEST(GifExport, StripMarksTheShownFramesPhaseAndDisc) {
    // After the frame cycle has finished a frame its phases have moved on; an
    // outburst begun after the frame was drawn did not show in it yet.
    AccretorState state;
    startModel(state);
    state.orbitPhase = 55;
    EXPECT_DOUBLE_EQ(drawnPhase(state), 0.0);
    state.orbitPhase = 0;
    EXPECT_DOUBLE_EQ(drawnPhase(state), 17.0 / 72.0);
    state.outburstCounter = -outburstLength;
    EXPECT_EQ(drawnDiscState(state).outburstCounter, 0);
    state.outburstCounter = -outburstLength + 1;
    EXPECT_EQ(drawnDiscState(state).outburstCounter, -outburstLength + 1);
}

TEST(GifExport, OutburstStartsOnTheFirstFrameAsItsKeyStartsIt) {
    auto brightRingPixels = [](OutburstStart start) {
        ExportOptions options;
        options.frames = 12;
        options.outburst = start;
        std::vector<long> counts;
        for (const ShownFrame& frame : recordFrames(options)) {
            counts.push_back(std::count(frame.pixels.begin(), frame.pixels.end(), 2));
        }
        return counts;
    };
    const std::vector<long> none = brightRingPixels(OutburstStart::None);
    const std::vector<long> outsideIn = brightRingPixels(OutburstStart::OutsideIn);
    const std::vector<long> insideOut = brightRingPixels(OutburstStart::InsideOut);
    EXPECT_EQ(none, std::vector<long>(12, 0));
    // Outside-in lights the outermost ring first, which paints the whole disc;
    // inside-out starts with the innermost ring's small patch and spreads.
    EXPECT_GT(outsideIn[0], 0);
    EXPECT_GT(insideOut[0], 0);
    EXPECT_GT(outsideIn[0], insideOut[0]);
    EXPECT_GT(insideOut[9], insideOut[0]);
}

TEST(GifExport, AWriteFailingHalfWayLeavesNoFile) {
    Folder folder;
    const fs::path out = folder.path() / "big.gif";
    // A child whose files may not grow past 64 KiB: the export fails part way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::ostringstream err;
        const int status = runGifExport(optionsFor(out, 100), err);
        const bool named = err.str().find(out.string()) != std::string::npos;
        ::_exit(status == 1 && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.names(), std::set<std::string>{});
}

}  // namespace
}  // namespace accretor
