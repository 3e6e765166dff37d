#include "makechart/sequence/variation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace makechart {

namespace {

// Types (GCVS classes, as the GCVS and VSX write them) whose stars vary by a
// tenth of a magnitude or more.
constexpr std::array<std::string_view, 57> kLargeTypes = {
    "M",   "SR",  "SRA", "SRB",  "SRC",   "SRD",  "SRS",  "L",    "LB",   "LC",   "LPB", "RV",
    "RVA", "RVB", "CEP", "DCEP", "DCEPS", "CW",   "CWA",  "CWB",  "RR",   "RRAB", "RRC", "E",
    "EA",  "EB",  "EW",  "EP",   "UG",    "UGSS", "UGSU", "UGZ",  "UGWZ", "UGER", "N",   "NA",
    "NB",  "NC",  "NL",  "NR",   "ZAND",  "RCB",  "SDOR", "FU",   "GCAS", "UV",   "UVN", "I",
    "IA",  "IB",  "IN",  "INA",  "INB",   "INT",  "INS",  "INSA", "INSB",
};

// The type's classes: "EA/SD" gives EA and SD, "UGSS+E" UGSS and E, "M:" M;
// a class's subtype in parentheses ("CEP(B)") is left aside.
template <typename Each>
void forEachClass(std::string_view type, Each each) {
    std::size_t start = 0;
    while (start <= type.size()) {
        std::size_t end = type.find_first_of("/+|", start);
        if (end == std::string_view::npos) {
            end = type.size();
        }
        std::string_view c = type.substr(start, end - start);
        const std::size_t paren = c.find('(');
        if (paren != std::string_view::npos) {
            c = c.substr(0, paren);
        }
        while (!c.empty() && (c.back() == ':' || c.back() == ' ')) {
            c.remove_suffix(1);
        }
        while (!c.empty() && c.front() == ' ') {
            c.remove_prefix(1);
        }
        if (!c.empty()) {
            each(c);
        }
        start = end + 1;
    }
}

}  // namespace

Variation variationOf(std::string_view type, std::optional<double> maximum,
                      std::optional<double> minimum) {
    bool constant = false;
    bool large = false;
    forEachClass(type, [&](std::string_view c) {
        if (c == "CST") {
            constant = true;
        } else if (std::find(kLargeTypes.begin(), kLargeTypes.end(), c) != kLargeTypes.end()) {
            large = true;
        }
    });
    if (constant && !large) {
        return Variation::constant;
    }
    if (maximum && minimum && std::isfinite(*maximum) && std::isfinite(*minimum)) {
        // Rounded to the catalogue's hundredths, so 3.48-3.58 is 0.1.
        const double range = std::round(std::fabs(*minimum - *maximum) * 100.0) / 100.0;
        return range >= kVariableRange ? Variation::variable : Variation::microVariable;
    }
    return large ? Variation::variable : Variation::microVariable;
}

Variation stronger(Variation a, Variation b) {
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

}  // namespace makechart
