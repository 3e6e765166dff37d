// makechart's whole run over its three streams: the command line read, the
// chart (or a night's list of charts) made, the summary lines, the errors and
// the exit status.
#pragma once

#include <istream>
#include <ostream>

namespace makechart {

// "-" as -o's file writes the chart on out (its summary line then goes to err);
// "-" as --list's file reads the list from in. Returns the exit status: 0 done,
// 1 a chart not made, 2 a command line that cannot be followed (its message on
// err, followed by "(try --help)").
int runMakechart(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace makechart
