#include "makechart/catalogues/table_catalogue.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/input_file.h"
#include "makechart/field/angles.h"

namespace makechart {

namespace {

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
const std::vector<std::string> kMagNames = {
    "v", "vmag", "magv", "vmagnitude", "mag", "vtmag", "vt", "magnitude", "gmag", "photgmeanmag"};
// Proper motions in mas a year (the first along the parallel, as catalogue
// services give it) and the epoch of the positions, as Gaia exports name them.
const std::vector<std::string> kPmRaNames = {"pmra", "pmrastar", "pmracosdec", "pmrajdeg"};
const std::vector<std::string> kPmDecNames = {"pmdec", "pmde", "pmdej2000", "pmdecj2000"};
const std::vector<std::string> kEpochNames = {"refepoch", "epoch", "epochra"};
// The colour: a B-V column, or B beside a V magnitude column (as APASS
// exports give them).
const std::vector<std::string> kColourNames = {"bv", "bmv", "bminusv", "colourbv", "colorbv"};
const std::vector<std::string> kBNames = {"b", "bmag", "magb", "bjmag"};
const std::vector<std::string> kVNames = {"v", "vmag", "magv", "vmagnitude", "vjmag"};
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

}  // namespace

namespace {

// RA, Dec, magnitude, identifier, motions, epoch, B-V, B.
constexpr std::size_t kCells = 9;

// A cell as a number, or nothing when it is empty or not one.
std::optional<double> cellNumber(const std::string& cell) {
    const std::size_t start = cell.find_first_not_of(' ');
    if (start == std::string::npos) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* b = cell.data() + start;
    const char* e = cell.data() + cell.find_last_not_of(" \r") + 1;
    const auto res = std::from_chars(b, e, value);
    if (res.ec != std::errc() || res.ptr != e || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A row with proper motions and an epoch other than 2000: its position is
// moved to epoch 2000.0 along the motion (the tangent-plane step is far
// below a chart's precision over a few decades).
void toEpoch2000(CatalogueStar& star, const std::array<std::string, kCells>& cell) {
    const std::optional<double> pmRa = cellNumber(cell[4]);
    const std::optional<double> pmDec = cellNumber(cell[5]);
    if (!pmRa || !pmDec || std::fabs(*pmRa) > 20000.0 || std::fabs(*pmDec) > 20000.0) {
        return;  // none, or more than any star moves
    }
    star.pmRaMas = *pmRa;
    star.pmDecMas = *pmDec;
    const std::optional<double> epoch = cellNumber(cell[6]);
    if (!epoch || !(*epoch > 1800.0 && *epoch < 2200.0) || *epoch == 2000.0) {
        return;
    }
    const double years = 2000.0 - *epoch;
    const double masToDeg = 1.0 / 3.6e6;
    const double cosDec = std::cos(star.decDeg * M_PI / 180.0);
    const double dec = star.decDeg + star.pmDecMas * years * masToDeg;
    if (cosDec > 1e-6 && dec > -90.0 && dec < 90.0) {
        star.raDeg =
            std::fmod(star.raDeg + star.pmRaMas * years * masToDeg / cosDec + 360.0, 360.0);
        star.decDeg = dec;
    }
}

// One row's star from its cells; the text of a refusal otherwise.
std::string rowStar(const std::array<std::string, kCells>& cell, const std::string& where,
                    bool magnitudeIsV, CatalogueStar& star) {
    star = CatalogueStar{};
    star.source = StarSource::table;
    const std::optional<double> ra = parseRightAscension(cell[0]);
    const std::optional<double> dec = parseDeclination(cell[1]);
    if (!ra) {
        return where + ": RA \"" + cell[0] + "\" is not an angle";
    }
    if (!dec) {
        return where + ": Dec \"" + cell[1] + "\" is not an angle";
    }
    star.raDeg = *ra;
    star.decDeg = *dec;
    const std::string& mag = cell[2];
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
            return where + ": magnitude \"" + mag + "\" is not a number";
        }
    }
    star.identifier = cell[3];
    // B-V where the table gives it, or B beside V; a value no star has is none.
    std::optional<double> colour = cellNumber(cell[7]);
    if (!colour && magnitudeIsV && star.hasMagnitude) {
        if (const std::optional<double> b = cellNumber(cell[8])) {
            colour = *b - star.magnitude;
        }
    }
    if (colour && *colour > -1.0 && *colour < 5.0) {
        star.colourBV = *colour;
    }
    toEpoch2000(star, cell);
    return std::string();
}

// What the parser's callbacks gather: the header, then each row's four cells.
// A callback cannot throw through the C library, so a refusal is kept and the
// rest of the table ignored until the parser returns.
struct RowReader {
    std::filesystem::path path;
    TableColumns chosen;
    const std::function<void(CatalogueStar&)>* each = nullptr;

