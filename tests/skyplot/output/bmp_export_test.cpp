// The BMP export, checked by reading every file back with an independent
// reader (Pillow) and against the page as it was drawn.
#include "skyplot/output/bmp_export.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "skyplot/support/output_fixture.h"

extern char** environ;

namespace skyplot::testing {
namespace {

// Screen colour -> palette index of the file: blue and red trade places.
constexpr std::array<int, 16> kFileIndex = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The file's palette as red, green, blue.
constexpr std::array<std::array<int, 3>, 16> kFilePalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {128, 128, 128},
    {192, 192, 192},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// What the reader script found in a file.
struct BmpReading {
    long size = 0;
    std::map<std::string, std::string> fields;
    int width = 0;
    int height = 0;
    std::string mode;
    std::vector<std::array<int, 3>> palette;
    std::vector<std::string> rows;  // top row first, one hex digit per pixel
};

std::string sourcePath(const std::string& relative) {
    const char* fromEnv = std::getenv("LYRAN_SOURCE_DIR");
    const std::string root = fromEnv != nullptr ? fromEnv : LYRAN_SOURCE_DIR;
    return root + "/" + relative;
}

// Runs the Pillow reader on a file (no shell: the argument vector goes to the
// interpreter directly).
BmpReading readWithPillow(const std::filesystem::path& bmp) {
    const std::string script = sourcePath("tests/skyplot/read_bmp.py");
    const std::string out = (bmp.parent_path() / "reading.txt").string();
    std::vector<std::string> args = {"/usr/bin/python3", script, bmp.string(), out};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader failed on " << bmp;

    BmpReading r;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "size") {
            words >> r.size;
        } else if (kind == "field") {
            std::string name;
            std::string value;
            words >> name >> value;
            r.fields[name] = value;
        } else if (kind == "image") {
            words >> r.width >> r.height >> r.mode;
        } else if (kind == "colour") {
            int index = 0;
            std::array<int, 3> rgb{};
            words >> index >> rgb[0] >> rgb[1] >> rgb[2];
            r.palette.push_back(rgb);
        } else if (kind == "row") {
            int y = 0;
            std::string digits;
            words >> y >> digits;
            r.rows.push_back(digits);
        }
    }
    std::filesystem::remove(out);
    return r;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BmpExportTest : public OutputFixture {};

struct WidthCase {
    int plotRight;
    int width;      // W
    int rowPixels;  // W8
    long fileSize;
};

TEST_F(BmpExportTest, FileMatchesThePageForEachWidth) {
    const WidthCase cases[] = {
        {380, 380, 384, 92278},
        {381, 381, 384, 92278},
        {640, 640, 640, 153718},
        {700, 640, 640, 153718},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE("plotRight " + std::to_string(c.plotRight));
        paintPattern();
        const std::vector<std::uint8_t> before = pageCopy();
        state.plotRight = static_cast<std::int16_t>(c.plotRight);
        const std::filesystem::path name = folder / "PAGE.BMP";
        ASSERT_TRUE(exportBmp(state, name.string()));
        EXPECT_EQ(state.plotRight, c.plotRight);

        const BmpReading r = readWithPillow(name);
        EXPECT_EQ(r.size, c.fileSize);
        const std::map<std::string, std::string> fields = {
            {"signature", "BM"},
            {"file_size", std::to_string(c.fileSize)},
            {"reserved", "0"},
            {"data_offset", "118"},
            {"info_size", "40"},
            {"width", std::to_string(c.width)},
            {"height", "480"},
            {"planes", "1"},
            {"bits", "4"},
            {"compression", "0"},
            {"data_size", std::to_string(240 * c.rowPixels)},
            {"x_resolution", "0"},
            {"y_resolution", "0"},
            {"colours_used", "16"},
            {"colours_important", "16"},
        };
        EXPECT_EQ(r.fields, fields);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, 480);
        EXPECT_EQ(r.mode, "P");
        ASSERT_EQ(r.palette.size(), 16u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(r.palette[static_cast<std::size_t>(i)],
                      kFilePalette[static_cast<std::size_t>(i)])
                << "palette entry " << i;
        }

        // Every pixel the reader sees is the file index of the colour drawn,
        // black included (the file keeps the colour read before the mark).
        ASSERT_EQ(r.rows.size(), 480u);
        int mismatches = 0;
        for (int y = 0; y < 480 && mismatches < 5; ++y) {
            ASSERT_EQ(r.rows[static_cast<std::size_t>(y)].size(),
                      static_cast<std::size_t>(c.width));
            for (int x = 0; x < c.width; ++x) {
                const int drawn = before[static_cast<std::size_t>(y * 640 + x)];
                const int read =
                    std::stoi(r.rows[static_cast<std::size_t>(y)].substr(x, 1), nullptr, 16);
                if (read != kFileIndex[static_cast<std::size_t>(drawn)]) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") drawn " << drawn << " read "
                                  << read;
                    ++mismatches;
                }
            }
        }

