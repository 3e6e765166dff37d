// The comparison sequence as a table: the photometry lines a chart carries
// after its star list (chart/photometry_table.h) and the same rows as a CSV
// file (--sequence-out) for spreadsheets and report tools.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "chart/photometry_table.h"

namespace makechart {

// The CSV text: a header line, then one line per row, the chart's ID first
// on each so rows from several charts can share a sheet:
//   chart_id,label,ra_j2000,dec_j2000,v,b_v,source,note
// Fields holding a comma, a quote or a line end are quoted, quotes doubled;
// CR LF line ends.
std::string sequenceCsv(const std::vector<chart::PhotometryRow>& rows, const std::string& chartId);

// Writes the CSV file whole (through a temporary file and a rename); an
// existing file is replaced only with replace. Throws DataError naming the
// file on failure.
void writeSequenceCsv(const std::filesystem::path& path, const std::string& text, bool replace);

}  // namespace makechart