    std::string failure;
    int line = 1;          // the file's line being parsed, for messages
    long long record = 0;  // records so far, blank ones not counted
    std::vector<std::string> header;
    std::array<int, kCells> columns{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool magnitudeIsV = false;  // the magnitude column is a V one
    // The current record.
    std::size_t field = 0;
    std::array<std::string, kCells> cells;
    bool blank = true;
    bool rule = true;
    // Records 1 to 3 wait until it is known whether a rule of dashes among them
    // starts the data.
    std::vector<std::array<std::string, kCells>> waiting;
    long long lastRule = 0;

    void onField(const char* data, std::size_t length) {
        if (!failure.empty()) {
            return;
        }
        const std::string_view text(data == nullptr ? "" : data, data == nullptr ? 0 : length);
        // A field the parser finished within one piece of the file is
        // checked here; one still open at a piece's end, by its length so far.
        if (length > TableCatalogue::kLongestField) {
            failure = path.string() + ": line " + std::to_string(line) + ": field " +
                      std::to_string(field + 1) + " is " + std::to_string(length) +
                      " bytes long (\"" + std::string(text.substr(0, 24)) + "...\"), longer than " +
                      std::to_string(TableCatalogue::kLongestField);
            return;
        }
        blank = blank && text.find_first_not_of(" \t\r") == std::string_view::npos;
        rule = rule && !text.empty() && text.find_first_not_of("- ") == std::string_view::npos;
        if (record == 0) {
            if (header.size() >= TableCatalogue::kMostColumns) {
                failure = path.string() + ": more than " +
                          std::to_string(TableCatalogue::kMostColumns) + " columns";
                return;
            }
            header.emplace_back(text.substr(0, 256));
        } else {
            for (std::size_t k = 0; k < kCells; ++k) {
                if (columns[k] >= 0 && static_cast<std::size_t>(columns[k]) == field) {
                    cells[k] = std::string(text);
                }
            }
        }
        ++field;
    }

    void onRecord() {
        if (!failure.empty()) {
            return;
        }
        const bool wasBlank = blank;
        const bool wasRule = rule && field > 0;
        field = 0;
        blank = true;
        rule = true;
        std::array<std::string, kCells> row = std::move(cells);
        cells = {};
        if (wasBlank) {
            if (record == 0) {
                header.clear();
            }
            return;
        }
        if (record == 0) {
            record = 1;
            try {
                columns[0] = findColumn(header, chosen.ra, kRaNames, path, "RA");
                columns[1] = findColumn(header, chosen.dec, kDecNames, path, "Dec");
                columns[2] = findColumn(header, chosen.magnitude, kMagNames, path, "magnitude");
                columns[3] = findColumn(header, chosen.identifier, kIdNames, path, "identifier");
                columns[4] = findColumn(header, "", kPmRaNames, path, "");
                columns[5] = findColumn(header, "", kPmDecNames, path, "");
                columns[6] = findColumn(header, "", kEpochNames, path, "");
                columns[7] = findColumn(header, "", kColourNames, path, "");
                columns[8] = findColumn(header, "", kBNames, path, "");
                magnitudeIsV =
                    columns[2] >= 0 &&
                    std::find(kVNames.begin(), kVNames.end(),
                              normalised(header[static_cast<std::size_t>(columns[2])])) !=
                        kVNames.end();
            } catch (const DataError& e) {
                failure = e.what();
                return;
            }
            if (columns[0] < 0) {
                failure = path.string() + ": no RA column (looked for " + joined(kRaNames) +
                          "...; name it with --ra-column)";
            } else if (columns[1] < 0) {
                failure = path.string() + ": no Dec column (looked for " + joined(kDecNames) +
                          "...; name it with --dec-column)";
            }
            header.clear();
            header.shrink_to_fit();
            return;
        }
        const long long index = record++;
        if (index <= 3) {
            if (wasRule) {
                lastRule = index;
            }
            waiting.push_back(std::move(row));
            if (index == 3) {
                flush();
            }
            return;
        }
        use(row, index);
    }

    // The waiting records after the last rule among them are rows.
    void flush() {
        for (std::size_t i = 0; i < waiting.size() && failure.empty(); ++i) {
            const auto index = static_cast<long long>(i) + 1;
            if (index > lastRule) {
                use(waiting[i], index);
            }
        }
        waiting.clear();
    }

    void use(const std::array<std::string, kCells>& row, long long index) {
        CatalogueStar star;
        failure =
            rowStar(row, path.string() + " row " + std::to_string(index + 1), magnitudeIsV, star);
        if (failure.empty()) {
            (*each)(star);
        }
    }
};

void fieldCallback(void* data, std::size_t length, void* context) {
    static_cast<RowReader*>(context)->onField(static_cast<const char*>(data), length);
}

void recordCallback(int, void* context) {
    static_cast<RowReader*>(context)->onRecord();
}

// The field separator, from the first line that is not a comment: tab,
// semicolon or comma, whichever it holds most of (comma on a tie).
char findDelimiter(const InputFile& file) {
    long long tabs = 0;
    long long commas = 0;
    long long semicolons = 0;
    bool lineStart = true;
    bool comment = false;
    std::vector<char> block(1 << 16);
    for (std::uint64_t at = 0;;) {
        const std::size_t got = file.readAt(block.data(), block.size(), at);
        for (std::size_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (lineStart) {
                comment = c == '#';
            }
            lineStart = c == '\n';
            if (comment) {
                continue;
            }
            if (c == '\n') {
                return tabs > commas ? '\t' : (semicolons > commas ? ';' : ',');
            }
            tabs += c == '\t' ? 1 : 0;
            commas += c == ',' ? 1 : 0;
            semicolons += c == ';' ? 1 : 0;
        }
        if (got < block.size()) {
            return tabs > commas ? '\t' : (semicolons > commas ? ';' : ',');
        }
        at += got;
    }
}

}  // namespace

void TableCatalogue::readRows(const std::function<void(CatalogueStar&)>& each) const {
    InputFile in(path_);
    const char delimiter = findDelimiter(in);

    csv_parser parser{};
    // Strict quoting: a stray quote or an unterminated quoted field is an error,
    // not a field that runs on.
    if (csv_init(&parser, CSV_APPEND_NULL | CSV_STRICT | CSV_STRICT_FINI) != 0) {
        throw DataError("out of memory for the table");
    }
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser, isPadding);
    struct Free {
        csv_parser* p;
        ~Free() { csv_free(p); }
    } freeParser{&parser};

