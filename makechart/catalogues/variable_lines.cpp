#include "makechart/catalogues/variable_lines.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/range_text.h"

namespace makechart {

namespace {

// A field that does not fit its layout: what it is and why.
struct FieldError {
    std::string field;
    std::string why;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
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
    for (char c : trimVariableText(s)) {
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
    const std::string_view t = trimVariableText(text);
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
    const std::string_view t = trimVariableText(text);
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
    const std::string_view number = trimVariableText(f[0]);
    if (number.size() < 6 || !allDigits(number.substr(0, 6))) {
        throw FieldError{"field 1 (number)", "is not a catalogue number"};
    }
    CatalogueVariable v;
    // The designation; a remark flag ("*") may follow it.
    std::string_view name = trimVariableText(f[1]);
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
    if (trimVariableText(line).empty()) {
        return std::nullopt;
    }
    if (line.size() < kShortestGcvsColumns) {
        throw FieldError{"bytes 50-55 (maximum)", "missing: the line is cut at " +
                                                      std::to_string(line.size()) + " bytes (\"" +
                                                      std::string(trimVariableText(line)) + "\")"};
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
    const std::string_view t = trimVariableText(text);
    double value = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || value < low ||
        value > high) {
        throw FieldError{field, "is not an angle in degrees: \"" + std::string(t) + "\""};
    }
    return value;
}

std::optional<CatalogueVariable> parseVsxColumns(std::string_view line) {
    if (trimVariableText(line).empty()) {
        return std::nullopt;
    }
    if (!allDigits(trimVariableText(bytes(line, 1, 7)))) {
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
    const std::string_view flag = trimVariableText(bytes(line, 40, 40));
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

bool fits(VariableFileKind kind, std::string_view line) {
    try {
        return parseVariableLine(kind, line, 0).has_value();
    } catch (const DataError&) {
        return false;
    }
}

}  // namespace

std::string_view trimVariableText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The name field alone, for a quick look-up.
std::string_view variableNameField(VariableFileKind kind, std::string_view line) {
    switch (kind) {
        case VariableFileKind::gcvsText: {
            const std::size_t a = line.find('|');
            if (a == std::string_view::npos) {
                return {};
            }
            const std::size_t b = line.find('|', a + 1);
            std::string_view name =
                trimVariableText(line.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
            while (!name.empty() && name.back() == '*') {
                name.remove_suffix(1);
            }
            return name;
        }
        case VariableFileKind::gcvsColumns:
            return trimVariableText(bytes(line, 9, 18));
        case VariableFileKind::vsxColumns:
            return trimVariableText(bytes(line, 9, 38));
    }
    return {};
}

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

}  // namespace makechart
