#include "makechart/field/angles.h"

#include <erfa.h>
#include <erfam.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace makechart {

namespace {

bool isSeparator(char c) {
    return c == ':' || c == ' ' || c == '\t' || c == 'h' || c == 'd' || c == 'm' || c == 's' ||
           c == '\'' || c == '"';
}

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) {
        t.remove_prefix(1);
    }
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) {
        t.remove_suffix(1);
    }
    return t;
}

struct Parsed {
    bool sexagesimal = false;
    bool negative = false;
    std::vector<double> parts;
};

// Splits an optional sign and up to three numbers; the last may have a
// fraction, the others must be whole numbers.
std::optional<Parsed> split(std::string_view text) {
    Parsed p;
    text = trimmed(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        p.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const char* c = text.data();
    const char* end = text.data() + text.size();
    while (c < end) {
        double value = 0.0;
        const auto r = std::from_chars(c, end, value, std::chars_format::fixed);
        if (r.ec != std::errc() || !std::isfinite(value) || value < 0.0) {
            return std::nullopt;
        }
        p.parts.push_back(value);
        c = r.ptr;
        bool separated = false;
        while (c < end && isSeparator(*c)) {
            separated = true;
            ++c;
        }
        if (c < end && !separated) {
            return std::nullopt;
        }
        p.sexagesimal = p.sexagesimal || separated;
    }
    if (p.parts.empty() || p.parts.size() > 3) {
        return std::nullopt;
    }
    if (p.parts.size() > 1) {
        p.sexagesimal = true;
    }
    for (std::size_t i = 0; i + 1 < p.parts.size(); ++i) {
        if (p.parts[i] != std::floor(p.parts[i])) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 1; i < p.parts.size(); ++i) {
        if (p.parts[i] >= 60.0) {
            return std::nullopt;
        }
    }
    return p;
}

double sexagesimalValue(const Parsed& p) {
    double v = 0.0;
    double unit = 1.0;
    for (double part : p.parts) {
        v += part * unit;
        unit /= 60.0;
    }
    return v;
}

}  // namespace

std::optional<double> parseRightAscension(std::string_view text) {
    const std::optional<Parsed> p = split(text);
    if (!p || p->negative) {
        return std::nullopt;
    }
    const double deg = p->sexagesimal ? sexagesimalValue(*p) * 15.0 : p->parts[0];
    if (!(deg >= 0.0 && deg < 360.0)) {
        return std::nullopt;
    }
    return deg;
}

std::optional<double> parseDeclination(std::string_view text) {
    const std::optional<Parsed> p = split(text);
    if (!p) {
        return std::nullopt;
    }
    const double magnitude = p->sexagesimal ? sexagesimalValue(*p) : p->parts[0];
    if (!(magnitude <= 90.0)) {
        return std::nullopt;
    }
    return p->negative ? -magnitude : magnitude;
}

std::string formatCentre(double raDeg, double decDeg) {
    char sign = '+';
    int hms[4] = {0, 0, 0, 0};
    int dms[4] = {0, 0, 0, 0};
    eraA2tf(1, raDeg * ERFA_DD2R, &sign, hms);
    if (hms[0] >= 24) {
        hms[0] -= 24;
    }
    eraA2af(0, decDeg * ERFA_DD2R, &sign, dms);
    char text[64] = {};
    std::snprintf(text, sizeof text, "RA %02d %02d %02d.%d Dec %c%02d %02d %02d", hms[0], hms[1],
                  hms[2], hms[3], sign, dms[0], dms[1], dms[2]);
    return text;
}

std::string positionName(double raDeg, double decDeg) {
    char sign = '+';
    int hms[4] = {0, 0, 0, 0};
    int dms[4] = {0, 0, 0, 0};
    eraA2tf(0, raDeg * ERFA_DD2R, &sign, hms);
    if (hms[0] >= 24) {
        hms[0] -= 24;
    }
    eraA2af(0, decDeg * ERFA_DD2R, &sign, dms);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%02d%02d%02d%c%02d%02d", hms[0], hms[1], hms[2], sign, dms[0],
                  dms[1]);
    return text;
}

}  // namespace makechart
