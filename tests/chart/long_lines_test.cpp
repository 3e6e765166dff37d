// Lines longer than the reader keeps whole give the chart values that the
// whole line gives: the stored headings, the epoch test and the lettering.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "chart/chart_file.h"
#include "chart/chart_lines.h"
#include "chart/chart_text.h"
#include "support/scratch_folder.h"

namespace chart {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The rules applied to the whole line, as a reference.
std::string wholeHeading(const std::string& line, bool trim) {
    return headingEquivalent(reduceSpaceRuns(trim ? trimSpaces(line) : std::string_view(line)));
}

bool wholeEpochTest(const std::string& line) {
    const std::string_view trimmed = trimSpaces(line);
    auto position = [&](std::string_view what) {
        const std::size_t at = positionOf(trimmed, what);
        return static_cast<std::int16_t>(std::min<std::size_t>(at, 32767));
    };
    return static_cast<std::int16_t>(position("1950") | position("2000")) > 16;
}

struct WholeLettering {
    std::vector<std::string> fields;
    bool hasVariable = false;
    double variable = 0;
};

WholeLettering wholeLettering(const std::string& line) {
    WholeLettering out;
    std::size_t eq = line.find("reletter=") + 8;
    for (std::size_t next = line.find('=', eq + 1); next != std::string::npos;
         next = line.find('=', eq + 1)) {
        out.fields.push_back(line.substr(eq + 1, next - eq - 1));
        eq = next;
    }
    const std::size_t at = line.find('@');
    out.hasVariable = at != std::string::npos;
    if (out.hasVariable) {
        out.variable = numberFromText(std::string_view(line).substr(at + 1));
    }
    return out;
}

class LongLines : public ::testing::Test {
  protected:
    std::int16_t load(const std::vector<std::string>& lines) {
        {
            std::ofstream out("LONG.CHT", std::ios::binary | std::ios::trunc);
            for (const std::string& line : lines) {
                out << line << "\r\n";
            }
        }
        model = ChartModel{};
        return loadChartFile(model, "LONG.CHT");
    }