        // The padding of each row is zero: the nibbles for x >= W.
        const std::vector<std::uint8_t> bytes = fileBytes(name);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(c.fileSize));
        const int rowBytes = c.rowPixels / 2;
        for (int row = 0; row < 480; ++row) {
            for (int x = c.width; x < c.rowPixels; ++x) {
                const std::uint8_t byte =
                    bytes[static_cast<std::size_t>(118 + row * rowBytes + x / 2)];
                const int nibble = x % 2 == 0 ? byte >> 4 : byte & 15;
                ASSERT_EQ(nibble, 0) << "padding pixel " << x << " of file row " << row;
            }
        }

        // Afterwards every black pixel of the exported columns is dark grey on
        // the screen, and nothing else has changed.
        const std::vector<std::uint8_t>& after = screen.page(0);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * 640 + x);
                const int expected = (x < c.width && before[i] == 0) ? 8 : before[i];
                ASSERT_EQ(after[i], expected) << "screen pixel (" << x << ", " << y << ")";
            }
        }
        std::filesystem::remove(name);
    }
}

// With a viewport narrower than the screen, the capture reads through it as
// getPixel does: columns outside it read as black and are left unmarked.
TEST_F(BmpExportTest, CaptureReadsThroughANarrowViewport) {
    paintPattern();
    const std::vector<std::uint8_t> before = pageCopy();
    state.plotRight = 640;
    screen.setViewport(0, 0, 299, 479);
    const std::vector<std::uint8_t> bmp = captureBmp(state);
    screen.resetViewport();
    ASSERT_EQ(bmp.size(), 153718u);
    const std::vector<std::uint8_t>& after = screen.page(0);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 640 + x);
            const std::uint8_t byte = bmp[static_cast<std::size_t>(118 + (479 - y) * 320 + x / 2)];
            const int read = x % 2 == 0 ? byte >> 4 : byte & 15;
            const int expected = x < 300 ? kFileIndex[before[i]] : 0;
            ASSERT_EQ(read, expected) << "pixel (" << x << ", " << y << ")";
            ASSERT_EQ(after[i], x < 300 && before[i] == 0 ? 8 : before[i])
                << "screen pixel (" << x << ", " << y << ")";
        }
    }
}

