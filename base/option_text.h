// Small text rules the programs' command lines share.
#pragma once

#include <getopt.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace lyran {

// A whole decimal integer in [low, high], nothing before or after it; a
// leading "+" is allowed.
inline std::optional<int> wholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (!text.empty() && text.front() == '+') {
        ++first;
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The text in single quotes, as an error message names what was typed.
inline std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

// The message for an option getopt_long did not take (c is what it returned,
// with ':' leading its option string): unknown, missing its value, or given
// one it does not take.
inline std::string rejectedOption(int c, char* const argv[]) {
    if (c == ':') {
        return "option " + lyran::quoted(argv[optind - 1]) + " needs a value";
    }
    if (optopt > 0 && optopt < 256) {
        return "unknown option " + lyran::quoted(std::string("-") + static_cast<char>(optopt));
    }
    const std::string_view given = argv[optind - 1];
    if (optopt != 0) {
        return "option " + lyran::quoted(given) + " takes no value";
    }
    return "unknown option " + lyran::quoted(given);
}

// What --version prints, as GNU programs give it: the program and its version,
// then the copyright and the licence; consoleFont adds the licence of the
// console glyphs the program carries.
inline std::string versionText(std::string_view program, std::string_view version,
                               bool consoleFont) {
    std::string text;
    text += program;
    text += ' ';
    text += version;
    text += "\nCopyright (C) 2026 The LYRAN developers.\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n";
    if (consoleFont) {
        text += "Console glyphs from Terminus Font, Copyright (C) 2010 Dimitar Toshkov Zhekov,\n"
                "License OFL-1.1: <https://openfontlicense.org>.\n";
    }
    text += "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

}  // namespace lyran
