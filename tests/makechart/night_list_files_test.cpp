// A night's list as a file: two targets of one run never write one chart file,
// a line that is no target fails alone (a position without its declination, a
// line too long to hold), the list's text is shown with its control bytes
// escaped, and a list that is no regular file or has an enormous line neither
// blocks nor fills the memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "makechart/night_list.h"
#include "support/child_process.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// Runs the list with the charts written into folder; returns the status.
int runList(const TempFolder& folder, const std::filesystem::path& list, bool force,
            std::string& out, std::string& err) {
    Options o;
    o.starsDir = installedStars();
    o.searchVariableFolders = false;
    o.fieldArcmin = 20.0;
    o.listFile = list;
    o.force = force;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::ostringstream o1;
    std::ostringstream o2;
    const int status = runTargetList(o, o1, o2);
    std::filesystem::current_path(before);
    out = o1.str();
    err = o2.str();
    return status;
}

TEST(NightListFile, TargetsOfOneRunNeverShareAChartFile) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("list-names");
    // Three titles, one file name; with --force, a second run replaces the
    // first run's charts under the same names.
    const auto list = folder.write("tonight.txt",
                                   "00:24:01.9 +38:34:37 Field A\n"
                                   "00:42:44.3 +41:16:09 field a\n"
                                   "01:33:50.9 +30:39:37 Field_A\n");
    for (int run = 0; run < 2; ++run) {
        std::string out;
        std::string err;
        EXPECT_EQ(runList(folder, list, true, out, err), 0) << out;
        const std::vector<std::string> rows = lines(out);
        ASSERT_EQ(rows.size(), 3u) << out;
        EXPECT_EQ(rows[0].rfind("line 1 (Field A): FIELD_A.CHT: ", 0), 0u) << rows[0];
        EXPECT_EQ(rows[1].rfind("line 2 (field a): FIELD_A-2.CHT: ", 0), 0u) << rows[1];
        EXPECT_EQ(rows[2].rfind("line 3 (Field_A): FIELD_A-3.CHT: ", 0), 0u) << rows[2];
    }
    // Each chart holds its own target.
    const struct {
        const char* file;
        const char* centre;
    } charts[] = {{"FIELD_A.CHT", "RA 00 24 01.9"},
                  {"FIELD_A-2.CHT", "RA 00 42 44.3"},
                  {"FIELD_A-3.CHT", "RA 01 33 50.9"}};
    for (const auto& c : charts) {
        std::ifstream in(folder.path() / c.file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find(c.centre), std::string::npos) << c.file;
    }
}

TEST(NightListFile, LinesThatAreNoTargetFailAloneAndShowEscaped) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("list-lines");
    std::string text =
        "21 42 42.8\n"                     // the declination forgotten
        "21 42 42.8 SS Cyg\n"              // the same, with a title
        "R\x1b]0;owned\x07 And\n"          // a terminal's title sequence
        + std::string("Q\0Zzz Aqr\n", 10)  // a NUL inside a name
        + std::string(5000, 'x') + "\n"    // longer than a list line can be
        + "00:24:01.9 +38:34:37 R And field\n";
    const auto list = folder.write("tonight.txt", text);
    std::string out;
    std::string err;
    EXPECT_EQ(runList(folder, list, false, out, err), 1);
    for (char c : out + err) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << out;
    }
    const std::vector<std::string> rows = lines(out);
    ASSERT_EQ(rows.size(), 6u) << out;
    const char* const expected[] = {
        "line 1 (21 42 42.8): not made: '21 42 42.8' is a right ascension without a declination",
        "line 2 (21 42 42.8 SS Cyg): not made: '21 42 42.8' is a right ascension without a "
        "declination",
        "line 3 (R\\x1b]0;owned\\x07 And): not made: no star \"R\\x1b]0;owned\\x07 And\"",
        "line 4 (Q\\x00Zzz Aqr): not made: no star \"Q\\x00Zzz Aqr\" in ",
        "line 5: not made: longer than 4096 bytes",
        "line 6 (R And field): R_AND_FIELD.CHT: ",
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].rfind(expected[i], 0), 0u) << rows[i];
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "42_8.CHT"));
}

TEST(NightListFile, AnEnormousLineNeitherFillsTheMemoryNorStopsTheList) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("list-huge");
    // 300 MB of NULs without a line end (a sparse file), then a target.
    const auto list = folder.path() / "tonight.txt";
    { std::ofstream(list, std::ios::binary) << "R And\n"; }
    std::filesystem::resize_file(list, 300'000'000);
    { std::ofstream(list, std::ios::binary | std::ios::app) << "\n00:24:01.9 +38:34:37 Field\n"; }
    const testing::ChildEnd end = testing::inChild(
        [&]() {
            std::string out;
            std::string err;
            const int status = runList(folder, list, false, out, err);
            const std::vector<std::string> rows = lines(out);
            return status == 1 && rows.size() == 3 &&
                   rows[1] == "line 2: not made: longer than 4096 bytes" &&
                   rows[2].rfind("line 3 (Field): FIELD.CHT: ", 0) == 0;
        },
        testing::kMostChildKilobytes, 60);
    EXPECT_EQ(end.status, 0) << "peak " << end.peakKilobytes << " KB";
}

TEST(NightListFile, AListThatIsNoRegularFileIsRefusedAtOnce) {
    TempFolder folder("list-fifo");
    const auto fifo = folder.path() / "tonight.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& list : {fifo, std::filesystem::path("/dev/zero")}) {
        const testing::ChildEnd end = testing::inChild(
            [&]() {
                try {
                    std::string out;
                    std::string err;
                    runList(folder, list, false, out, err);
                } catch (const DataError& e) {
                    return std::string(e.what()) == list.string() + ": not a regular file";
                }
                return false;
            },
            testing::kMostChildKilobytes, 10);
        EXPECT_EQ(end.status, 0) << list << " (signal " << end.signal << ")";
    }
}

}  // namespace
}  // namespace makechart