    skyplot::testing::ScratchFolder scratch{"lyran-long-lines"};
    ChartModel model;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST_F(LongLines, HeadingsOverAMebibyteKeepTheRowsOfTheWholeReducedLine) {
    struct Case {
        std::string heading, frame, frameNext;
    };
    const std::vector<Case> cases = {
        // The frame line of the review: 786 467 characters once reduced.
        {"", "frame" + repeated("ab  ", 262154), "SCALE 0.5"},
        {"the chart for 2000" + repeated("cd   ", 300000) + "  ", "frame",
         repeated("  x", 600000) + "  "},
        {repeated(" ", kMiB - 3) + "epoch 2000 " + repeated("e  ", 400000),
         " frame" + repeated(" ", 3 * kMiB) + "end", repeated(" ", 2 * kMiB)},
        // Runs of spaces filling the whole head and the end.
        {"", "frame" + repeated(" ", 3 * kMiB) + "y" + repeated(" ", kMiB), "z"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        if (!c.heading.empty()) {
            lines.push_back(c.heading);
        }
        lines.insert(lines.end(), {c.frame, c.frameNext, "1 2 3 4"});
        ASSERT_EQ(load(lines), 1);
        EXPECT_EQ(model.frameLine, wholeHeading(c.frame, false));
        EXPECT_EQ(model.frameNextLine, wholeHeading(c.frameNext, false));
        const std::string epoch = !c.heading.empty() && wholeEpochTest(c.heading)
                                      ? wholeHeading(c.heading, true)
                                      : std::string();
        EXPECT_EQ(model.epochLine, epoch);
    }
    // The review's frame line prints 67 characters on its last row.
    ASSERT_EQ(load({"frame" + repeated("ab  ", 262154), "", "1 2 3 4"}), 1);
    EXPECT_EQ(model.frameLine.size() % 80, 67u);
}

TEST_F(LongLines, EpochTestCountsPositionsInTheWholeTrimmedLine) {
    const std::vector<std::string> headings = {
        repeated(" ", kMiB - 1) + "head 1950 1950",  // fails: 6 OR 11
        repeated(" ", kMiB) + "head 1950 1950",
        repeated(" ", kMiB - 1) + "h" + repeated("-", 20) + "1950",  // passes: 22
        repeated(" ", kMiB + 5) + "head 2000" + repeated(" ", kMiB),
        repeated("x", 2 * kMiB) + "2000",  // far past 16 bits: saturates, passes
        "ab 1950" + repeated(" ", 3 * kMiB),
        // Texts across the end of the kept head and across a read block's end.
        repeated("x", kMiB - 2) + "2000" + repeated("y", 100),
        repeated("x", kMiB + 256 * 1024 - 1) + "1950" + repeated("y", 100),
        repeated("x", kMiB + 256 * 1024 - 3) + "12000",
    };
    for (const std::string& heading : headings) {
        ASSERT_EQ(load({heading, "frame", "", "1 2 3 4"}), 1);
        EXPECT_EQ(model.epochLine, wholeEpochTest(heading) ? wholeHeading(heading, true) : "")
            << heading.size();
    }
    ASSERT_EQ(load({repeated(" ", kMiB - 1) + "head 1950 1950", "frame", "", "1 2 3 4"}), 1);
    EXPECT_EQ(model.epochLine, "");
}

TEST_F(LongLines, EveryLetteringFieldAndTheVariableCountToTheEndOfTheLine) {
    const std::vector<std::string> letterings = {
        "reletter=A=" + repeated("B", kMiB) + "=C=@2",
        "reletter=A=" + repeated("B", 3 * kMiB) + "=C=" + repeated("D", 2 * kMiB) + "@3",
        repeated(" ", 2 * kMiB) + "reletter=" + repeated("==", kMiB) + "X=Y=@1",
        "@" + repeated("0", 2 * kMiB) + "3 reletter=P=Q=R=S=",
        "reletter=A==C=@" + repeated("0", kMiB) + "." + repeated("0", kMiB) + "2e4",
        "reletter=A=B=C=@" + repeated("9", 1200) + "e-1198",
    };
    for (const std::string& lettering : letterings) {
        ASSERT_EQ(load({"frame", "", "1 2 30 4", "5 6 10 7", "8 9 20 1", lettering}), 3);
        const WholeLettering whole = wholeLettering(lettering);
        EXPECT_TRUE(model.fileHasLettering);
        // Every field whole, as a save writes them back.
        for (std::size_t k = 1; k <= 3; ++k) {
            const std::string expected = k <= whole.fields.size() ? whole.fields[k - 1] : "";
            EXPECT_EQ(model.starLetter[k], expected) << k;
        }
        EXPECT_EQ(model.variableStar, whole.hasVariable ? num::roundToInt16(whole.variable) : 0);
    }
    ASSERT_EQ(load({"frame", "", "1 2 30 4", "5 6 10 7", "8 9 20 1",
                    "reletter=A=" + repeated("B", kMiB) + "=C=@2"}),
              3);
    EXPECT_EQ(model.starLetter[3], "C");
    EXPECT_EQ(model.variableStar, 2);

    // Past 16 MiB for the line, each field keeps its first 4096 bytes, more
    // than any output shows of it; the fields after it are still read.
    ASSERT_EQ(load({"frame", "", "1 2 30 4", "5 6 10 7", "8 9 20 1",
                    "reletter=" + repeated("A", 10 * kMiB) + "=" + repeated("B", 10 * kMiB) + "=" +
                        repeated("C", 5000) + "=@2"}),
              3);
    EXPECT_EQ(model.starLetter[1], repeated("A", 10 * kMiB));
    EXPECT_EQ(model.starLetter[2], repeated("B", 6 * kMiB));
    EXPECT_EQ(model.starLetter[3], repeated("C", 4096));
    EXPECT_EQ(model.variableStar, 2);
}

}  // namespace
}  // namespace chart
