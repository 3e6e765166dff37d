#include "makechart/night_list.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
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

std::optional<double> number(const std::string& text) {
    double value = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The line's words without its own options, which go into the target.
std::vector<std::string> lineOptions(const std::vector<std::string>& w, ListTarget& target) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < w.size(); ++i) {
        std::string option = w[i];
        std::string value;
        const std::size_t equals = option.find('=');
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        } else if ((option == "--field" || option == "--limit") && i + 1 < w.size()) {
            value = w[++i];
        }
        if (option == "--field") {
            target.fieldArcmin = number(value);
            if (!target.fieldArcmin ||
                !(*target.fieldArcmin >= 1.0 && *target.fieldArcmin <= 1200.0)) {
                target.error = "--field must be 1 to 1200 arcminutes: " + value;
            }
        } else if (option == "--limit") {
            target.limit = number(value);
            if (!target.limit || !(*target.limit > -2.0 && *target.limit <= 30.0)) {
                target.error = "--limit must be a magnitude up to 30: " + value;
            }
        } else if (option.rfind("--", 0) == 0) {
            target.error = "a list line takes --field and --limit, not " + option;
        } else {
            rest.push_back(w[i]);
        }
    }
    return rest;
}

}  // namespace

std::optional<ListTarget> parseTargetLine(std::string_view line, int number) {
    const std::string t = trimmed(std::string(line));
    if (t.empty() || t[0] == '#') {
        return std::nullopt;
    }
    ListTarget target;
    target.line = number;
    const std::vector<std::string> w = lineOptions(words(t), target);
    const std::size_t n = position(w, target.raDeg, target.decDeg);
    // Three numbers that read as a right ascension in hours, minutes and
    // seconds, not followed by a declination, are a position whose
    // declination was forgotten: read as two angles they would chart another
    // place.
    if (target.error.empty() && n != 6 && w.size() >= 3 &&
        std::all_of(w.begin(), w.begin() + 3, plainNumber) &&
        parseRightAscension(joined(w, 0, 3))) {
        target.error = lyran::quoted(joined(w, 0, 3));
        target.error +=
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
            refused.error = "longer than " + std::to_string(kLongestListLine) + " bytes";
            targets.push_back(std::move(refused));
        } else if (std::optional<ListTarget> t = parseTargetLine(line.text, number)) {
            targets.push_back(std::move(*t));
        }
    }
    return targets;
}

std::vector<ListTarget> readTargetList(std::istream& in) {
    std::vector<ListTarget> targets;
    std::streambuf* bytes = in.rdbuf();
    std::string line;
    bool tooLong = false;
    long long number = 0;
    const auto endLine = [&]() {
        const int n = static_cast<int>(std::min<long long>(++number, INT_MAX));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (tooLong) {
            ListTarget refused;
            refused.line = n;
            refused.error = "longer than " + std::to_string(kLongestListLine) + " bytes";
            targets.push_back(std::move(refused));
        } else if (std::optional<ListTarget> t = parseTargetLine(line, n)) {
            targets.push_back(std::move(*t));
        }
        line.clear();
        tooLong = false;
    };
    bool open = false;  // a line has begun and not ended
    for (int ch = bytes ? bytes->sbumpc() : EOF; ch != EOF; ch = bytes->sbumpc()) {
        if (ch == '\n') {
            endLine();
            open = false;
            continue;
        }
        open = true;
        // A longer line is not held: the rest of it is skipped.
        if (tooLong) {
            continue;
        }
        line += static_cast<char>(ch);
        if (line.size() > kLongestListLine) {
            tooLong = true;
            line.clear();
        }
    }
    if (open) {
        endLine();
    }
    return targets;
}

std::string chartSummary(const MadeChart& made) {
    char field[96] = {};
    std::snprintf(field, sizeof field, ", field %g' x %g', ticks every %d'", made.fieldArcmin,
                  made.fieldArcmin, made.tickArcmin);
    std::string line = (made.path == "-" ? std::string("standard output") : made.path.string()) +
                       ": " + std::to_string(made.chart.starsWritten) +
                       (made.chart.starsWritten == 1 ? " star" : " stars");
    if (made.faintestHeld) {
        char to[32] = {};
        std::snprintf(to, sizeof to, " to %.1f", *made.faintestHeld);
        line += to;
    }
    line += field;
    if (made.chart.comparisons > 0) {
        line += ", " + std::to_string(made.chart.comparisons) +
                (made.chart.comparisons == 1 ? " comparison star" : " comparison stars");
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
    const std::vector<ListTarget> targets =
        piped ? readTargetList(standardInput) : readTargetList(options.listFile);
    if (piped && standardInput.bad()) {
        throw DataError(listName + ": cannot be read");
    }
    if (targets.empty()) {
        throw DataError(listName + ": no targets");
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
        if (t.fieldArcmin) {
            one.fieldArcmin = t.fieldArcmin;
        }
        if (t.limit) {
            one.limit = t.limit;
        }
        const std::string what =
            t.hasPosition ? (t.title.empty() ? positionName(t.raDeg, t.decDeg) : t.title) : t.name;
        const std::string prefix =
            "line " + std::to_string(t.line) + (what.empty() ? "" : " (" + what + ")") + ": ";
        if (!t.error.empty()) {
            out << lyran::printableText(prefix + "not made: " + t.error) << "\n";
            err << "makechart: " << lyran::printableText(prefix + t.error) << "\n";
            status = 1;
            continue;
        }
        // The catalogues' warnings of a target wait for its outcome: a chart
        // skipped because it exists says only that.
        std::vector<std::string> warnings;
        one.warn = [&warnings](const std::string& line) { warnings.push_back(line); };
        const auto giveWarnings = [&warnings, &err]() {
            for (const std::string& w : warnings) {
                err << "makechart: " << lyran::printableText(w) << "\n";
            }
        };
        try {
            MadeChart made = composeChart(one);
            warnings.insert(warnings.end(), made.warnings.begin(), made.warnings.end());
            made.path = names.choose(made.path);
            writeMadeChart(one, made);
            names.add(made.path);
            giveWarnings();
            out << lyran::printableText(prefix + chartSummary(made)) << "\n";
        } catch (const ChartExists& e) {
            // Made before: kept, and the night goes on.
            out << lyran::printableText(prefix + "skipped: " + e.what()) << "\n";
        } catch (const std::exception& e) {
            giveWarnings();
            out << lyran::printableText(prefix + "not made: " + e.what()) << "\n";
            err << "makechart: " << lyran::printableText(prefix + e.what()) << "\n";
            status = 1;
        }
    }
    return status;
}

int runTargetList(const Options& options, std::ostream& out, std::ostream& err) {
    return runTargetList(options, std::cin, out, err);
}

}  // namespace makechart
