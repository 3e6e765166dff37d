// Loading long and huge charts: lines across the reader's blocks, the echo of
// long lines, the first byte 26, and bounded memory for huge files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chart_load_fixture.h"
#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/chart_load.h"
#include "support/pipe_watch.h"

namespace {

using chart_load_fixture::ChartFile;
namespace fs = std::filesystem;

// The console as a plain grid of characters: every printed character goes to
// its cell, a line end or a wrap moves to the next row, and the last row
// scrolls the whole screen. The echo of a load must leave what this leaves.
class ConsoleModel {
  public:
    explicit ConsoleModel(int rows)
        : rows_(rows), cells_(static_cast<std::size_t>(rows) * 80, ' ') {}
    void put(char ch) {
        if (column_ > 80) {
            newLine();
        }
        cellAt(row_, column_) = ch;
        ++column_;
    }
    // Puts the first count characters of the pattern below, a row's part at
    // a time.
    void putPattern(std::uint64_t count) {
        char ch = 'A';
        while (count > 0) {
            if (column_ > 80) {
                newLine();
            }
            char* cell = &cellAt(row_, column_);
            const auto n = static_cast<int>(std::min<std::uint64_t>(count, 81 - column_));
            for (int k = 0; k < n; ++k) {
                cell[k] = ch;
                ch = ch == 'W' ? 'A' : static_cast<char>(ch + 1);
            }
            column_ += n;
            count -= static_cast<std::uint64_t>(n);
        }
    }
    void print(std::string_view text, bool lineEnd) {
        for (char ch : text) {
            put(ch);
        }
        if (lineEnd) {
            newLine();
        }
    }
    void newLine() {
        column_ = 1;
        if (row_ < rows_) {
            ++row_;
            return;
        }
        // Scrolling turns the ring: the old top row becomes the cleared bottom.
        top_ = (top_ + 1) % rows_;
        for (int c = 1; c <= 80; ++c) {
            cellAt(rows_, c) = ' ';
        }
    }
    std::string row(int r) { return std::string(&cellAt(r, 1), 80); }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

