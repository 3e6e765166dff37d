#include "makechart/sequence/sequence_table.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "base/output_file.h"
#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

namespace {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string twoDecimals(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

std::string sequenceCsv(const std::vector<chart::PhotometryRow>& rows, const std::string& chartId) {
    std::string out = "chart_id,label,ra_j2000,dec_j2000,v,b_v,source,note\r\n";
    for (const chart::PhotometryRow& r : rows) {
        out += csvField(chartId) + ',' + csvField(r.label) + ',' + chart::formatRaHms(r.raDeg) +
               ',' + chart::formatDecDms(r.decDeg) + ',' + twoDecimals(r.v) + ',' +
               (r.bv ? twoDecimals(*r.bv) : std::string()) + ',' + csvField(r.source) + ',' +
               (r.microVariable ? std::string(chart::kMicroVariableNote) : std::string()) + "\r\n";
    }
    return out;
}

void writeSequenceCsv(const std::filesystem::path& path, const std::string& text, bool replace) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const std::string error = lyran::writeWholeFile(path, bytes, replace);
    if (!error.empty()) {
        throw DataError(error);
    }
}

}  // namespace makechart
