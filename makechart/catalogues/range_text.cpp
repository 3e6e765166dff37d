#include "makechart/catalogues/range_text.h"

namespace makechart {

namespace {

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && t.front() == ' ') {
        t.remove_prefix(1);
    }
    while (!t.empty() && t.back() == ' ') {
        t.remove_suffix(1);
    }
    return t;
}

}  // namespace

std::string observerMagnitude(std::string_view magnitude) {
    const std::string_view t = trimmed(magnitude);
    std::string out(t);
    // A point ending the number, after a digit: "3." or "<6."; a ":" for an
    // uncertain value may follow.
    std::size_t end = out.size();
    while (end > 0 && (out[end - 1] == ':' || out[end - 1] == ')')) {
        --end;
    }
    if (end >= 2 && out[end - 1] == '.' && out[end - 2] >= '0' && out[end - 2] <= '9') {
        out.insert(end, "0");
    }
    return out;
}

std::string observerRange(std::string_view maximum, std::string_view minimum, bool amplitude,
                          std::string_view system) {
    const std::string max = observerMagnitude(maximum);
    if (max.empty()) {
        return std::string();
    }
    std::string range = max;
    const std::string min = observerMagnitude(minimum);
    if (!min.empty()) {
        range += amplitude ? "(" + min + ")" : "-" + min;
    }
    range += trimmed(system);
    return range;
}

}  // namespace makechart
