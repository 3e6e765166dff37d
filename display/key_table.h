// How host keys become PC keystrokes, shared by the window and the browser
// backends: one table of the keys that type no text, keyed by backend-neutral
// key names, and the rule for the characters that typed keys give.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "backend.h"

namespace display {

// One key that produces no text of its own. Its keystroke is a character, or
// 0 followed by a scan code.
struct KeyMapping {
    // The key's name as the browser's KeyboardEvent.code gives it ("ArrowUp").
    std::string_view code;
    // The same key as SDL names it (SDL_GetKeyName: "Up").
    std::string_view sdlName;
    std::uint8_t character = 0;     // non-zero: this character
    std::uint8_t scanCode = 0;      // otherwise: 0, then this scan code
    std::uint8_t ctrlScan = 0;      // with Ctrl held, when the PC gives another code
    bool keypadNavigation = false;  // a keypad key that types a digit while Num Lock is on
};

std::span<const KeyMapping> keyTable();

// The row for a key, or nullptr when the table does not hold it.
const KeyMapping* findKeyByCode(std::string_view code);
const KeyMapping* findKeyBySdlName(std::string_view sdlName);

// Appends the key's keystroke; ctrl selects the Ctrl code where the key has one.
void appendKeystroke(const KeyMapping& mapping, bool ctrl, KeyQueue& keys);

// The first character of UTF-8 text as a code point; 0 when malformed or empty.
std::uint32_t firstCodePoint(std::string_view text);

// The console's character for a code point: Latin-1 without the control
// characters; 0 for any other.
std::uint8_t consoleCharacter(std::uint32_t codePoint);

// The character a typed text gives when it is exactly one code point the
// console shows (Latin-1, not a control character); 0 otherwise.
std::uint8_t typedCharacter(std::string_view text);

}  // namespace display