    RowReader reader;
    reader.path = path_;
    reader.chosen = columns_;
    reader.each = &each;
    auto splitFailure = [&](int line) {
        return path_.string() + ": cannot split the table at line " + std::to_string(line) + " (" +
               csv_strerror(csv_error(&parser)) + ": check the quotes)";
    };
    // The file goes to the parser a line piece at a time, comment lines (#)
    // left out and every line ended, so that a refusal knows its line.
    std::vector<char> block(1 << 16);
    int line = 1;
    int lastFed = 0;
    bool lineStart = true;
    bool comment = false;
    bool lineOpen = false;  // a piece of the current line has gone to the parser
    auto feed = [&](const char* data, std::size_t size) {
        reader.line = line;
        if (csv_parse(&parser, data, size, fieldCallback, recordCallback, &reader) != size) {
            throw DataError(splitFailure(line));
        }
        lastFed = line;
        if (!reader.failure.empty()) {
            throw DataError(reader.failure);
        }
        if (parser.entry_pos > kLongestField) {
            throw DataError(path_.string() + ": line " + std::to_string(line) +
                            " has a field longer than " + std::to_string(kLongestField) + " bytes");
        }
    };
    while (true) {
        const std::size_t got = in.read(block.data(), block.size());
        if (got == 0) {
            break;
        }
        std::size_t start = 0;
        while (start < got) {
            if (lineStart) {
                comment = block[start] == '#';
                lineStart = false;
            }
            const void* found = std::memchr(block.data() + start, '\n', got - start);
            const std::size_t end =
                found == nullptr
                    ? got
                    : static_cast<std::size_t>(static_cast<const char*>(found) - block.data()) + 1;
            if (!comment) {
                feed(block.data() + start, end - start);
                lineOpen = found == nullptr;
            }
            if (found != nullptr) {
                ++line;
                lineStart = true;
            }
            start = end;
        }
    }
    if (lineOpen) {
        feed("\n", 1);
    }
    if (csv_fini(&parser, fieldCallback, recordCallback, &reader) != 0) {
        throw DataError(splitFailure(std::max(lastFed, 1)));
    }
    if (reader.failure.empty()) {
        reader.flush();
    }
    if (!reader.failure.empty()) {
        throw DataError(reader.failure);
    }
    if (reader.record == 0) {
        throw DataError(path_.string() + ": empty table (a header line is needed)");
    }
}

TableCatalogue::TableCatalogue(const std::filesystem::path& path, const TableColumns& chosen)
    : path_(path), columns_(chosen) {
    readRows([&](CatalogueStar& star) {
        ++rows_;
        if (star.hasMagnitude) {
            faintest_ = std::max(faintest_, star.magnitude);
        }
    });
    if (rows_ == 0) {
        throw DataError(path.string() + ": no star rows under the header");
    }
}

std::vector<CatalogueStar> TableCatalogue::stars() const {
    std::vector<CatalogueStar> out;
    readRows([&](CatalogueStar& s) { out.push_back(std::move(s)); });
    return out;
}

void TableCatalogue::readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                              StarSink& sink) {
    const Vec3 target = unitVector(raDeg, decDeg);
    const double cosRadius = std::cos(radiusDeg * M_PI / 180.0);
    readRows([&](CatalogueStar& s) {
        if (s.hasMagnitude && s.magnitude > faintestMag) {
            return;
        }
        if (dot(unitVector(s.raDeg, s.decDeg), target) >= cosRadius) {
            sink.take(s);
        }
    });
}

double TableCatalogue::faintestMagnitude() const {
    return faintest_;
}

std::string TableCatalogue::description() const {
    return "table " + path_.filename().string() + ", " + std::to_string(rows_) + " stars";
}

}  // namespace makechart
