// A night's list of targets (--list FILE): one target a line, a name or a
// position "RA DEC TITLE"; a chart for each, one summary line for each, and
// the rest still made when one fails.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "makechart/cli.h"
#include "makechart/make_chart.h"

namespace makechart {

struct ListTarget {
    int line = 0;
    std::string name;  // a star's name, or empty for a position
    bool hasPosition = false;
    double raDeg = 0.0;
    double decDeg = 0.0;
    std::string title;  // a position's title, may be empty
    // The line's own field and limit ("--field 600", "--limit=6.5"), which
    // win over the command line's; a value that does not read is the error.
    std::optional<double> fieldArcmin;
    std::optional<double> limit;
    // Why the line is no target (its chart fails); empty when it is one.
    std::string error;
};

// The targets of a list's text: empty lines and lines starting with "#" are
// left out. A line whose first words read as a right ascension and a
// declination ("00:24:01.9 +38:34:37", "6.0079 38.5770" or
// "00 24 01.9 +38 34 37") is a position, the rest of the line its title;
// any other line is a name. "--field ARCMIN" and "--limit MAG" anywhere on
// the line set that chart's field and limit. Three numbers that read as a
// right ascension ("21 42 42.8") without a declination after them are
// refused.
std::vector<ListTarget> parseTargetList(const std::string& text);
// One line of a list; nothing for an empty line or a comment.
std::optional<ListTarget> parseTargetLine(std::string_view line, int number);
// The targets of a list file, read a bounded piece at a time; a line longer
// than kLongestListLine is refused.
std::vector<ListTarget> readTargetList(const std::filesystem::path& file);
// The same from a stream (the list "-", standard input), a line held only up
// to kLongestListLine bytes.
std::vector<ListTarget> readTargetList(std::istream& in);

constexpr std::size_t kLongestListLine = 4096;

// The summary of a chart made: "R_AND.CHT: 412 stars to 10.5, field 120' x
// 120', ticks every 10'".
std::string chartSummary(const MadeChart& made);

// Makes the chart of every target of the list with the other options given,
// writing one line per target on out, and on err the catalogues' warnings and
// each target not made with the reason. A chart whose file exists is skipped
// without --force, and its line says so. Two targets never share a chart
// file: a name this run has written gets "-2" (then "-3"...) before ".CHT"
// for the later target, and its line says so. The list "-" is read from in.
// Returns the exit status: 0 when every chart was made or skipped, 1
// otherwise.
int runTargetList(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);
// The same with the list "-" read from the program's standard input.
int runTargetList(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace makechart
