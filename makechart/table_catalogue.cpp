#include "table_catalogue.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "angles.h"
#include "geodesic_grid.h"

namespace makechart {

namespace {

struct Collector {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> current;
};

void onField(void* data, std::size_t length, void* context) {
    auto* c = static_cast<Collector*>(context);
    c->current.emplace_back(data == nullptr ? "" : std::string(static_cast<char*>(data), length));
}

void onRecord(int, void* context) {
    auto* c = static_cast<Collector*>(context);
    c->records.push_back(std::move(c->current));
    c->current.clear();
}

// Only the space counts as padding: in a TSV the tab is the delimiter.
int isPadding(unsigned char c) {
    return c == ' ' ? 1 : 0;
}

std::string normalised(std::string_view header) {
    std::string out;
    for (char c : header) {
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
        }
    }
    return out;
}

// Header names in order of preference, normalised (lower case, letters and
// digits only), as catalogue services and photometry exports write them.
const std::vector<std::string> kRaNames = {"ra",    "raj2000",    "raicrs",
                                           "radeg", "ra2000",     "rajdeg",
                                           "alpha", "alphaj2000", "rightascension"};
const std::vector<std::string> kDecNames = {"dec",     "de",      "dej2000",    "decj2000",
                                            "deicrs",  "decicrs", "decdeg",     "dedeg",
                                            "dec2000", "delta",   "deltaj2000", "declination"};
const std::vector<std::string> kMagNames = {"v",    "vmag",           "magv", "vmagnitude",
                                            "mag",  "vtmag",          "vt",   "magnitude",
                                            "gmag", "phot_g_mean_mag"};
const std::vector<std::string> kIdNames = {"id",     "name", "identifier", "designation", "auid",
                                           "mainid", "star", "label",      "sourceid",    "source"};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < 4; ++i) {
        out += (i == 0 ? "" : ", ") + names[i];
    }
    return out;
}

// The 0-based column for a user's choice or the usual names; -1 for none.
int findColumn(const std::vector<std::string>& header, const std::string& chosen,
               const std::vector<std::string>& usual, const std::filesystem::path& path,
               const std::string& what) {
    if (!chosen.empty()) {
        int number = 0;
        const auto r = std::from_chars(chosen.data(), chosen.data() + chosen.size(), number);
        if (r.ec == std::errc() && r.ptr == chosen.data() + chosen.size()) {
            if (number < 1 || number > static_cast<int>(header.size())) {
                throw DataError(path.string() + ": no column " + chosen + " (the table has " +
                                std::to_string(header.size()) + ")");
            }
            return number - 1;
        }
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (normalised(header[i]) == normalised(chosen)) {
                return static_cast<int>(i);
            }
        }
        throw DataError(path.string() + ": no " + what + " column named \"" + chosen + "\"");
    }
    for (const std::string& name : usual) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (normalised(header[i]) == name) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

bool isBlank(const std::vector<std::string>& record) {
    return std::all_of(record.begin(), record.end(), [](const std::string& f) {
        return f.find_first_not_of(" \t\r") == std::string::npos;
    });
}

bool isRule(const std::vector<std::string>& record) {
    return !record.empty() && std::all_of(record.begin(), record.end(), [](const std::string& f) {
        return !f.empty() && f.find_first_not_of("- ") == std::string::npos;
    });
}

}  // namespace

std::vector<std::vector<std::string>> splitRecords(const std::string& text, char delimiter,
                                                   const std::vector<int>& lineNumbers) {
    csv_parser parser{};
    // Strict quoting: a stray quote or an unterminated quoted field is an error,
    // not a field that runs on.
    if (csv_init(&parser, CSV_APPEND_NULL | CSV_STRICT | CSV_STRICT_FINI) != 0) {
        throw DataError("out of memory for the table");
    }
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser, isPadding);
    Collector collector;
    const std::size_t used =
        csv_parse(&parser, text.data(), text.size(), onField, onRecord, &collector);
    const bool parsed = used == text.size();
    const bool finished = parsed && csv_fini(&parser, onField, onRecord, &collector) == 0;
    const std::string why = csv_strerror(csv_error(&parser));
    csv_free(&parser);
    if (!finished) {
        // The line where the quoting went wrong: where parsing stopped, or the
        // last line for a quote still open at the end.
        const std::size_t at = parsed ? text.size() - 1 : used;
        const auto line = static_cast<std::size_t>(std::count(
            text.begin(), text.begin() + static_cast<long>(std::min(at, text.size())), '\n'));
        const int shown =
            line < lineNumbers.size() ? lineNumbers[line] : static_cast<int>(line + 1);
        throw DataError("cannot split the table at line " + std::to_string(shown) + " (" + why +
                        ": check the quotes)");
    }
    return collector.records;
}

