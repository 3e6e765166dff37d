#include "makechart/names/star_names.h"

#include <charconv>
#include <fstream>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/variable_table.h"

namespace makechart {

namespace {

std::string folded(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '_' || c == '-' || c == '\'') {
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

std::vector<NamedStar> readStarNames(const std::filesystem::path& path) {
    std::vector<NamedStar> names;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = trimmed(line);
        const std::size_t bar = l.find('|');
        if (l.empty() || l[0] == '#' || bar == std::string_view::npos) {
            continue;
        }
        NamedStar s;
        const std::string_view number = trimmed(l.substr(0, bar));
        const auto r = std::from_chars(number.data(), number.data() + number.size(), s.hip);
        if (r.ec != std::errc() || r.ptr != number.data() + number.size() || s.hip <= 0) {
            continue;
        }
        std::string_view name = trimmed(l.substr(bar + 1));
        // _("Name") refs: the text between the quotes.
        if (name.rfind("_(\"", 0) == 0) {
            const std::size_t end = name.find('"', 3);
            if (end == std::string_view::npos) {
                continue;
            }
            name = name.substr(3, end - 3);
        }
        for (char c : name) {
            s.name += c == '_' ? ' ' : c;
        }
        if (!s.name.empty()) {
            names.push_back(std::move(s));
        }
    }
    return names;
}

std::filesystem::path properNamesFile(const std::filesystem::path& starsDir) {
    return starsDir.parent_path().parent_path() / "skycultures" / "western" / "star_names.fab";
}

std::optional<std::int32_t> findProperName(const std::vector<NamedStar>& names,
                                           std::string_view name) {
    const std::string key = folded(name);
    for (const NamedStar& s : names) {
        if (folded(s.name) == key) {
            return s.hip;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> findDesignation(const std::vector<NamedStar>& names,
                                            std::string_view name) {
    const std::string key = nameKey(name);
    for (const NamedStar& s : names) {
        if (nameKey(s.name) == key) {
            return s.hip;
        }
    }
    return std::nullopt;
}

std::optional<CatalogueNumber> parseCatalogueNumber(std::string_view text) {
    text = trimmed(text);
    static const char* const kCatalogues[] = {"HIP", "HD", "SAO", "HR"};
    for (const char* catalogue : kCatalogues) {
        const std::string_view c(catalogue);
        if (text.size() <= c.size() || folded(text.substr(0, c.size())) != folded(c)) {
            continue;
        }
        std::string_view rest = trimmed(text.substr(c.size()));
        CatalogueNumber n;
        n.catalogue = catalogue;
        const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), n.number);
        if (!rest.empty() && r.ec == std::errc() && r.ptr == rest.data() + rest.size() &&
            n.number > 0) {
            return n;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> hipOfCatalogueNumber(const std::filesystem::path& crossIdFile,
                                                 const CatalogueNumber& number) {
    if (number.catalogue == "HIP") {
        return number.number;
    }
    // Columns: HIP, component, SAO, HD, HR.
    const std::size_t column = number.catalogue == "SAO" ? 2 : number.catalogue == "HD" ? 3 : 4;
    std::ifstream in(crossIdFile, std::ios::binary);
    if (!in) {
        throw DataError(crossIdFile.string() + ": cannot be opened");
    }
    const std::string wanted = std::to_string(number.number);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::size_t start = 0;
        for (std::size_t k = 0; k < column && start != std::string::npos; ++k) {
            start = line.find('\t', start);
            start = start == std::string::npos ? start : start + 1;
        }
        if (start == std::string::npos) {
            continue;
        }
        std::size_t end = line.find('\t', start);
        std::string_view field(line.data() + start,
                               (end == std::string::npos ? line.size() : end) - start);
        field = trimmed(field);
        if (field == wanted) {
            std::int32_t hip = 0;
            const auto r = std::from_chars(line.data(), line.data() + line.size(), hip);
            if (r.ec == std::errc() && hip > 0) {
                return hip;
            }
        }
    }
    return std::nullopt;
}

}  // namespace makechart
