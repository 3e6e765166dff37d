#include "chart/photometry_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace chart {

namespace {

constexpr std::string_view kPrefix = "photometry ";

std::string cleanField(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return out;
}

std::vector<std::string_view> splitBars(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// A whole field read as a finite number; nothing for anything else.
std::optional<double> wholeNumber(std::string_view field) {
    if (field.empty() || field.size() > 32) {
        return std::nullopt;
    }
    const std::string text(field);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Three numbers "a b c" (the sexagesimal fields); a sign only on the first.
std::optional<double> sexagesimal(std::string_view field, double unitsPerWhole) {
    const std::string text(field);
    int whole = 0;
    int minutes = 0;
    double seconds = 0.0;
    int used = 0;
    char sign = '+';
    const char* p = text.c_str();
    if (*p == '+' || *p == '-') {
        sign = *p;
        ++p;
    }
    if (std::sscanf(p, "%d %d %lf%n", &whole, &minutes, &seconds, &used) != 3 || p[used] != '\0' ||
        whole < 0 || minutes < 0 || minutes >= 60 || !(seconds >= 0.0) || seconds >= 60.0) {
        return std::nullopt;
    }
    const double value = (whole + minutes / 60.0 + seconds / 3600.0) * unitsPerWhole;
    return sign == '-' ? -value : value;
}

}  // namespace

std::string formatRaHms(double raDeg) {
    double hours = std::fmod(raDeg / 15.0, 24.0);
    if (!(hours >= 0.0)) {
        hours = std::isfinite(hours) ? hours + 24.0 : 0.0;
    }
    // In hundredths of a second of time, rounded once, so 59.996 s carries.
    long long cs = std::llround(hours * 360000.0) % (24LL * 360000);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld %02lld %02lld.%02lld", cs / 360000, cs / 6000 % 60,
                  cs / 100 % 60, cs % 100);
    return text;
}

std::string formatDecDms(double decDeg) {
    if (!std::isfinite(decDeg)) {
        decDeg = 0.0;
    }
    const double clamped = std::fmin(90.0, std::fmax(-90.0, decDeg));
    // In tenths of an arcsecond, rounded once.
    const long long ds = std::llround(std::fabs(clamped) * 36000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%c%02lld %02lld %02lld.%01lld",
                  clamped < 0 && ds > 0 ? '-' : '+', ds / 36000, ds / 600 % 60, ds / 10 % 60,
                  ds % 10);
    return text;
}

std::string formatPhotometryLine(const PhotometryRow& row) {
    char v[32];
    std::snprintf(v, sizeof v, "%.2f", row.v);
    std::string line(kPrefix);
    line += cleanField(row.label);
    line += '|';
    line += formatRaHms(row.raDeg);
    line += '|';
    line += formatDecDms(row.decDeg);
    line += '|';
    line += v;
    line += '|';
    if (row.bv) {
        char bv[32];
        std::snprintf(bv, sizeof bv, "%.2f", *row.bv);
        line += bv;
    }
    line += '|';
    line += cleanField(row.source);
    line += '|';
    if (row.microVariable) {
        line += kMicroVariableNote;
    }
    return line;
}

std::optional<PhotometryRow> parsePhotometryLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    if (line.substr(0, kPrefix.size()) != kPrefix) {
        return std::nullopt;
    }
    const std::vector<std::string_view> f = splitBars(line.substr(kPrefix.size()));
    if (f.size() != 7 || f[0].empty()) {
        return std::nullopt;
    }
    const std::optional<double> ra = sexagesimal(f[1], 15.0);
    const std::optional<double> dec = sexagesimal(f[2], 1.0);
    const std::optional<double> v = wholeNumber(f[3]);
    if (!ra || !dec || !v || *ra >= 360.0 || std::fabs(*dec) > 90.0) {
        return std::nullopt;
    }
    PhotometryRow row;
    row.label = std::string(f[0]);
    row.raDeg = *ra;
    row.decDeg = *dec;
    row.v = *v;
    if (!f[4].empty()) {
        row.bv = wholeNumber(f[4]);
        if (!row.bv) {
            return std::nullopt;
        }
    }
    row.source = std::string(f[5]);
    row.microVariable = f[6] == kMicroVariableNote;
    return row;
}

std::optional<std::string> findChartId(std::string_view headingLine) {
    std::size_t at = 0;
    while ((at = headingLine.find("ID ", at)) != std::string_view::npos) {
        // "ID" as a word of its own.
        if (at > 0 && headingLine[at - 1] != ' ') {
            at += 3;
            continue;
        }
        std::size_t end = at + 3;
        while (end < headingLine.size() && ((headingLine[end] >= 'A' && headingLine[end] <= 'Z') ||
                                            (headingLine[end] >= '0' && headingLine[end] <= '9'))) {
            ++end;
        }
        const std::size_t length = end - (at + 3);
        if (length >= 6 && length <= 10 &&
            (end == headingLine.size() || headingLine[end] == ' ' || headingLine[end] == '\r')) {
            return std::string(headingLine.substr(at + 3, length));
        }
        at += 3;
    }
    return std::nullopt;
}

}  // namespace chart