TableCatalogue::TableCatalogue(const std::filesystem::path& path, const TableColumns& chosen)
    : path_(path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!in || !std::filesystem::is_regular_file(path, ec)) {
        throw DataError(path.string() + ": cannot be opened");
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comment lines (VizieR and many exporters start them with #) go first.
    std::string kept;
    std::vector<int> lineOf;  // file line of each kept line
    {
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            if (!line.empty() && line[0] == '#') {
                continue;
            }
            kept += line + "\n";
            lineOf.push_back(number);
        }
    }
    const std::size_t firstEnd = kept.find('\n');
    const std::string firstLine = kept.substr(0, firstEnd);
    const char delimiter = std::count(firstLine.begin(), firstLine.end(), '\t') >
                                   std::count(firstLine.begin(), firstLine.end(), ',')
                               ? '\t'
                               : (std::count(firstLine.begin(), firstLine.end(), ';') >
                                          std::count(firstLine.begin(), firstLine.end(), ',')
                                      ? ';'
                                      : ',');
    std::vector<std::vector<std::string>> records;
    try {
        records = splitRecords(kept, delimiter, lineOf);
    } catch (const DataError& e) {
        throw DataError(path.string() + ": " + e.what());
    }
    records.erase(std::remove_if(records.begin(), records.end(), isBlank), records.end());
    if (records.empty()) {
        throw DataError(path.string() + ": empty table (a header line is needed)");
    }
    const std::vector<std::string> header = records.front();
    const int raColumn = findColumn(header, chosen.ra, kRaNames, path, "RA");
    const int decColumn = findColumn(header, chosen.dec, kDecNames, path, "Dec");
    const int magColumn = findColumn(header, chosen.magnitude, kMagNames, path, "magnitude");
    const int idColumn = findColumn(header, chosen.identifier, kIdNames, path, "identifier");
    if (raColumn < 0) {
        throw DataError(path.string() + ": no RA column (looked for " + joined(kRaNames) +
                        "...; name it with --ra-column)");
    }
    if (decColumn < 0) {
        throw DataError(path.string() + ": no Dec column (looked for " + joined(kDecNames) +
                        "...; name it with --dec-column)");
    }
    // A rule of dashes under the header (with a units line above it) starts the data.
    std::size_t first = 1;
    for (std::size_t i = 1; i < records.size() && i <= 3; ++i) {
        if (isRule(records[i])) {
            first = i + 1;
        }
    }
    for (std::size_t i = first; i < records.size(); ++i) {
        const std::vector<std::string>& r = records[i];
        const std::string where = path.string() + " row " + std::to_string(i + 1);
        auto cell = [&](int column) -> std::string {
            if (column < 0 || column >= static_cast<int>(r.size())) {
                return std::string();
            }
            return r[static_cast<std::size_t>(column)];
        };
        CatalogueStar star;
        star.source = StarSource::table;
        const std::optional<double> ra = parseRightAscension(cell(raColumn));
        const std::optional<double> dec = parseDeclination(cell(decColumn));
        if (!ra) {
            throw DataError(where + ": RA \"" + cell(raColumn) + "\" is not an angle");
        }
        if (!dec) {
            throw DataError(where + ": Dec \"" + cell(decColumn) + "\" is not an angle");
        }
        star.raDeg = *ra;
        star.decDeg = *dec;
        const std::string mag = cell(magColumn);
        const std::size_t start = mag.find_first_not_of(' ');
        if (start != std::string::npos) {
            double value = 0.0;
            const char* b = mag.data() + start;
            const char* e = mag.data() + mag.find_last_not_of(" \r") + 1;
            const auto res = std::from_chars(b, e, value);
            if (res.ec == std::errc() && res.ptr == e && std::isfinite(value) && value > -30.0 &&
                value < 40.0) {
                star.hasMagnitude = true;
                star.magnitude = value;
            } else if (std::string(b, e) != "-" && std::string(b, e) != "nan" &&
                       std::string(b, e) != "NaN") {
                throw DataError(where + ": magnitude \"" + mag + "\" is not a number");
            }
        }
        star.identifier = cell(idColumn);
        stars_.push_back(std::move(star));
    }
    if (stars_.empty()) {
        throw DataError(path.string() + ": no star rows under the header");
    }
}

std::vector<CatalogueStar> TableCatalogue::starsInCone(double raDeg, double decDeg,
                                                       double radiusDeg, double faintestMag) {
    const Vec3 target = unitVector(raDeg, decDeg);
    const double cosRadius = std::cos(radiusDeg * M_PI / 180.0);
    std::vector<CatalogueStar> out;
    for (const CatalogueStar& s : stars_) {
        if (s.hasMagnitude && s.magnitude > faintestMag) {
            continue;
        }
        if (dot(unitVector(s.raDeg, s.decDeg), target) >= cosRadius) {
            out.push_back(s);
        }
    }
    return out;
}

double TableCatalogue::faintestMagnitude() const {
    double faintest = -100.0;
    for (const CatalogueStar& s : stars_) {
        if (s.hasMagnitude) {
            faintest = std::max(faintest, s.magnitude);
        }
    }
    return faintest;
}

std::string TableCatalogue::description() const {
    return "table " + path_.filename().string() + ", " + std::to_string(stars_.size()) + " stars";
}

}  // namespace makechart
