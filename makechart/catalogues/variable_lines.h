#pragma once

// The line layouts of the user's variable catalogues: gcvs5.txt's fields
// between bars, and the fixed columns of gcvs_cat.dat and vsx.dat. The
// parsing itself is declared with the catalogues (parseVariableLine,
// recogniseVariableFile); these are the pieces their file readers share.

#include <cstddef>
#include <string_view>

#include "makechart/catalogues/input_file.h"
#include "makechart/catalogues/variable_catalogue.h"

namespace makechart {

// The longest line of any catalogue layout held; a longer one is no entry.
constexpr std::size_t kLongestVariableLine = LineReader::kLongestLine;

// A field's text without the spaces and tabs round it (and a line's CR).
std::string_view trimVariableText(std::string_view s);

// The name field of a line alone, for a quick look-up.
std::string_view variableNameField(VariableFileKind kind, std::string_view line);

}  // namespace makechart
