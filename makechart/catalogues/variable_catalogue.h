// The variable-star catalogues a user downloads and keeps: the General
// Catalogue of Variable Stars as its keepers distribute it (gcvs5.txt, fields
// between "|"), the same catalogue in the data centres' fixed columns
// (gcvs_cat.dat) and the variable star index in fixed columns (vsx.dat). The
// kind of a file is told from its lines, not its name. Files are scanned line
// by line, a bounded piece at a time, and never held whole: the variable star
// index has millions of lines. The first whole pass over a file in a run
// leaves an index of its entries' places and names (about 20 bytes an entry),
// so the run's next charts read only the lines they need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "makechart/catalogues/input_file.h"

namespace makechart {

enum class VariableFileKind { gcvsText, gcvsColumns, vsxColumns };

// The variable star index's flag on an entry.
enum class Variability { variable = 0, suspected = 1, constant = 2, duplicate = 3 };

// One variable of a catalogue.
struct CatalogueVariable {
    std::string name;  // "SS Cyg", "omi Cet", "V0645 Cen", "61 Cyg A"
    std::string type;  // "UGSS+E", "M", "EA/SD"
    // The range as observers write it: "7.7-12.4V", "3.5(0.5)V" for an
    // amplitude, "<6.0-21.0V" with the catalogue's limit flags.
    std::string range;
    std::optional<double> maximum;  // the brightest magnitude
    std::optional<double> minimum;  // the faintest, when the catalogue gives one (not an amplitude)
    double periodDays = 0.0;        // 0 when none is given
    bool hasPosition = false;
    double raDeg = 0.0;  // J2000
    double decDeg = 0.0;
    std::int32_t hip = 0;  // Hipparcos number, when the catalogue gives one
    std::string file;      // the catalogue's file name, for messages
    Variability variability = Variability::variable;  // the GCVS's are all variable
};

// Tells the kind from the first lines that hold data; nothing when no line
// fits any of the three layouts.
std::optional<VariableFileKind> recogniseVariableFile(const std::vector<std::string>& lines);

class VariableFile {
  public:
    // Opens the file and tells its kind; throws DataError naming the file when
    // it cannot be read or fits no layout.
    explicit VariableFile(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    VariableFileKind kind() const { return kind_; }

    // Reads the file from its start, giving each variable to each, which
    // returns false to stop. A line that does not fit the layout is left out
    // and described, with the file, line number and field, to warn.
    void scan(const std::function<bool(const CatalogueVariable&)>& each,
              const std::function<void(const std::string&)>& warn) const;
    // As scan, with each line (its text, number and offset); a line that does
    // not fit comes, after its warning, with a null variable.
    void scanLines(const std::function<bool(const CatalogueVariable*, const TextLine&)>& each,
                   const std::function<void(const std::string&)>& warn) const;
    // The first variable whose name matches as nameKey compares names, read
    // without parsing the other lines' fields; names() when given receives
    // every name seen (for suggesting close ones).
    std::optional<CatalogueVariable> find(std::string_view name,
                                          const std::function<void(const std::string&)>& warn,
                                          const std::function<void(std::string_view)>& names) const;
    // The first variable under any of these names.
    std::optional<CatalogueVariable> find(const std::vector<std::string>& names,
                                          const std::function<void(const std::string&)>& warn,
                                          const std::function<void(std::string_view)>& seen) const;

  private:
    std::filesystem::path path_;
    VariableFileKind kind_ = VariableFileKind::gcvsText;
};

// Parses one data line of a file of that kind. Returns nothing for a line
// that is no entry (a header, a rule, an empty line); throws DataError with
// "line N: FIELD ..." for a line that does not fit.
std::optional<CatalogueVariable> parseVariableLine(VariableFileKind kind, std::string_view line,
                                                   int lineNumber);

// Every variable of the files within radiusDeg of a J2000 point (for telling
// the field's variables from its other stars); files that cannot be read are
// passed over with a warning.
std::vector<CatalogueVariable> variablesInCone(const std::vector<std::filesystem::path>& files,
                                               double raDeg, double decDeg, double radiusDeg,
                                               const std::function<void(const std::string&)>& warn);

// The folder where a user keeps catalogues: $XDG_DATA_HOME/lyran when
// XDG_DATA_HOME is an absolute path, else ~/.local/share/lyran; empty without
// either.
std::filesystem::path userDataFolder();
// The same as a message names it, ending in '/': "~/.local/share/lyran/" for
// the default.
std::string userDataFolderText();

// The catalogue files found where a user keeps them: gcvs5.txt, gcvs_cat.dat
// and vsx.dat (any letter case) in $XDG_DATA_HOME/lyran (default
// ~/.local/share/lyran) and then in /usr/share/lyran/catalogues.
std::vector<std::filesystem::path> defaultVariableFiles();
// The same, in given folders (for tests).
std::vector<std::filesystem::path> variableFilesIn(const std::vector<std::filesystem::path>& dirs);

}  // namespace makechart