  private:
    char& cellAt(int r, int c) {
        const int ring = (top_ + r - 1) % rows_;
        return cells_[static_cast<std::size_t>(ring * 80 + c - 1)];
    }
    int rows_;
    std::string cells_;
    int top_ = 0;
    int row_ = 1;
    int column_ = 1;
};

// The characters of a long line, position by position: a period of 23 is
// prime to the 80 columns, so a row shifted by any amount shows.
char patternAt(std::uint64_t i) {
    return static_cast<char>('A' + i % 23);
}

// Writes a file piece by piece, so a huge test file never sits in memory.
void writeLong(const fs::path& path, const std::function<void(std::ofstream&)>& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    body(out);
}

long peakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

TEST_F(ChartFile, TheFirstByte26EndsTheTextInBothPasses) {
    const struct {
        const char* name;
        std::string content;
        std::int16_t stars;
        std::vector<std::string> console;
        std::vector<std::string> letters;
    } cases[] = {
        // DOS editors end the file with the mark after the last line end.
        {"after the last line end",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\r\n\x1a",
         2,
         {"frame", "Sorting..."},
         {"", ""}},
        {"ending the lettering line",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\r\nreletter=A=B=@2\x1a",
         2,
         {"frame", "reletter=A=B=@2", "Sorting..."},
         {"A", "B"}},
        // Everything after the mark is no text, another lettering line included.
        {"before later lines",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\r\nreletter=A=\x1areletter=X=Y=\r\nnote\r\n",
         2,
         {"frame", "reletter=A=", "Sorting..."},
         {"A", ""}},
        {"inside the star list",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\x1a\r\n5 6 7 8\r\nreletter=A=B=C=\r\n",
         2,
         {"frame", "Sorting..."},
         {"", ""}},
        {"after a carriage return",
         "frame\r\n\r\n1 2 5 4\r\nreletter=Q=\r\x1a\n",
         1,
         {"frame", "reletter=Q="},
         {"Q"}},
        // Only the first byte 26 counts; one before the frame line ends a
        // chart without star lines.
        {"before the frame line",
         "heading\r\n\x1a\r\nframe\r\n\r\n1 2 5 4\r\n",
         0,
         {"heading"},
         {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(loadFile(write(c.content)), c.stars) << c.name;
        EXPECT_EQ(console(), c.console) << c.name;
        for (std::size_t i = 0; i < c.letters.size(); ++i) {
            EXPECT_EQ(s.starLetter[i + 1], c.letters[i]) << c.name;
        }
        if (c.stars > 0) {
            EXPECT_EQ(s.fileHasLettering, !c.letters.empty() && c.letters[0] != "") << c.name;
        }
    }
    // A mark far into the file, past the first block the reader takes.
    std::string content = "frame\r\n\r\n";
    for (int i = 1; i <= 30000; ++i) {
        content += std::to_string(i) + " 5 9 1 legend\r\n";
    }
    content += "\x1a";
    content += "31 32 33 34\r\nreletter=A=\r\n";
    ASSERT_EQ(loadFile(write(content)), 30000);
    EXPECT_FALSE(s.fileHasLettering);
}

TEST_F(ChartFile, LinesAcrossBlockBoundariesReadTheSame) {
    // A padding heading moves the star lines so that every byte of one of them
    // (its carriage return included) in turn ends the reader's first block.
    const std::string starText = "1234 5678 9 7 a legend  ";
    for (std::size_t shift = 0; shift <= starText.size() + 2; ++shift) {
        const std::size_t block = 256 * 1024;
        const std::string head = "frame\r\n\r\n";
        std::string padding(block - head.size() - 20 + shift, 'p');
        std::string content = padding + "\r\n" + head;
        while (content.size() < block + 200) {
            content += starText + "\r\n";
        }
        content += "reletter=A=B=\r\n";
        const int lines = static_cast<int>((content.size() - padding.size() - 2 - head.size()) /
                                           (starText.size() + 2));
        ASSERT_EQ(loadFile(write(content)), lines) << shift;
        for (int i = 1; i <= lines; ++i) {
            ASSERT_EQ(star(i).x, 1234) << shift << " star " << i;
            ASSERT_EQ(star(i).code, 7);
            ASSERT_EQ(s.starLegend[static_cast<std::size_t>(i)], "a legend") << shift;
        }
        EXPECT_EQ(s.starLetter[2], "B") << shift;
    }
}

TEST_F(ChartFile, EchoLeavesTheScreenThatPrintingEveryLineLeaves) {
    // Lines of every length, a 200 000-character heading and a trailing line of
    // three megabytes (longer than the reader keeps) with spaces around it.
    std::vector<std::string> lines = {"Chart heading 2000"};
    std::string wide;
    for (std::uint64_t i = 0; i < 200000; ++i) {
        wide.push_back(i % 97 == 5 ? ' ' : patternAt(i));
    }
    lines.push_back(wide);
    for (const char* line : {"frame", "SCALE 0.5", "1 2 3 4", "5 6 7 8", "9 9 9 9", ""}) {
        lines.emplace_back(line);
    }
    for (int i = 0; i < 3000; ++i) {
        lines.push_back(std::string(static_cast<std::size_t>(i * 37 % 250),
                                    patternAt(static_cast<std::uint64_t>(i))));
    }
    std::string huge(5, ' ');
    for (std::uint64_t i = 0; i < 3u << 20; ++i) {
        huge.push_back(patternAt(i));
    }
    huge.append(1000, ' ');
    lines.push_back(huge);
    lines.emplace_back("  end  ");

    ConsoleModel model(25);
    for (const std::string& line : lines) {
        const std::size_t first = line.find_first_not_of(' ');
        const std::string_view trimmed =
            first == std::string::npos
                ? std::string_view()
                : std::string_view(line).substr(first, line.find_last_not_of(' ') - first + 1);
        if (!trimmed.empty() || &line == &lines[7]) {
            model.print(trimmed, true);
        }
    }
    model.print("Sorting... ", false);

    ASSERT_EQ(load(lines), 3);
    for (int r = 1; r <= 25; ++r) {
        ASSERT_EQ(screen.rowText(r), model.row(r)) << "row " << r;
    }
    EXPECT_EQ(screen.cursorRow(), model.cursorRow());
    EXPECT_EQ(screen.cursorColumn(), model.cursorColumn());
}

TEST_F(ChartFile, FiftyMegabyteHeadingLoadsWithBoundedMemory) {
    // A heading line of 50 MB whose only "2000" is at its very end, ahead of
    // a chart of two stars.
    constexpr std::uint64_t kLength = 50u << 20;
    const fs::path path = dir / "WIDE.CHT";
    writeLong(path, [&](std::ofstream& out) {
        // Whole periods of the pattern, then the rest of one.
        std::string piece;
        for (std::uint64_t i = 0; i < 23 * 4096; ++i) {
            piece.push_back(patternAt(i));
        }
        for (std::uint64_t done = 0; done < kLength; done += piece.size()) {
            out.write(piece.data(), static_cast<std::streamsize>(
                                        std::min<std::uint64_t>(piece.size(), kLength - done)));
        }
        out << " 2000\r\nframe\r\n\r\n1 1 5 1\r\n9 9 6 2\r\n";
    });
    ASSERT_EQ(loadFile(path.string()), 2);
    EXPECT_LT(peakResidentMegabytes(), 100);

    ConsoleModel model(25);
    model.putPattern(kLength);
    model.print(" 2000", true);
    model.print("frame", true);
    model.print("Sorting... ", false);
    for (int r = 1; r <= 25; ++r) {
        ASSERT_EQ(screen.rowText(r), model.row(r)) << "row " << r;
    }
    // The heading passes the epoch test; what is kept of it prints the same
    // rows and is as wide as the whole for every 16-bit width.
    EXPECT_EQ(s.epochLine.substr(0, 46),
              std::string("ABCDEFGHIJKLMNOPQRSTUVWABCDEFGHIJKLMNOPQRSTUVW"));
    EXPECT_EQ(s.epochLine.substr(s.epochLine.size() - 5), " 2000");
    EXPECT_GE(s.epochLine.size(), 4096u);
    EXPECT_EQ(s.epochLine.size() % 80, (kLength + 5) % 80);
    EXPECT_EQ(s.frameLine, "frame");

    // The chart screen prints the three headings from its first row.
    display::HeadlessBackend chartBackend;
    display::Display chart(chartBackend);
    chart.setScreenMode(display::ScreenMode::Chart);
    chart.printText(s.epochLine, true);
    chart.printText(s.frameLine, true);
    chart.printText(s.frameNextLine, true);
    ConsoleModel chartModel(30);
    chartModel.putPattern(kLength);
    chartModel.print(" 2000", true);
    chartModel.print("frame", true);
    chartModel.print("", true);
    for (int r = 1; r <= 30; ++r) {
        ASSERT_EQ(chart.rowText(r), chartModel.row(r)) << "chart row " << r;
    }
}

TEST_F(ChartFile, TwoGigabyteSparseFileOfZerosLoadsWithBoundedMemory) {
    constexpr off_t kSize = off_t{2} << 30;
    const fs::path path = dir / "ZEROS.CHT";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);

    EXPECT_EQ(loadFile(path.string()), 0);
    EXPECT_LT(peakResidentMegabytes(), 100);
    EXPECT_EQ(backend.beeps().size(), 1u);
    // One line of 2^31 zero bytes: full rows of them, 48 on the last, then the
    // line end's scroll.
    const std::string zeros(80, '\0');
    for (int r = 1; r <= 23; ++r) {
        ASSERT_EQ(screen.rowText(r), zeros) << r;
    }
    EXPECT_EQ(screen.rowText(24), std::string(48, '\0') + std::string(32, ' '));
    EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.cursorColumn(), 1);
    fs::remove(path);
}

TEST_F(ChartFile, LinesLongerThanTheReaderKeepsAreJudgedWhole) {
    const std::string past(3u << 20, 'x');
    // A star line whose legend runs for megabytes, a trailing line whose
    // lettering marker stands past what is kept of it.
    ASSERT_EQ(load({"frame", "", "10 20 5 3 L" + past + " ", "30 40 6 " + past + " 4", "note",
                    past + "reletter=A="}),
              2);
    EXPECT_EQ(star(1).x, 10);
    EXPECT_EQ(star(1).code, 3);
    EXPECT_EQ(s.starLegend[1].substr(0, 4), "Lxxx");
    EXPECT_EQ(s.starLegend[1].size(), 4096u);
    EXPECT_EQ(star(2).x, 30);
    EXPECT_TRUE(s.fileHasLettering);
    EXPECT_EQ(s.displayMode, 4);
    // A line of spaces around three words is no star line, however long.
    ASSERT_EQ(load({"frame", "", "1 2 3 4",
                    std::string(3u << 20, ' ') + "a b c" + std::string(3u << 20, ' ')}),
              1);
    EXPECT_EQ(console(), (std::vector<std::string>{"frame", "a b c"}));
}

}  // namespace
