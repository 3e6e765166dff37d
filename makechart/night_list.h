// A night's list of targets (--list FILE): one target a line, a name or a
// position "RA DEC TITLE"; a chart for each, one summary line for each, and
// the rest still made when one fails.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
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
    std::string error;
};

// The targets of a list's text: empty lines and lines starting with "#" are
// left out. A line whose first words read as a right ascension and a
// declination ("00:24:01.9 +38:34:37", "6.0079 38.5770" or
// "00 24 01.9 +38 34 37") is a position, the rest of the line its title;
// any other line is a name. "--field ARCMIN" and "--limit MAG" anywhere on
// the line set that chart's field and limit.
std::vector<ListTarget> parseTargetList(const std::string& text);

// The summary of a chart made: "R_AND.CHT: 412 stars to 10.5, field 120' x
// 120', ticks every 10'".
std::string chartSummary(const MadeChart& made);

// Makes the chart of every target of the list with the other options given,
// writing one line per target on out, and on err the catalogues' warnings and
// each target not made with the reason. A chart whose file exists is skipped
// without --force, and its line says so. The list "-" is read from in.
// Returns the exit status: 0 when every chart was made or skipped, 1
// otherwise.
int runTargetList(const Options& options, std::istream& in, std::ostream& out,
                  std::ostream& err);
// The same with the list "-" read from the program's standard input.
int runTargetList(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace makechart
