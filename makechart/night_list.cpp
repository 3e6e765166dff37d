#include "makechart/night_list.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>

#include "base/option_text.h"
#include "base/printable_text.h"
#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/input_file.h"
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

// A word of digits with at most one decimal point.
bool plainNumber(const std::string& word) {
    return !word.empty() && word.find_first_not_of("0123456789.") == std::string::npos &&
           std::count(word.begin(), word.end(), '.') <= 1 && word != ".";
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) {
        return std::string();
    }
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The chart files a run has written: a later target whose file name is taken
// gets the name with "-2" (or "-3"...) before ".CHT", so no chart of the run
// replaces another.
class ChartNames {
  public:
    std::filesystem::path choose(const std::filesystem::path& path) const {
        std::filesystem::path chosen = path;
        for (int n = 2; written_.count(chosen.lexically_normal().string()) > 0; ++n) {
            chosen = path;
            chosen.replace_filename(path.stem().string() + "-" + std::to_string(n) +
                                    path.extension().string());
        }
        return chosen;
    }
    void add(const std::filesystem::path& path) {
        written_.insert(path.lexically_normal().string());
    }

  private:
    std::set<std::string> written_;
};

}  // namespace

std::optional<ListTarget> parseTargetLine(std::string_view line, int number) {
    const std::string t = trimmed(std::string(line));
    if (t.empty() || t[0] == '#') {
        return std::nullopt;
    }
    ListTarget target;
    target.line = number;
    const std::vector<std::string> w = words(t);
    const std::size_t n = position(w, target.raDeg, target.decDeg);
    // Three numbers that read as a right ascension in hours, minutes and
    // seconds, not followed by a declination, are a position whose
    // declination was forgotten: read as two angles they would chart another
    // place.
    if (n != 6 && w.size() >= 3 && std::all_of(w.begin(), w.begin() + 3, plainNumber) &&
        parseRightAscension(joined(w, 0, 3))) {
        target.refusal = lyran::quoted(joined(w, 0, 3));
        target.refusal +=
            " is a right ascension without a declination after it (a position is RA DEC TITLE: "
            "21 42 42.8 +43 35 10 SS Cyg)";
        target.name = t;
        return target;
    }
    if (n > 0) {
        target.hasPosition = true;
        target.title = joined(w, n, w.size());
    } else {
        target.name = joined(w, 0, w.size());
    }
    return target;
}

std::vector<ListTarget> parseTargetList(const std::string& text) {
    std::vector<ListTarget> targets;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (std::optional<ListTarget> t = parseTargetLine(line, ++number)) {
            targets.push_back(std::move(*t));
        }
    }
    return targets;
}

std::vector<ListTarget> readTargetList(const std::filesystem::path& file) {
    std::vector<ListTarget> targets;
    LineReader reader(file, kLongestListLine);
    TextLine line;
    while (reader.next(line)) {
        const int number = static_cast<int>(std::min<long long>(line.number, INT_MAX));
        if (line.tooLong) {
            ListTarget refused;
            refused.line = number;
            refused.refusal = "longer than " + std::to_string(kLongestListLine) + " bytes";
            targets.push_back(std::move(refused));
        } else if (std::optional<ListTarget> t = parseTargetLine(line.text, number)) {
            targets.push_back(std::move(*t));
        }
    }
    return targets;
}

std::string chartSummary(const MadeChart& made) {
    char field[96] = {};
    std::snprintf(field, sizeof field, ", field %g' x %g', ticks every %d'", made.fieldArcmin,
                  made.fieldArcmin, made.tickArcmin);
    std::string line =
        made.path.string() + ": " + std::to_string(made.chart.starsWritten) + " stars";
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

int runTargetList(const Options& options, std::ostream& out, std::ostream& err) {
    const std::vector<ListTarget> targets = readTargetList(options.listFile);
    if (targets.empty()) {
        throw DataError(options.listFile.string() + ": no targets");
    }
    int status = 0;
    ChartNames names;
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
        const std::string prefix =
            "line " + std::to_string(t.line) + (what.empty() ? "" : " (" + what + ")") + ": ";
        if (!t.refusal.empty()) {
            out << lyran::printableText(prefix + "not made: " + t.refusal) << "\n";
            status = 1;
            continue;
        }
        try {
            MadeChart made = composeChart(one);
            for (const std::string& w : made.warnings) {
                err << "makechart: " << lyran::printableText(w) << "\n";
            }
            made.path = names.choose(made.path);
            writeChartFile(made.path, made.chart.text, one.force);
            names.add(made.path);
            out << lyran::printableText(prefix + chartSummary(made)) << "\n";
        } catch (const std::exception& e) {
            out << lyran::printableText(prefix + "not made: " + e.what()) << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace makechart
