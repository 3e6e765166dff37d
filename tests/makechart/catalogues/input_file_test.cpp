// The line reader at its edges: lines at the limit and one byte past it, line
// ends of both kinds, a last line without one, a long line across the
// reader's blocks, and each line's number and offset after those skipped.
#include "makechart/catalogues/input_file.h"

#include <gtest/gtest.h>

#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

struct Read {
    std::string text;  // "<long>" for a line too long
    long long number;
    std::uint64_t offset;
};

std::vector<Read> readAll(const std::filesystem::path& p, std::size_t longest) {
    LineReader reader(p, longest);
    std::vector<Read> out;
    TextLine line;
    while (reader.next(line)) {
        out.push_back({line.tooLong ? "<long>" : std::string(line.text), line.number, line.offset});
    }
    return out;
}

TEST(LineReader, LinesAtTheLimitAndPastIt) {
    TempFolder folder("line-reader");
    const std::string eight(8, 'a');
    const std::string block(200000, 'b');  // across several of the reader's blocks
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Read> lines;
    } cases[] = {
        {"at the limit, past it, CR LF, no last line end",
         eight + "\n" + eight + "a\r\n" + "c\r\n" + "d",
         {{eight, 1, 0}, {"<long>", 2, 9}, {"c", 3, 20}, {"d", 4, 23}}},
        {"a CR LF line of the limit's length plus its CR", eight + "\r\n", {{eight, 1, 0}}},
        {"empty lines and a last line end", "\n\nx\n", {{"", 1, 0}, {"", 2, 1}, {"x", 3, 2}}},
        {"a long line across blocks, then a short one",
         block + "\nshort\n",
         {{"<long>", 1, 0}, {"short", 2, 200001}}},
        {"a long last line without an end", "x\n" + block, {{"x", 1, 0}, {"<long>", 2, 2}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        const auto p = folder.write("lines.txt", c.bytes);
        const std::vector<Read> got = readAll(p, 8);
        ASSERT_EQ(got.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.lines[i].text) << c.what << " line " << i + 1;
            EXPECT_EQ(got[i].number, c.lines[i].number) << c.what << " line " << i + 1;
            EXPECT_EQ(got[i].offset, c.lines[i].offset) << c.what << " line " << i + 1;
        }
    }
    // Lines longer than a block, held whole when the limit allows them.
    const auto p = folder.write("long.txt", block + "\n" + block);
    const std::vector<Read> whole = readAll(p, block.size());
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].text, block);
    EXPECT_EQ(whole[1].text, block);
    EXPECT_EQ(whole[1].offset, block.size() + 1);
}

}  // namespace
}  // namespace makechart
