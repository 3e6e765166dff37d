#include "chart/chart_text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "base/numbers.h"

namespace chart {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number in [first, last) (digits, a point, an exponent), rounded
// correctly. Where the C++ library cannot read floating-point numbers
// (emscripten's), strtod does the same in the C locale, which the programs
// never leave.
std::errc readDecimal(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return std::from_chars(first, last, value, std::chars_format::general).ec;
#else
    const std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        return std::errc::invalid_argument;
    }
    if (errno == ERANGE) {
        return std::errc::result_out_of_range;
    }
    value = read;
    return std::errc();
#endif
}

}  // namespace

std::string_view trimSpaces(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::size_t positionOf(std::string_view text, std::string_view what, std::size_t from) {
    if (from < 1 || from > text.size() + 1) {
        return 0;
    }
    std::size_t at = text.find(what, from - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

double numberFromText(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    // Decimal order of the leading significant digit, used only to tell an
    // overflow from an underflow when the value is beyond the double range.
    long long order = 0;
    bool seenSignificant = false;
    bool afterPoint = false;
    while (i < text.size()) {
        const char c = text[i];
        if (isDigit(c)) {
            ++digits;
            if (!seenSignificant && c != '0') {
                seenSignificant = true;
            }
            if (!afterPoint && seenSignificant) {
                ++order;
            } else if (afterPoint && !seenSignificant) {
                --order;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
        ++i;
    }
    if (digits == 0) {
        return 0.0;
    }
    const std::size_t mantissaEnd = i;
    std::size_t end = mantissaEnd;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                // Saturate: the exponent only has to be far beyond the range.
                if (exponent < 1000000) {
                    exponent = exponent * 10 + (text[j] - '0');
                }
                ++j;
            }
            end = j;
            if (expNegative) {
                exponent = -exponent;
            }
        }
    }
    if (!seenSignificant) {
        return negative ? -0.0 : 0.0;
    }
    double value = 0.0;
    const char* first = text.data() + mantissaStart;
    const char* last = text.data() + end;
    const std::errc error = readDecimal(first, last, value);
    if (error == std::errc::result_out_of_range) {
        value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

namespace {

// The rounded value of a plain decimal below 2^31 with at most six digits
// after the point: the double nearest to it lies on the same side of every
// half (a half is exact in double, and a fraction of six digits stands at
// least 1e-6 from it, more than half a unit in the last place of the double).
// False for anything else (an exponent, more digits), which goes through
// numberFromText.
bool roundedFixedPoint(std::string_view text, std::int64_t& out) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    constexpr int kFractionDigits = 6;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t whole = 0;
    bool digits = false;
    while (i < text.size() && isDigit(text[i])) {
        whole = whole * 10 + (text[i] - '0');
        if (whole >= kLimit) {
            return false;
        }
        digits = true;
        ++i;
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            if (fractionDigits == kFractionDigits) {
                return false;
            }
            fraction = fraction * 10 + (text[i] - '0');
            ++fractionDigits;
            digits = true;
            ++i;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        return false;
    }
    if (!digits) {
        out = 0;
        return true;
    }
    for (int d = fractionDigits; d < kFractionDigits; ++d) {
        fraction *= 10;
    }
    constexpr std::int64_t kHalf = 500000;
    if (fraction > kHalf || (fraction == kHalf && whole % 2 == 1)) {
        ++whole;
    }
    out = negative ? -whole : whole;
    return true;
}

}  // namespace

std::int32_t roundedInt32FromText(std::string_view text) {
    std::int64_t value = 0;
    if (roundedFixedPoint(text, value)) {
        return num::clampToInt32(value);
    }
    return num::roundToInt32(numberFromText(text));
}

std::int16_t roundedInt16FromText(std::string_view text) {
    std::int64_t value = 0;
    if (roundedFixedPoint(text, value)) {
        return num::clampToInt16(value);
    }
    return num::roundToInt16(numberFromText(text));
}

std::string reduceSpaceRuns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace chart
