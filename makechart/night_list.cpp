#include "makechart/night_list.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/field/angles.h"

namespace makechart {

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::string joined(const std::vector<std::string>& w, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < w.size(); ++i) {
        out += (i > from ? " " : "") + w[i];
    }
    return out;
}

// A position of the first words (2, or 6 in separate fields); the number of
// words it took, or 0.
std::size_t position(const std::vector<std::string>& w, double& ra, double& dec) {
    for (std::size_t n : {6u, 2u}) {
        if (w.size() < n) {
            continue;
        }
        const std::optional<double> r = parseRightAscension(joined(w, 0, n / 2));
        const std::optional<double> d = parseDeclination(joined(w, n / 2, n));
        if (r && d) {
            ra = *r;
            dec = *d;
            return n;
        }
    }
    return 0;
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) {
        return std::string();
    }
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

std::vector<ListTarget> parseTargetList(const std::string& text) {
    std::vector<ListTarget> targets;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#') {
            continue;
        }
        ListTarget target;
        target.line = number;
        const std::vector<std::string> w = words(t);
        if (const std::size_t n = position(w, target.raDeg, target.decDeg); n > 0) {
            target.hasPosition = true;
            target.title = joined(w, n, w.size());
        } else {
            target.name = joined(w, 0, w.size());
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

std::string chartSummary(const MadeChart& made) {
    char field[96] = {};
    std::snprintf(field, sizeof field, ", field %g' x %g', ticks every %d'", made.fieldArcmin,
                  made.fieldArcmin, made.tickArcmin);
    std::string line = (made.path == "-" ? std::string("standard output") : made.path.string()) +
                       ": " + std::to_string(made.chart.starsWritten) + " stars";
    if (made.faintestHeld) {
        char to[32] = {};
        std::snprintf(to, sizeof to, " to %.1f", *made.faintestHeld);
        line += to;
    }
    line += field;
    if (made.chart.comparisons > 0) {
        line += ", " + std::to_string(made.chart.comparisons) + " comparison stars";
    }
    if (made.chart.starsLeftOut > 0) {
        line += ", " + std::to_string(made.chart.starsLeftOut) + " fainter stars left out";
    }
    return line;
}

int runTargetList(const Options& options, std::istream& standardInput, std::ostream& out,
                  std::ostream& err) {
    const bool piped = options.listFile == "-";
    const std::string listName = piped ? "standard input" : options.listFile.string();
    std::ifstream file;
    if (!piped) {
        file.open(options.listFile, std::ios::binary);
        if (!file) {
            throw DataError(listName + ": cannot be opened");
        }
    }
    std::istream& in = piped ? standardInput : file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw DataError(listName + ": cannot be read");
    }
    const std::vector<ListTarget> targets = parseTargetList(text);
    if (targets.empty()) {
        throw DataError(listName + ": no targets");
    }
    int status = 0;
    for (const ListTarget& t : targets) {
        Options one = options;
        one.listFile.clear();
        one.name = t.name;
        one.hasPosition = t.hasPosition;
        one.raDeg = t.raDeg;
        one.decDeg = t.decDeg;
        one.title = t.title;
        const std::string what =
            t.hasPosition ? (t.title.empty() ? positionName(t.raDeg, t.decDeg) : t.title) : t.name;
        const std::string prefix = "line " + std::to_string(t.line) + " (" + what + "): ";
        try {
            const MadeChart made = makeChart(one);
            for (const std::string& w : made.warnings) {
                err << "makechart: " << w << "\n";
            }
            out << prefix << chartSummary(made) << "\n";
        } catch (const std::exception& e) {
            out << prefix << "not made: " << e.what() << "\n";
            err << "makechart: " << prefix << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace makechart
