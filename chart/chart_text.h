// Text helpers of the chart file reader: trimming, 1-based text search and the
// number read from the start of a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace chart {

// The text without its leading and trailing spaces (code 32 only; tabs stay).
std::string_view trimSpaces(std::string_view text);

// 1-based position of the first occurrence of what in text at or after the
// 1-based position from; 0 when it is absent.
std::size_t positionOf(std::string_view text, std::string_view what, std::size_t from = 1);

// The value of the number at the start of text: an optional sign, digits with
// an optional decimal point, an optional exponent (e or E, optional sign,
// digits). A text that does not start with a number reads as 0. Values beyond
// the double range read as an infinity of their sign, values too small as 0;
// the result is never NaN.
double numberFromText(std::string_view text);

// The number read from the start of text rounded half to even and saturated,
// as num::roundToInt32 and num::roundToInt16 of numberFromText give it. A
// plain decimal (digits, at most six after the point) is rounded from its
// digits, where the result is the same, without going through double.
std::int32_t roundedInt32FromText(std::string_view text);
std::int16_t roundedInt16FromText(std::string_view text);

// Replaces every run of two or more spaces by a single space.
std::string reduceSpaceRuns(std::string_view text);

}  // namespace chart
