// accretor's animation as a GIF file: the frames the cycle shows, and the file
// written whole or not at all.
#include "accretor/gif_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "display/headless.h"

namespace accretor {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder for one test, removed afterwards.
class Folder {
  public:
    Folder()
        : path_(fs::temp_directory_path() /
                ("lyran-gif-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_)) {
            out.insert(entry.path().filename().string());
        }
        return out;
    }

  private:
    fs::path path_;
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

}  // namespace
}  // namespace accretor