// Light red, yellow and blue change their index; the bottom-left pixel is the
// first pixel of the data, the top row the last.
TEST_F(BmpExportTest, ColourMapAndRowOrderInTheRawData) {
    state.plotRight = 381;
    screen.setPixel(0, 479, 12);
    screen.setPixel(1, 479, 14);
    screen.setPixel(2, 479, 1);
    screen.setPixel(380, 479, 15);
    screen.setPixel(0, 0, 7);
    screen.setPixel(1, 0, 8);
    const std::filesystem::path name = folder / "RAW.BMP";
    ASSERT_TRUE(exportBmp(state, name.string()));
    const std::vector<std::uint8_t> bytes = fileBytes(name);
    ASSERT_EQ(bytes.size(), 92278u);
    EXPECT_EQ(bytes[118], 9 * 16 + 11);        // 12 -> 9, 14 -> 11
    EXPECT_EQ(bytes[119], 4 * 16 + 0);         // 1 -> 4, then black
    EXPECT_EQ(bytes[118 + 190], 15 * 16 + 0);  // x = 380: the pixel, then padding
    const std::size_t topRow = 118 + 479 * 192;
    EXPECT_EQ(bytes[topRow], 7 * 16 + 8);  // the greys keep their indices
}

// A picture that cannot be created or written leaves nothing half written, and
// nothing that was not made by the export is removed.
TEST_F(BmpExportTest, FailuresLeaveNoPartialFile) {
    state.plotRight = 640;

    // A directory standing where the file must go.
    const std::filesystem::path dir = folder / "DIR.BMP";
    std::filesystem::create_directory(dir);
    std::ofstream(dir / "keep.txt") << "x";
    EXPECT_FALSE(exportBmp(state, dir.string()));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::exists(dir / "keep.txt"));

    // A folder that does not exist.
    EXPECT_FALSE(exportBmp(state, (folder / "missing" / "X.BMP").string()));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    // The disk fills up part way: the file size limit makes the write fail.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::filesystem::path full = folder / "FULL.BMP";
    const bool written = exportBmp(state, full.string());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(full));

    // A device under the name is not overwritten or removed.
    EXPECT_FALSE(exportBmp(state, "/dev/null"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A longer file already under the name is replaced by exactly the picture.
TEST_F(BmpExportTest, ExistingFileIsReplacedWhole) {
    const std::filesystem::path name = folder / "OLD.BMP";
    std::ofstream(name, std::ios::binary) << std::string(200000, 'z');
    paintPattern();
    state.plotRight = 380;
    ASSERT_TRUE(exportBmp(state, name.string()));
    const BmpReading r = readWithPillow(name);
    EXPECT_EQ(r.size, 92278);
    EXPECT_EQ(r.width, 380);
}

// The names in the test folder, sorted, so a left-over temporary file shows.
std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file already under the name stays as it was, permissions included, until
// the new picture is whole: a disk that fills up part way leaves the old one.
TEST_F(BmpExportTest, ExistingFileStaysWhenTheNewOneCannotBeWritten) {
    const std::filesystem::path name = folder / "OLD.BMP";
    const std::string old(3000, 'z');
    std::ofstream(name, std::ios::binary) << old;
    const auto perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(name, perms);
    state.plotRight = 640;

    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = exportBmp(state, name.string());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    const std::vector<std::uint8_t> bytes = fileBytes(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"OLD.BMP"});

    ASSERT_TRUE(exportBmp(state, name.string()));
    EXPECT_EQ(fileBytes(name).size(), 153718u);
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all, perms);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"OLD.BMP"});
}

// A BMP name that is a symbolic link stays one; the file it points to gets
// the picture.
TEST_F(BmpExportTest, SymlinkedFileKeepsItsLink) {
    std::filesystem::create_directory(folder / "pics");
    std::ofstream(folder / "pics" / "real.bmp") << "old";
    std::filesystem::create_symlink("pics/real.bmp", folder / "LINK.BMP");
    state.plotRight = 380;
    ASSERT_TRUE(exportBmp(state, (folder / "LINK.BMP").string()));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "LINK.BMP")));
    EXPECT_EQ(fileBytes(folder / "pics" / "real.bmp").size(), 92278u);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"LINK.BMP", "pics"}));
    EXPECT_EQ(namesIn(folder / "pics"), std::vector<std::string>{"real.bmp"});
}

}  // namespace
}  // namespace skyplot::testing
