// makechart's command line, parsed into a plain struct.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "makechart/catalogues/table_catalogue.h"
#include "makechart/field/projection.h"

namespace makechart {

// A command line that cannot be followed: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    bool help = false;
    bool version = false;
    std::string name;  // the variable's name, from the words after the options
    bool hasPosition = false;
    double raDeg = 0.0;
    double decDeg = 0.0;
    std::string title;  // heading and file name for a position
    std::filesystem::path table;
    TableColumns columns;
    std::filesystem::path starsDir = "/usr/share/stellarium/stars/default";
    std::filesystem::path userStarsDir;  // $HOME/.stellarium/stars/default unless given
    std::optional<double> limit;
    std::optional<double> fieldArcmin;
    ChartEpoch epoch = ChartEpoch::j2000;
    std::filesystem::path output;
    bool force = false;
    // The user's variable star catalogues (--variables); without them, those
    // found in the usual folders, unless searching them is switched off.
    std::vector<std::filesystem::path> variableFiles;
    bool searchVariableFolders = true;
    // The deep catalogues' folders (--catalogue): UCAC4, Tycho-2, folders of
    // tables; without them, those under $XDG_DATA_HOME/lyran/catalogues,
    // unless searching there is switched off.
    std::vector<std::filesystem::path> catalogueDirs;
    bool searchCatalogueFolders = true;
    std::filesystem::path listFile;  // --list: one target a line
    // Where the catalogues' warnings go as they are met (the program: its
    // standard error); without it they are kept in the chart made.
    std::function<void(const std::string&)> warn;
    bool mirror = false;                // east-west reversed, as a star diagonal shows the field
    std::size_t comparisons = 12;       // the most comparison stars; 0 for none
    bool letterLabels = false;          // comparison stars lettered A, B, C... (else magnitudes)
    std::filesystem::path sequenceOut;  // --sequence-out: the comparison table as CSV
};

// Throws UsageError for a line that cannot be followed.
Options parseCommandLine(int argc, char** argv);

extern const char* const kHelpText;

}  // namespace makechart
