// The chart ID: a short code computed from what a chart holds (its headings'
// field, centre and epoch, its star lines, its lettering and its photometry),
// written as "ID XXXXXXX" on the frame line (row 2), so an observer can name
// the chart a report's estimates came from. The same chart text gives the same
// ID every time; another star, sequence or field gives another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace makechart {

// The code's length: 7 of the 32 characters 0-9 and A-Z without I, L, O and U
// (35 bits, so two charts of one observer share an ID about once in 34 billion).
constexpr std::size_t kChartIdLength = 7;

// The token a frame line carries while its ID is not known yet: as long as the
// real one, so the row is shortened to the same words either way.
constexpr std::string_view kChartIdPlaceholder = "ID 0000000";

// The ID of a chart's text. Every line counts, except the "ID XXXXXXX" token
// of the heading rows (the lines up to the one after the frame line), so the ID
// of a chart read back is the ID it was written with. Line ends (CR LF or LF)
// do not count.
std::string chartIdOf(std::string_view chartText);

// The text with the placeholder on its frame line replaced by the text's ID;
// the text unchanged when its frame line has no placeholder.
std::string withChartId(std::string chartText);

}  // namespace makechart
