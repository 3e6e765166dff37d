// makechart's run over its streams: the chart on standard output, the list
// from standard input, a failed target named on standard error, and usage
// errors as one quoted line ending in "(try --help)".
#include "makechart/run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "makechart/night_list.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

Outcome run(std::vector<std::string> words, const std::string& input = "") {
    // The tables' indexes in a folder of the test's own, not the user's cache.
    static const TempFolder cache("run-cache");
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    words.insert(words.begin(), "makechart");
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Outcome r;
    r.status = runMakechart(static_cast<int>(words.size()), argv.data(), in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Streams, DashAsOutputWritesTheChartOnStandardOutput) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("stdout");
    const std::string stars = installedStars().string();
    const std::string file = (folder.path() / "FIELD.CHT").string();
    const std::vector<std::string> field = {"--ra",    "00:24:01.9", "--dec",   "+38:34:37",
                                            "--field", "30",         "--stars", stars};
    std::vector<std::string> toFile = field;
    toFile.insert(toFile.end(), {"-o", file});
    const Outcome written = run(toFile);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out.rfind(file + ": ", 0), 0u) << written.out;

    std::vector<std::string> toOut = field;
    toOut.insert(toOut.end(), {"-o", "-"});
    const Outcome piped = run(toOut);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, readFile(file));
    // The summary line goes to standard error, so the chart stays clean.
    EXPECT_EQ(piped.err, "standard output: " + written.out.substr(file.size() + 2));
    EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST(Streams, ListFromStandardInputNamesEachFailureOnStandardError) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("stdin");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const Outcome r = run({"--list", "-", "--field", "30", "--stars", installedStars().string()},
                          "R And\nQ Zzz\nR And\n");
    std::filesystem::current_path(before);
    EXPECT_EQ(r.status, 1);
    std::istringstream lines(r.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[0].rfind("line 1 (R And): R_AND.CHT: ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("line 2 (Q Zzz): not made: no star \"Q Zzz\"", 0), 0u) << rows[1];
    // The same target again in one run writes a file of its own.
    EXPECT_EQ(rows[2].rfind("line 3 (R And): R_AND-2.CHT: ", 0), 0u) << rows[2];
    // Standard error names the target not made, and nothing else.
    EXPECT_EQ(r.err.rfind("makechart: line 2 (Q Zzz): no star \"Q Zzz\"", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(Streams, AnEmptyListOnStandardInputIsNamed) {
    const Outcome r = run({"--list", "-"}, "# nothing tonight\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "makechart: standard input: no targets\n");
    EXPECT_EQ(r.out, "");
}

TEST(Streams, UsageErrorsAreOneQuotedLineWithTheHint) {
    const struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"R And", "--bogus"}, "makechart: unknown option '--bogus' (try --help)\n"},
        {{"-x", "R And"}, "makechart: unknown option '-x' (try --help)\n"},
        {{"R And", "--force=yes"}, "makechart: option '--force=yes' takes no value (try --help)\n"},
        {{"R And", "-o"}, "makechart: option '-o' needs a value (try --help)\n"},
        {{"R And", "--field"}, "makechart: option '--field' needs a value (try --help)\n"},
        {{}, "makechart: no star name or position given (try --help)\n"},
        {{"R And", "--epoch", "1900"}, "makechart: --epoch is 2000 or 1950: 1900 (try --help)\n"},
        {{"--list", "-", "-o", "-"},
         "makechart: --list names each chart itself; -o does not go with it (try --help)\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.words);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Streams, AListLineLongerThanAnyTargetIsRefusedAloneFromStandardInput) {
    const std::string longLine(kLongestListLine + 1, 'x');
    const Outcome r = run({"--list", "-"}, longLine + "\n# done\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "line 1: not made: longer than " + std::to_string(kLongestListLine) + " bytes\n")
        << r.out;
}

}  // namespace
}  // namespace makechart
