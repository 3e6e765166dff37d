#include "skyplot/page/page_orientation.h"

#include <algorithm>
#include <cctype>

namespace skyplot {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return lower;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool saysMirrored(std::string_view frameLine) {
    return lowerCase(frameLine).find("mirror") != std::string::npos;
}

PageOrientation orientationOf(std::string_view frameLine, int flipSign) {
    PageOrientation o;
    o.mirrored = saysMirrored(frameLine);
    const bool northUp = flipSign != -1;
    o.north = northUp ? FrameSide::Top : FrameSide::Bottom;
    // East is left on a plain chart; mirroring and the half turn each swap it.
    const bool eastLeft = o.mirrored != northUp;
    o.east = eastLeft ? FrameSide::Left : FrameSide::Right;
    return o;
}

std::string orientationWords(const PageOrientation& o) {
    std::string words = o.north == FrameSide::Top ? "north up" : "north down";
    words += o.east == FrameSide::Left ? ", east left" : ", east right";
    return words;
}

std::optional<std::string> tickArcminCaption(std::string_view scaleLine) {
    const std::string lower = lowerCase(scaleLine);
    std::size_t at = 0;
    while ((at = lower.find("ticks ", at)) != std::string::npos) {
        const bool ownWord = at == 0 || lower[at - 1] == ' ';
        std::size_t end = at + 6;
        while (end < lower.size() && lower[end] == ' ') {
            ++end;
        }
        const std::size_t start = end;
        while (end < lower.size() && (isDigit(lower[end]) || lower[end] == '.')) {
            ++end;
        }
        // A number with a digit on each side of any point, then the minute sign.
        const std::string_view number = std::string_view(scaleLine).substr(start, end - start);
        const bool readable = !number.empty() && isDigit(number.front()) &&
                              isDigit(number.back()) &&
                              std::count(number.begin(), number.end(), '.') <= 1;
        if (ownWord && readable && end < lower.size() && lower[end] == '\'' &&
            number.find_first_not_of("0.") != std::string_view::npos) {
            return std::string(number) + "'";
        }
        at += 6;
    }
    return std::nullopt;
}

}  // namespace skyplot
