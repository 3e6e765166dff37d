#include "variable_table.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <utility>

#include "catalogue_source.h"

namespace makechart {

namespace {

// Greek letters as the catalogue writes them, as the GCVS abbreviates them, and
// the other spellings people use.
struct GreekLetter {
    std::string_view utf8;
    std::string_view abbreviation;
    std::string_view others[3];
};

constexpr GreekLetter kGreek[] = {
    {"α", "alf", {"alpha", "alp", ""}}, {"β", "bet", {"beta", "", ""}},
    {"γ", "gam", {"gamma", "", ""}},    {"δ", "del", {"delta", "", ""}},
    {"ε", "eps", {"epsilon", "", ""}},  {"ζ", "zet", {"zeta", "", ""}},
    {"η", "eta", {"", "", ""}},         {"θ", "the", {"theta", "tet", ""}},
    {"ι", "iot", {"iota", "", ""}},     {"κ", "kap", {"kappa", "", ""}},
    {"λ", "lam", {"lambda", "", ""}},   {"μ", "mu", {"mu.", "my", ""}},
    {"ν", "nu", {"nu.", "ny", ""}},     {"ξ", "xi", {"ksi", "", ""}},
    {"ο", "omi", {"omicron", "", ""}},  {"π", "pi", {"pi.", "", ""}},
    {"ρ", "rho", {"", "", ""}},         {"σ", "sig", {"sigma", "", ""}},
    {"τ", "tau", {"", "", ""}},         {"υ", "ups", {"upsilon", "", ""}},
    {"φ", "phi", {"", "", ""}},         {"χ", "chi", {"khi", "", ""}},
    {"ψ", "psi", {"", "", ""}},         {"ω", "ome", {"omega", "", ""}},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The table's Greek letters spelled as the GCVS abbreviates them.
std::string spelledOut(std::string_view name) {
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        bool replaced = false;
        for (const GreekLetter& g : kGreek) {
            if (name.substr(i, g.utf8.size()) == g.utf8) {
                out += g.abbreviation;
                i += g.utf8.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += name[i];
            ++i;
        }
    }
    return out;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string nameKey(std::string_view name) {
    // Words: the first may be a Greek spelling (with a component number, "omi1").
    std::string text = lower(spelledOut(name));
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == '_') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!words.empty()) {
        std::string& first = words.front();
        std::size_t letters = 0;
        while (letters < first.size() && first[letters] >= 'a' && first[letters] <= 'z') {
            ++letters;
        }
        const std::string head = first.substr(0, letters);
        for (const GreekLetter& g : kGreek) {
            bool match = head == g.abbreviation;
            for (std::string_view other : g.others) {
                match = match || (!other.empty() && head == other);
            }
            if (match) {
                first = std::string(g.abbreviation) + first.substr(letters);
                break;
            }
        }
    }
    std::string key;
    for (const std::string& w : words) {
        key += w;
    }
    return key;
}

std::vector<VariableStar> readVariableTable(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        throw DataError(path.string() + ": cannot be opened");
    }
    std::vector<VariableStar> table;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // HIP, name, type, max, 0 for a minimum or 1 for an amplitude, min or
        // amplitude, second minimum, photometric system, epoch, period...
        std::vector<std::string> columns;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = line.find('\t', start);
            columns.push_back(line.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        VariableStar v;
        if (columns.size() < 8 ||
            std::from_chars(columns[0].data(), columns[0].data() + columns[0].size(), v.hip).ec !=
                std::errc() ||
            v.hip <= 0 || columns[1].empty()) {
            throw DataError(path.string() + ": line " + std::to_string(lineNumber) +
                            " is not a variable star entry");
        }
        v.name = spelledOut(columns[1]);
        v.type = columns[2];
        const std::string& max = columns[3];
        const std::string& min = columns[5];
        const std::string& system = columns[7];
        if (!max.empty()) {
            v.range = max;
            if (!min.empty()) {
                v.range += columns[4] == "1" ? " (" + min + ")" : " - " + min;
            }
            if (!system.empty()) {
                v.range += " " + system;
            }
        }
        table.push_back(std::move(v));
    }
    return table;
}

const VariableStar* findVariable(const std::vector<VariableStar>& table, std::string_view name,
                                 std::vector<std::string>* near) {
    const std::string key = nameKey(name);
    for (const VariableStar& v : table) {
        if (nameKey(v.name) == key) {
            return &v;
        }
    }
    if (near != nullptr) {
        std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, index
        for (std::size_t i = 0; i < table.size(); ++i) {
            ranked.emplace_back(editDistance(key, nameKey(table[i].name)), i);
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        near->clear();
        for (std::size_t i = 0; i < ranked.size() && near->size() < 5; ++i) {
            if (ranked[i].first <= std::max<std::size_t>(2, key.size() / 2)) {
                near->push_back(table[ranked[i].second].name);
            }
        }
    }
    return nullptr;
}

}  // namespace makechart
