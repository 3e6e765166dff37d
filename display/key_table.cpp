/*
 * Turns key names and typed text into the bytes a PC program reads from the keyboard queue. Keys
 * that type no text go through the table: a lookup by either name yields a row, and
 * appendKeystroke queues that row's one or two bytes. Typed text is decoded from UTF-8 and then
 * narrowed to a single console character. The table is constant and the functions keep no state,
 * so rows stay valid for the whole run.
 */
#include "key_table.h"

#include <array>

namespace display {

namespace {

// The length in bytes of the UTF-8 sequence that starts with lead; 0 when
// lead cannot start one.
int sequenceLength(unsigned char lead) {
    // The high bits of the lead byte give the length. Continuation bytes (0x80 to 0xBF) and bytes
    // from 0xF8 up match no case and give 0.
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

// The size must match the number of rows: a spare element would be a default row with empty names,
// which a lookup of an empty name would find.
constexpr std::array<KeyMapping, 35> kKeyTable = {{
    {"Tab", "Tab", 9, 0, 0, false},
    {"Enter", "Return", 13, 0, 0, false},
    {"NumpadEnter", "Keypad Enter", 13, 0, 0, false},
    {"Escape", "Escape", 27, 0, 0, false},
    {"Backspace", "Backspace", 8, 0, 0, false},
    // Ctrl with Home, End, PgUp, PgDn, Left and Right has codes of its own.
    {"Home", "Home", 0, 71, 119, false},
    {"ArrowUp", "Up", 0, 72, 0, false},
    {"PageUp", "PageUp", 0, 73, 132, false},
    {"ArrowLeft", "Left", 0, 75, 115, false},
    {"ArrowRight", "Right", 0, 77, 116, false},
    {"End", "End", 0, 79, 117, false},
    {"ArrowDown", "Down", 0, 80, 0, false},
    {"PageDown", "PageDown", 0, 81, 118, false},
    {"Insert", "Insert", 0, 82, 0, false},
    {"Delete", "Delete", 0, 83, 0, false},
    {"F1", "F1", 0, 59, 0, false},
    {"F2", "F2", 0, 60, 0, false},
    {"F3", "F3", 0, 61, 0, false},
    {"F4", "F4", 0, 62, 0, false},
    {"F5", "F5", 0, 63, 0, false},
    {"F6", "F6", 0, 64, 0, false},
    {"F7", "F7", 0, 65, 0, false},
    {"F8", "F8", 0, 66, 0, false},
    {"F9", "F9", 0, 67, 0, false},
    {"F10", "F10", 0, 68, 0, false},
    // The keypad's digits type digits with Num Lock on (as text) and move
    // the cursor with it off.
    {"Numpad7", "Keypad 7", 0, 71, 119, true},
    {"Numpad8", "Keypad 8", 0, 72, 0, true},
    {"Numpad9", "Keypad 9", 0, 73, 132, true},
    {"Numpad4", "Keypad 4", 0, 75, 115, true},
    {"Numpad6", "Keypad 6", 0, 77, 116, true},
    {"Numpad1", "Keypad 1", 0, 79, 117, true},
    {"Numpad2", "Keypad 2", 0, 80, 0, true},
    {"Numpad3", "Keypad 3", 0, 81, 118, true},
    {"Numpad0", "Keypad 0", 0, 82, 0, true},
    {"NumpadDecimal", "Keypad .", 0, 83, 0, true},
}};

}  // namespace

std::span<const KeyMapping> keyTable() {
    return kKeyTable;
}

const KeyMapping* findKeyByCode(std::string_view code) {
    for (const KeyMapping& mapping : kKeyTable) {
        if (mapping.code == code) {
            return &mapping;
        }
    }
    return nullptr;
}

const KeyMapping* findKeyBySdlName(std::string_view sdlName) {
    for (const KeyMapping& mapping : kKeyTable) {
        if (mapping.sdlName == sdlName) {
            return &mapping;
        }
    }
    return nullptr;
}

void appendKeystroke(const KeyMapping& mapping, bool ctrl, KeyQueue& keys) {
    // A character key ignores ctrl and queues one byte.
    if (mapping.character != 0) {
        keys.push_back(mapping.character);
        return;
    }
    // The 0 must go directly before its scan code, because the queue's reader takes the two as one
    // keystroke. Ctrl with Left queues 0, 115; Ctrl with Up has no code of its own and queues 0,
    // 72. keypadNavigation is not looked at here, so the caller settles Num Lock first.
    keys.push_back(0);
    keys.push_back(ctrl && mapping.ctrlScan != 0 ? mapping.ctrlScan : mapping.scanCode);
}

std::uint32_t firstCodePoint(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    const int length = sequenceLength(lead);
    // Text cut off inside a sequence is refused here, which keeps the loop below within bounds.
    if (length == 0 || static_cast<std::size_t>(length) > text.size()) {
        return 0;
    }
    if (length == 1) {
        return lead;
    }
    // The shift leaves only the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    // For bytes C3 A9, 0xC3 gives 3, and (3 << 6) | 0x29 is 233.
    std::uint32_t cp = lead & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    return cp;
}

std::uint8_t typedCharacter(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const int length = sequenceLength(static_cast<unsigned char>(text[0]));
    // The sequence must fill the text exactly, so two characters typed together give 0, not the
    // first of them.
    if (length == 0 || static_cast<std::size_t>(length) != text.size()) {
        return 0;
    }
    return consoleCharacter(firstCodePoint(text));
}

std::uint8_t consoleCharacter(std::uint32_t codePoint) {
    // The console shows Latin-1; other characters have no glyph and no code.
    if (codePoint >= 32 && codePoint != 127 && codePoint < 256) {
        return static_cast<std::uint8_t>(codePoint);
    }
    return 0;
}

}  // namespace display
