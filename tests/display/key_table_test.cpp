// The key table both host backends share, and the characters typed keys give.
#include "display/key_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace display {
namespace {

std::string strokeOf(std::string_view code, bool ctrl) {
    const KeyMapping* mapping = findKeyByCode(code);
    if (mapping == nullptr) {
        return "none";
    }
    KeyQueue keys;
    appendKeystroke(*mapping, ctrl, keys);
    return std::string(keys.begin(), keys.end());
}

TEST(KeyTable, KeysGiveThePcKeystrokes) {
    struct Case {
        const char* code;
        bool ctrl;
        std::string stroke;
    };
    const Case cases[] = {
        {"Tab", false, "\t"},
        {"Enter", false, "\r"},
        {"NumpadEnter", true, "\r"},
        {"Escape", false, "\x1b"},
        {"Backspace", false, "\b"},
        {"ArrowUp", false, std::string("\0\x48", 2)},
        {"ArrowUp", true, std::string("\0\x48", 2)},  // no Ctrl code of its own
        {"ArrowLeft", false, std::string("\0\x4b", 2)},
        {"ArrowLeft", true, std::string("\0\x73", 2)},
        {"ArrowRight", true, std::string("\0\x74", 2)},
        {"PageUp", true, std::string("\0\x84", 2)},
        {"End", false, std::string("\0\x4f", 2)},
        {"F1", false, std::string("\0\x3b", 2)},
        {"F10", false, std::string("\0\x44", 2)},
        {"Numpad7", false, std::string("\0\x47", 2)},
        {"NumpadDecimal", false, std::string("\0\x53", 2)},
        {"KeyA", false, "none"},  // typed keys come as text
        {"F11", false, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strokeOf(c.code, c.ctrl), c.stroke) << c.code << (c.ctrl ? " with Ctrl" : "");
    }
}

TEST(KeyTable, NamesAreUniqueAndBothBackendsFindEveryRow) {
    std::set<std::string_view> codes;
    std::set<std::string_view> sdlNames;
    for (const KeyMapping& mapping : keyTable()) {
        EXPECT_TRUE(codes.insert(mapping.code).second) << mapping.code;
        EXPECT_TRUE(sdlNames.insert(mapping.sdlName).second) << mapping.sdlName;
        EXPECT_EQ(findKeyByCode(mapping.code), &mapping);
        EXPECT_EQ(findKeyBySdlName(mapping.sdlName), &mapping);
        // Exactly one of a character and a scan code.
        EXPECT_NE(mapping.character == 0, mapping.scanCode == 0) << mapping.code;
    }
    EXPECT_EQ(findKeyBySdlName("Keypad 5"), nullptr);
}

TEST(KeyTable, KeypadKeysMoveAsTheCursorKeysDo) {
    const char* pairs[][2] = {
        {"Numpad7", "Home"},         {"Numpad8", "ArrowUp"},    {"Numpad9", "PageUp"},
        {"Numpad4", "ArrowLeft"},    {"Numpad6", "ArrowRight"}, {"Numpad1", "End"},
        {"Numpad2", "ArrowDown"},    {"Numpad3", "PageDown"},   {"Numpad0", "Insert"},
        {"NumpadDecimal", "Delete"},
    };
    for (const auto& pair : pairs) {
        const KeyMapping* keypad = findKeyByCode(pair[0]);
        const KeyMapping* cursor = findKeyByCode(pair[1]);
        ASSERT_NE(keypad, nullptr);
        ASSERT_NE(cursor, nullptr);
        EXPECT_TRUE(keypad->keypadNavigation);
        EXPECT_FALSE(cursor->keypadNavigation);
        EXPECT_EQ(keypad->scanCode, cursor->scanCode) << pair[0];
        EXPECT_EQ(keypad->ctrlScan, cursor->ctrlScan) << pair[0];
    }
}

TEST(KeyTable, TypedTextGivesOneLatin1Character) {
    struct Case {
        std::string text;
        int character;
    };
    const Case cases[] = {
        {"a", 'a'},
        {"Z", 'Z'},
        {" ", ' '},
        {"~", '~'},
        {"\xc3\xa9", 0xE9},   // e acute, two bytes of UTF-8
        {"\xc3\xbf", 0xFF},   // the last Latin-1 character
        {"\xc4\x80", 0},      // past Latin-1: no glyph
        {"\xe2\x82\xac", 0},  // the euro sign
        {"\x7f", 0},          // delete
        {"\x1b", 0},          // a control character
        {"", 0},
        {"ab", 0},  // the name of a key, not one character
        {"Shift", 0},
        {"\xc3", 0},      // cut short
        {"\xc3\x28", 0},  // malformed
        {"\xc3\xa9x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typedCharacter(c.text), c.character) << c.text;
    }
    // The window's text events may hold more than one character: the first counts.
    EXPECT_EQ(firstCodePoint("\xc3\xa9x"), 0xE9u);
    EXPECT_EQ(firstCodePoint("\xf0\x9f\x98\x80"), 0x1F600u);
    EXPECT_EQ(consoleCharacter(0x1F600u), 0);
    EXPECT_EQ(consoleCharacter(0xA0u), 0xA0);
}

}  // namespace
}  // namespace display
