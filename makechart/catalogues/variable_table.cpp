#include "makechart/catalogues/variable_table.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <utility>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/range_text.h"
#include "makechart/names/constellations.h"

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
    {"ο", "omi", {"omicron", "o", ""}}, {"π", "pi", {"pi.", "", ""}},
    {"ρ", "rho", {"", "", ""}},         {"σ", "sig", {"sigma", "", ""}},
    {"τ", "tau", {"", "", ""}},         {"υ", "ups", {"upsilon", "", ""}},
    {"φ", "phi", {"", "", ""}},         {"χ", "chi", {"khi", "", ""}},
    {"ψ", "psi", {"", "", ""}},         {"ω", "ome", {"omega", "", ""}},
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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
        // The Greek letters are two bytes of UTF-8, the first above 0x7f.
        const bool ascii = static_cast<unsigned char>(name[i]) < 0x80;
        for (const GreekLetter& g : kGreek) {
            if (!ascii && name.substr(i, g.utf8.size()) == g.utf8) {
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

}  // namespace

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

namespace {

// Leading zeros of a number that follows a letter or a dash dropped ("v0645"
// as "v645", "alf01" as "alf1", "gsc03190-01245" as "gsc3190-1245"), so both
// spellings of a number compare equal.
std::string withoutLeadingZeros(const std::string& key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool afterLetter =
            !out.empty() && ((out.back() >= 'a' && out.back() <= 'z') || out.back() == '-');
        if (c == '0' && afterLetter) {
            std::size_t j = i;
            while (j < key.size() && key[j] == '0') {
                ++j;
            }
            if (j < key.size() && key[j] >= '1' && key[j] <= '9') {
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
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
        } else if (c != '.') {
            word += c;
        }
    }
    if (words.size() >= 2) {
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
        // A constellation's name or genitive, of up to three words, as its
        // abbreviation: "chi Cygni" is "chi Cyg".
        for (std::size_t i = 1; i < words.size(); ++i) {
            for (std::size_t n = std::min<std::size_t>(3, words.size() - i); n >= 1; --n) {
                std::string joined;
                for (std::size_t k = 0; k < n; ++k) {
                    joined += (k > 0 ? " " : "") + words[i + k];
                }
                if (const Constellation* c = findConstellation(joined); c != nullptr) {
                    words[i] = lower(c->abbreviation);
                    words.erase(words.begin() + static_cast<long>(i) + 1,
                                words.begin() + static_cast<long>(i + n));
                    break;
                }
            }
        }
    }
    std::string key;
    for (const std::string& w : words) {
        // Two numbers stay apart: "BD-03 1234" is not "BD-31 234".
        if (!key.empty() && isDigit(key.back()) && isDigit(w.front())) {
            key += '_';
        }
        key += w;
    }
    return withoutLeadingZeros(key);
}

namespace {

// The key of a name whose Greek letters are spelled out; other bytes above
// 0x7f stay as they are.
std::string spelledNameKey(std::string_view name) {
    std::string key;
    bool gap = false;  // spaces since the last character kept
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '_') {
            gap = true;
            continue;
        }
        if (gap && !key.empty() && isDigit(key.back()) && isDigit(c)) {
            key += '_';
        }
        gap = false;
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if (c != '.') {
            key += c;
        }
    }
    if (key.rfind("khi", 0) == 0) {
        key.replace(0, 3, "chi");
    } else if (key.rfind("ksi", 0) == 0) {
        key.replace(0, 3, "xi");
    }
    return withoutLeadingZeros(key);
}

}  // namespace

std::string catalogueNameKey(std::string_view name) {
    // The catalogues write Greek letters in ASCII abbreviations (the package's
    // table in UTF-8) and constellations as abbreviations: only the GCVS's own
    // spellings of chi and xi, letter case, spaces, points and zeros differ.
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return spelledNameKey(spelledOut(name));
        }
    }
    return spelledNameKey(name);
}

namespace {

// One entry of the table: HIP, name, type, max, 0 for a minimum or 1 for an
// amplitude, min or amplitude, second minimum, photometric system, epoch,
// period...
VariableStar parseTableLine(std::string_view line, int lineNumber,
                            const std::filesystem::path& path) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find('\t', start);
        columns.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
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
    const bool amplitude = columns[4] == "1";
    auto number = [](const std::string& text) -> std::optional<double> {
        double value = 0.0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || r.ec != std::errc()) {
            return std::nullopt;
        }
        return value;
    };
    v.maximum = number(max);
    const std::optional<double> second = number(min);
    if (amplitude && v.maximum && second) {
        v.minimum = *v.maximum + *second;
    } else if (!amplitude) {
        v.minimum = second;
    }
    if (columns.size() > 9) {
        v.periodDays = number(columns[9]).value_or(0.0);
    }
    v.range = observerRange(max, min, amplitude, system);
    return v;
}

// The table's data lines with their numbers, from one read of the file; each
// returns false to stop.
template <typename Each>
void forEachTableLine(const std::filesystem::path& path, Each each) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw DataError(path.string() + ": cannot be opened");
    }
    // Read a block at a time (a character at a time took most of a named
    // chart's time).
    std::string text;
    std::vector<char> block(64 * 1024);
    do {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
    } while (in);
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!each(line, number)) {
            return;
        }
    }
}

}  // namespace

std::vector<VariableStar> readVariableTable(const std::filesystem::path& path) {
    std::vector<VariableStar> table;
    forEachTableLine(path, [&](std::string_view line, int number) {
        table.push_back(parseTableLine(line, number, path));
        return true;
    });
    return table;
}

std::optional<VariableStar> findVariableIn(const std::filesystem::path& path,
                                           std::string_view name) {
    const std::string key = nameKey(name);
    std::optional<VariableStar> found;
    forEachTableLine(path, [&](std::string_view line, int number) {
        // Only the name is looked at until it matches.
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string_view::npos ? a : line.find('\t', a + 1);
        if (b == std::string_view::npos || catalogueNameKey(line.substr(a + 1, b - a - 1)) != key) {
            return true;
        }
        found = parseTableLine(line, number, path);
        return false;
    });
    return found;
}

std::optional<VariableStar> variableOfHip(const std::filesystem::path& path, std::int32_t hip) {
    std::optional<VariableStar> found;
    forEachTableLine(path, [&](std::string_view line, int number) {
        std::int32_t first = 0;
        const auto r = std::from_chars(line.data(), line.data() + line.size(), first);
        if (r.ec != std::errc() || first != hip) {
            return true;
        }
        found = parseTableLine(line, number, path);
        return false;
    });
    return found;
}

const VariableStar* findVariable(const std::vector<VariableStar>& table, std::string_view name,
                                 std::vector<std::string>* near) {
    const std::string key = nameKey(name);
    for (const VariableStar& v : table) {
        if (catalogueNameKey(v.name) == key) {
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
