#include "makechart/catalogues/variable_catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/input_file.h"
#include "makechart/catalogues/range_text.h"
#include "makechart/catalogues/variable_index.h"
#include "makechart/catalogues/variable_table.h"

namespace makechart {

namespace {

// The longest line of any catalogue layout held; a longer one is no entry.
constexpr std::size_t kLongestLine = LineReader::kLongestLine;

// A field that does not fit its layout: what it is and why.
struct FieldError {
    std::string field;
    std::string why;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Bytes first to last (1-based, inclusive) of a fixed-column line; the part
// past the line's end reads as empty.
std::string_view bytes(std::string_view line, std::size_t first, std::size_t last) {
    if (first > line.size()) {
        return {};
    }
    return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// Runs of spaces as one space, without spaces at the ends.
std::string squeezed(std::string_view s) {
    std::string out;
    for (char c : trim(s)) {
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) {
            out += c;
        }
    }
    return out;
}

std::string withoutSpaces(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\t') {
            out += c;
        }
    }
    return out;
}

// The first number in a field that may carry flags around it ("<21.0",
// "(0.50)", "15.2:"); nothing when it holds none.
std::optional<double> firstNumber(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool sign = (text[i] == '-' || text[i] == '+') && i + 1 < text.size() &&
                          (isDigit(text[i + 1]) || text[i + 1] == '.');
        if (isDigit(text[i]) || sign ||
            (text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            std::size_t start = i + (text[i] == '+' ? 1 : 0);
            double value = 0.0;
            const auto r = std::from_chars(text.data() + start, text.data() + text.size(), value);
            if (r.ec == std::errc()) {
                return value;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A magnitude field: empty, or a number with the catalogue's flags.
std::optional<double> magnitudeField(std::string_view text, const std::string& field) {
    const std::string_view t = trim(text);
    if (t.empty()) {
        return std::nullopt;
    }
    const std::optional<double> value = firstNumber(t);
    if (!value || *value < -30.0 || *value > 40.0) {
        throw FieldError{field, "is not a magnitude: \"" + std::string(t) + "\""};
    }
    return value;
}

// A J2000 position written hhmmss.ss+ddmmss.s (spaces allowed between).
void sexagesimalPosition(std::string_view text, const std::string& field, CatalogueVariable& v) {
    const std::string t = withoutSpaces(text);
    if (t.empty()) {
        return;
    }
    const std::size_t sign = t.find_first_of("+-");
    auto bad = [&]() {
        return FieldError{field, "is not a position hhmmss.s+ddmmss: \"" + t + "\""};
    };
    if (sign == std::string::npos || sign < 6 || t.size() < sign + 7) {
        throw bad();
    }
    auto twoDigits = [&](std::size_t at) {
        if (!isDigit(t[at]) || !isDigit(t[at + 1])) {
            throw bad();
        }
        return (t[at] - '0') * 10 + (t[at + 1] - '0');
    };
    auto seconds = [&](std::size_t from, std::size_t to) {
        double s = 0.0;
        const auto r = std::from_chars(t.data() + from, t.data() + to, s);
        if (r.ec != std::errc() || r.ptr != t.data() + to || !(s >= 0.0 && s < 60.0)) {
            throw bad();
        }
        return s;
    };
    const int h = twoDigits(0);
    const int m = twoDigits(2);
    const double s = seconds(4, sign);
    const int d = twoDigits(sign + 1);
    const int dm = twoDigits(sign + 3);
    // Seconds of declination, with a flag (":") after them left off.
    std::size_t end = t.size();
    while (end > sign + 5 && !isDigit(t[end - 1])) {
        --end;
    }
    const double ds = end > sign + 5 ? seconds(sign + 5, end) : 0.0;
    if (h > 23 || m > 59 || d > 90 || dm > 59) {
        throw bad();
    }
    v.hasPosition = true;
    v.raDeg = (h + m / 60.0 + s / 3600.0) * 15.0;
    v.decDeg = (t[sign] == '-' ? -1.0 : 1.0) * (d + dm / 60.0 + ds / 3600.0);
    if (v.decDeg > 90.0 || v.decDeg < -90.0) {
        throw bad();
    }
}

// The range text and values from the catalogue's maximum, minimum and bands.
void setRange(CatalogueVariable& v, std::string_view maxText, std::string_view minText,
              std::string_view maxBand, std::string_view minBand, const std::string& maxField,
              const std::string& minField) {
    v.maximum = magnitudeField(maxText, maxField);
    // Written as observers write them: "3." is "3.0".
    const std::string max = observerMagnitude(withoutSpaces(maxText));
    std::string min = observerMagnitude(withoutSpaces(minText));
    const std::string band = withoutSpaces(maxBand);
    std::string otherBand = withoutSpaces(minBand);
    const bool amplitude = min.find('(') != std::string::npos;
    const std::optional<double> minValue = magnitudeField(minText, minField);
    if (amplitude) {
        if (min.find(')') == std::string::npos) {
            min += ')';
        }
        if (v.maximum && minValue) {
            v.minimum = *v.maximum + *minValue;
        }
    } else {
        v.minimum = minValue;
    }
    // A minimum in another band than the maximum carries its own letters.
    while (!min.empty() && std::isalpha(static_cast<unsigned char>(min.back())) != 0) {
        otherBand.insert(otherBand.begin(), min.back());
        min.pop_back();
    }
    if (max.empty()) {
        v.range.clear();
        return;
    }
    if (min.empty()) {
        v.range = max + band;
    } else if (!otherBand.empty() && otherBand != band) {
        v.range = max + band + (amplitude ? "" : "-") + min + otherBand;
    } else {
        v.range = max + (amplitude ? "" : "-") + min + band;
    }
}

std::optional<double> periodField(std::string_view text, const std::string& field) {
    const std::string_view t = trim(text);
    if (t.empty()) {
        return std::nullopt;
    }
    const std::optional<double> p = firstNumber(t);
    if (!p || *p < 0.0) {
        throw FieldError{field, "is not a period in days: \"" + std::string(t) + "\""};
    }
    return p;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// "|"-separated fields of a line of gcvs5.txt.
std::vector<std::string_view> splitBars(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

std::optional<CatalogueVariable> parseGcvsText(std::string_view line) {
    if (line.find('|') == std::string_view::npos) {
        return std::nullopt;
    }
    const std::vector<std::string_view> f = splitBars(line);
    if (f.size() < 8) {
        throw FieldError{"field " + std::to_string(f.size() + 1), "missing (8 fields or more)"};
    }
    // The number: constellation and star number, a component letter after.
    const std::string_view number = trim(f[0]);
    if (number.size() < 6 || !allDigits(number.substr(0, 6))) {
        throw FieldError{"field 1 (number)", "is not a catalogue number"};
    }
    CatalogueVariable v;
    // The designation; a remark flag ("*") may follow it.
    std::string_view name = trim(f[1]);
    while (!name.empty() && name.back() == '*') {
        name.remove_suffix(1);
    }
    v.name = squeezed(name);
    if (v.name.empty()) {
        throw FieldError{"field 2 (designation)", "is empty"};
    }
    sexagesimalPosition(f[2], "field 3 (position)", v);
    v.type = squeezed(f[3]);
    setRange(v, f[4], f[5], f[7], "", "field 5 (maximum)", "field 6 (minimum)");
    if (f.size() > 10) {
        v.periodDays = periodField(f[10], "field 11 (period)").value_or(0.0);
    }
    return v;
}

// A gcvs_cat.dat line ends after its maximum at the earliest (bytes 50-55).
constexpr std::size_t kShortestGcvsColumns = 55;

std::optional<CatalogueVariable> parseGcvsColumns(std::string_view line) {
    if (trim(line).empty()) {
        return std::nullopt;
    }
    if (line.size() < kShortestGcvsColumns) {
        throw FieldError{"bytes 50-55 (maximum)", "missing: the line is cut at " +
                                                      std::to_string(line.size()) + " bytes (\"" +
                                                      std::string(trim(line)) + "\")"};
    }
    if (!allDigits(bytes(line, 1, 6))) {
        throw FieldError{"bytes 1-6 (number)", "is not a catalogue number"};
    }
    CatalogueVariable v;
    v.name = squeezed(bytes(line, 9, 18));
    if (v.name.empty()) {
        throw FieldError{"bytes 9-18 (designation)", "is empty"};
    }
    sexagesimalPosition(bytes(line, 21, 35), "bytes 21-35 (position)", v);
    v.type = squeezed(bytes(line, 38, 47));
    setRange(v, bytes(line, 49, 56), bytes(line, 58, 69), bytes(line, 83, 84), "",
             "bytes 50-55 (maximum)", "bytes 60-65 (minimum)");
    v.periodDays = periodField(bytes(line, 108, 123), "bytes 108-123 (period)").value_or(0.0);
    return v;
}

double degreesField(std::string_view text, double low, double high, const std::string& field) {
    const std::string_view t = trim(text);
    double value = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || value < low ||
        value > high) {
        throw FieldError{field, "is not an angle in degrees: \"" + std::string(t) + "\""};
    }
    return value;
}

std::optional<CatalogueVariable> parseVsxColumns(std::string_view line) {
    if (trim(line).empty()) {
        return std::nullopt;
    }
    if (!allDigits(trim(bytes(line, 1, 7)))) {
        throw FieldError{"bytes 1-7 (identifier)", "is not a number"};
    }
    CatalogueVariable v;
    v.name = squeezed(bytes(line, 9, 38));
    if (v.name.empty()) {
        throw FieldError{"bytes 9-38 (name)", "is empty"};
    }
    v.raDeg = degreesField(bytes(line, 42, 50), 0.0, 360.0, "bytes 42-50 (right ascension)");
    v.decDeg = degreesField(bytes(line, 52, 60), -90.0, 90.0, "bytes 52-60 (declination)");
    if (v.raDeg >= 360.0) {
        v.raDeg -= 360.0;
    }
    v.hasPosition = true;
    const std::string_view flag = trim(bytes(line, 40, 40));
    if (flag.size() == 1 && flag[0] >= '0' && flag[0] <= '3') {
        v.variability = static_cast<Variability>(flag[0] - '0');
    } else if (!flag.empty()) {
        throw FieldError{"byte 40 (variability flag)", "is not 0 to 3"};
    }
    v.type = squeezed(bytes(line, 62, 91));
    setRange(v, bytes(line, 94, 101), bytes(line, 109, 117), bytes(line, 102, 107),
             bytes(line, 118, 123), "bytes 95-100 (maximum)", "bytes 111-116 (minimum)");
    v.periodDays = periodField(bytes(line, 140, 155), "bytes 140-155 (period)").value_or(0.0);
    return v;
}

// The name field alone, for a quick look-up.
std::string_view nameField(VariableFileKind kind, std::string_view line) {
    switch (kind) {
        case VariableFileKind::gcvsText: {
            const std::size_t a = line.find('|');
            if (a == std::string_view::npos) {
                return {};
            }
            const std::size_t b = line.find('|', a + 1);
            std::string_view name =
                trim(line.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
            while (!name.empty() && name.back() == '*') {
                name.remove_suffix(1);
            }
            return name;
        }
        case VariableFileKind::gcvsColumns:
            return trim(bytes(line, 9, 18));
        case VariableFileKind::vsxColumns:
            return trim(bytes(line, 9, 38));
    }
    return {};
}

bool fits(VariableFileKind kind, std::string_view line) {
    try {
        return parseVariableLine(kind, line, 0).has_value();
    } catch (const DataError&) {
        return false;
    }
}

// Calls each(line) for every line of the file, held a bounded piece at a
// time; each returns false to stop. A line too long for any layout comes as
// tooLong, without its text.
template <typename Each>
void forEachLine(const std::filesystem::path& path, Each each) {
    LineReader reader(path, kLongestLine);
    TextLine line;
    while (reader.next(line)) {
        if (!each(line)) {
            return;
        }
    }
}

}  // namespace

std::optional<CatalogueVariable> parseVariableLine(VariableFileKind kind, std::string_view line,
                                                   int lineNumber) {
    try {
        switch (kind) {
            case VariableFileKind::gcvsText:
                return parseGcvsText(line);
            case VariableFileKind::gcvsColumns:
                return parseGcvsColumns(line);
            case VariableFileKind::vsxColumns:
                return parseVsxColumns(line);
        }
    } catch (const FieldError& e) {
        throw DataError("line " + std::to_string(lineNumber) + ": " + e.field + " " + e.why);
    }
    return std::nullopt;
}

std::optional<VariableFileKind> recogniseVariableFile(const std::vector<std::string>& lines) {
    constexpr VariableFileKind kinds[] = {VariableFileKind::gcvsText, VariableFileKind::vsxColumns,
                                          VariableFileKind::gcvsColumns};
    int best = 0;
    std::optional<VariableFileKind> chosen;
    for (VariableFileKind kind : kinds) {
        int count = 0;
        for (const std::string& line : lines) {
            count += fits(kind, line) ? 1 : 0;
        }
        // At least half of the data lines fit the layout of its kind.
        if (count > best && 2 * count >= static_cast<int>(lines.size())) {
            best = count;
            chosen = kind;
        }
    }
    return chosen;
}

namespace {

// The lines at these offsets, in file order, each handed to each.
void readLinesAt(const std::filesystem::path& path, std::vector<std::uint32_t> offsets,
                 const std::function<bool(std::string_view, std::uint32_t)>& each) {
    std::sort(offsets.begin(), offsets.end());
    InputFile file(path);
    std::string line;
    for (const std::uint32_t offset : offsets) {
        // Catalogue lines are a few hundred bytes; a longer one is read on.
        line.clear();
        char piece[512];
        std::uint64_t at = offset;
        while (line.size() < kLongestLine) {
            const std::size_t got = file.readAt(piece, sizeof piece, at);
            const void* end = std::memchr(piece, '\n', got);
            const std::size_t take =
                end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - piece)
                               : got;
            line.append(piece, take);
            if (end != nullptr || got < sizeof piece) {
                break;
            }
            at += got;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!each(line, offset)) {
            return;
        }
    }
}

}  // namespace

VariableFile::VariableFile(const std::filesystem::path& path) : path_(path) {
    std::vector<std::string> sample;
    std::string tooLong;
    forEachLine(path, [&](const TextLine& line) {
        if (line.tooLong) {
            tooLong = tooLong.empty() ? tooLongLine(path, line, kLongestLine) : tooLong;
        } else if (!trim(line.text).empty()) {
            sample.emplace_back(line.text);
        }
        return sample.size() < 20;
    });
    const std::optional<VariableFileKind> kind = recogniseVariableFile(sample);
    if (!kind) {
        throw DataError(
            !tooLong.empty() && sample.empty()
                ? tooLong + ": not a variable star catalogue"
                : path.string() +
                      ": not a variable star catalogue (gcvs5.txt, gcvs_cat.dat or vsx.dat)");
    }
    kind_ = *kind;
}

void VariableFile::scan(const std::function<bool(const CatalogueVariable&)>& each,
                        const std::function<void(const std::string&)>& warn) const {
    scanLines([&](const CatalogueVariable* v, const TextLine&) { return v == nullptr || each(*v); },
              warn);
}

void VariableFile::scanLines(
    const std::function<bool(const CatalogueVariable*, const TextLine&)>& each,
    const std::function<void(const std::string&)>& warn) const {
    const std::string file = path_.filename().string();
    forEachLine(path_, [&](const TextLine& line) {
        if (line.tooLong) {
            warn(tooLongLine(path_, line, kLongestLine) + " (left out)");
            return true;
        }
        std::optional<CatalogueVariable> v;
        try {
            v = parseVariableLine(kind_, line.text, static_cast<int>(line.number));
        } catch (const DataError& e) {
            warn(path_.string() + ": " + e.what());
            return each(nullptr, line);
        }
        if (!v) {
            return true;
        }
        v->file = file;
        return each(&*v, line);
    });
}

std::optional<CatalogueVariable> VariableFile::find(
    std::string_view name, const std::function<void(const std::string&)>& warn,
    const std::function<void(std::string_view)>& names) const {
    return find(std::vector<std::string>{std::string(name)}, warn, names);
}

std::optional<CatalogueVariable> VariableFile::find(
    const std::vector<std::string>& names, const std::function<void(const std::string&)>& warn,
    const std::function<void(std::string_view)>& seen) const {
    std::vector<std::string> keys;
    for (const std::string& n : names) {
        keys.push_back(nameKey(n));
    }
    std::optional<CatalogueVariable> found;
    // The one entry the name is sought for: the index keeps duplicates of
    // entries under their own names, and the entry itself is sought.
    auto take = [&](std::string_view line, int number) {
        try {
            found = parseVariableLine(kind_, line, number);
        } catch (const DataError& e) {
            warn(path_.string() + ": " + e.what());
            return;
        }
        if (found && found->variability == Variability::duplicate) {
            found.reset();
        }
        if (found) {
            found->file = path_.filename().string();
        }
    };
    if (const std::shared_ptr<const VariableIndex> index = seen ? nullptr : indexOf(path_)) {
        std::vector<std::uint32_t> offsets;
        for (const std::string& key : keys) {
            const std::uint32_t hash = nameHash(key);
            auto at = std::lower_bound(
                index->names.begin(), index->names.end(), hash,
                [](const VariableIndex::Name& n, std::uint32_t h) { return n.key < h; });
            for (; at != index->names.end() && at->key == hash; ++at) {
                offsets.push_back(at->offset);
            }
        }
        readLinesAt(path_, offsets, [&](std::string_view line, std::uint32_t offset) {
            if (std::find(keys.begin(), keys.end(), catalogueNameKey(nameField(kind_, line))) !=
                keys.end()) {
                // Only the lines that do not fit need their numbers, for the
                // warning: the index keeps those.
                take(line, index->misfitLine(offset));
            }
            return !found;
        });
        return found;
    }
    forEachLine(path_, [&](const TextLine& line) {
        if (line.tooLong) {
            return true;
        }
        const std::string_view field = nameField(kind_, line.text);
        if (field.empty()) {
            return true;
        }
        if (seen) {
            seen(field);
        }
        if (std::find(keys.begin(), keys.end(), catalogueNameKey(field)) == keys.end()) {
            return true;
        }
        take(line.text, static_cast<int>(line.number));
        return !found;
    });
    return found;
}

std::vector<CatalogueVariable> variablesInCone(
    const std::vector<std::filesystem::path>& files, double raDeg, double decDeg, double radiusDeg,
    const std::function<void(const std::string&)>& warn) {
    constexpr double kRadian = M_PI / 180.0;
    const double cosRadius = std::cos(radiusDeg * kRadian);
    const double sinDec = std::sin(decDeg * kRadian);
    const double cosDec = std::cos(decDeg * kRadian);
    auto inCone = [&](double ra, double dec) {
        const double c = sinDec * std::sin(dec * kRadian) +
                         cosDec * std::cos(dec * kRadian) * std::cos((ra - raDeg) * kRadian);
        return c >= cosRadius;
    };
    // Stars found constant, and duplicates, are no variables of the field.
    auto isVariable = [](const CatalogueVariable& v) {
        return v.hasPosition &&
               (v.variability == Variability::variable || v.variability == Variability::suspected);
    };
    std::vector<CatalogueVariable> found;
    for (const std::filesystem::path& p : files) {
        try {
            const VariableFile file(p);
            if (const std::shared_ptr<const VariableIndex> index = indexOf(p)) {
                // The index's places are floats: the band and the cone are
                // widened by far more than their rounding, and each line read
                // is tested exactly.
                constexpr double kMarginDeg = 0.001;
                const auto low = static_cast<float>(decDeg - radiusDeg - kMarginDeg);
                const auto high = static_cast<float>(decDeg + radiusDeg + kMarginDeg);
                const double cosWider = std::cos(std::min(180.0, radiusDeg + kMarginDeg) * kRadian);
                std::vector<std::uint32_t> offsets;
                for (auto at = std::lower_bound(
                         index->places.begin(), index->places.end(), low,
                         [](const VariableIndex::Place&a, float d) { return a.decDeg < d; });
                     at != index->places.end() && at->decDeg <= high; ++at) {
                    const double c = sinDec * std::sin(at->decDeg * kRadian) +
                                     cosDec * std::cos(at->decDeg * kRadian) *
                                         std::cos((at->raDeg - raDeg) * kRadian);
                    if (c >= cosWider) {
                        offsets.push_back(at->offset);
                    }
                }
                // The lines that do not fit, warned of as a whole pass warns.
                std::vector<std::uint32_t> misfits;
                for (const VariableIndex::Misfit& m : index->misfits) {
                    misfits.push_back(m.offset);
                }
                readLinesAt(p, misfits, [&](std::string_view line, std::uint32_t offset) {
                    try {
                        parseVariableLine(file.kind(), line, index->misfitLine(offset));
                    } catch (const DataError& e) {
                        warn(p.string() + ": " + e.what());
                    }
                    return true;
                });
                readLinesAt(p, offsets, [&](std::string_view line, std::uint32_t) {
                    try {
                        std::optional<CatalogueVariable> v =
                            parseVariableLine(file.kind(), line, 0);
                        if (v && isVariable(*v) && inCone(v->raDeg, v->decDeg)) {
                            v->file = p.filename().string();
                            found.push_back(std::move(*v));
                        }
                    } catch (const DataError&) {
                        // Warned of when the index was made.
                    }
                    return true;
                });
                continue;
            }
            // The first whole pass: the cone's variables, and the index for
            // the next charts of the run.
            const std::optional<FileIdentity> before = identityOf(p);
            VariableIndex index;
            const bool indexed =
                before && static_cast<std::uint64_t>(before->size) <= kLargestIndexedFile;
            file.scanLines(
                [&](const CatalogueVariable* entry, const TextLine& line) {
                    const auto at = static_cast<std::uint32_t>(line.offset);
                    if (entry == nullptr) {
                        // A line that does not fit is kept, and under its
                        // name, so later charts and look-ups warn of it as a
                        // whole pass does.
                        if (indexed) {
                            index.misfits.push_back(
                                {at, static_cast<std::uint32_t>(
                                         std::min<long long>(line.number, UINT32_MAX))});
                            if (const std::string_view name = nameField(file.kind(), line.text);
                                !name.empty()) {
                                index.names.push_back({nameHash(catalogueNameKey(name)), at});
                            }
                        }
                        return true;
                    }
                    const CatalogueVariable& v = *entry;
                    if (indexed) {
                        index.names.push_back({nameHash(catalogueNameKey(v.name)), at});
                        if (isVariable(v)) {
                            index.places.push_back(
                                {static_cast<float>(v.decDeg), static_cast<float>(v.raDeg), at});
                        }
                    }
                    if (isVariable(v) && inCone(v.raDeg, v.decDeg)) {
                        found.push_back(v);
                    }
                    return true;
                },
                warn);
            if (indexed && identityOf(p) == before) {
                index.identity = *before;
                keepIndex(p, std::move(index));
            }
        } catch (const DataError& e) {
            warn(std::string(e.what()) + " (not used)");
        }
    }
    return found;
}

std::vector<std::filesystem::path> variableFilesIn(const std::vector<std::filesystem::path>& dirs) {
    static const char* const kNames[] = {"gcvs5.txt", "gcvs_cat.dat", "vsx.dat"};
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& dir : dirs) {
        std::error_code ec;
        if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
            continue;
        }
        std::vector<std::filesystem::path> here;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            std::string lowered = entry.path().filename().string();
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            for (std::size_t k = 0; k < std::size(kNames); ++k) {
                if (lowered == kNames[k]) {
                    here.push_back(entry.path());
                }
            }
        }
        // The GCVS first (its names and ranges), then the index.
        std::sort(here.begin(), here.end(), [&](const auto& a, const auto& b) {
            auto rank = [&](const std::filesystem::path& p) {
                std::string l = p.filename().string();
                std::transform(l.begin(), l.end(), l.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                for (std::size_t k = 0; k < std::size(kNames); ++k) {
                    if (l == kNames[k]) {
                        return k;
                    }
                }
                return std::size(kNames);
            };
            return rank(a) < rank(b) || (rank(a) == rank(b) && a < b);
        });
        files.insert(files.end(), here.begin(), here.end());
    }
    return files;
}

std::filesystem::path userDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "lyran";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "lyran";
    }
    return {};
}

std::string userDataFolderText() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return (std::filesystem::path(xdg) / "lyran").string() + "/";
    }
    return "~/.local/share/lyran/";
}

std::vector<std::filesystem::path> defaultVariableFiles() {
    return variableFilesIn({userDataFolder(), "/usr/share/lyran/catalogues"});
}

}  // namespace makechart
