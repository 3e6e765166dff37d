// Outside text shown in a message: control bytes escaped, the rest as it is.
#include <gtest/gtest.h>

#include <string>

#include "base/printable_text.h"

namespace lyran::testing {
namespace {

TEST(PrintableText, EscapesEveryControlByteAndKeepsTheRest) {
    using namespace std::string_literals;
    struct Case {
        std::string given;
        std::string shown;
    };
    const Case cases[] = {
        {"FIELD A.CHT", "FIELD A.CHT"},
        {"a\\x1b stays", "a\\x1b stays"},  // a typed backslash is not an escape
        {"\x1b]0;owned\x07rest", "\\x1b]0;owned\\x07rest"},
        {"cut\0here"s, "cut\\x00here"},
        {"tab\tline\nreturn\r", "tab\\tline\\nreturn\\r"},
        {"del\x7f", "del\\x7f"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        // UTF-8 letters pass; the C1 control CSI (U+009B) does not.
        {"M\xc3\xbcnchen \xe2\x80\x94 \xf0\x9f\x8c\x9f", "M\xc3\xbcnchen \xe2\x80\x94 \xf0\x9f\x8c\x9f"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},
        {"\xc2\xa0", "\xc2\xa0"},
        // Bytes that are no UTF-8 character: a lone CSI of 8-bit terminals, a
        // Latin-1 letter, a cut character, an overlong form, a surrogate.
        {"\x9b" "31m", "\\x9b31m"},
        {"caf\xe9", "caf\\xe9"},
        {"end\xe2\x80", "end\\xe2\\x80"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printableText(c.given), c.shown) << c.shown;
    }
}

TEST(PrintableText, EveryByteOutsideUtf8IsShownAsPrintableAscii) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string shown = printableText(std::string(1, static_cast<char>(byte)));
        for (const char c : shown) {
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 && u < 0x7F) << "byte " << byte << " shown as " << shown;
        }
    }
}

}  // namespace
}  // namespace lyran::testing
