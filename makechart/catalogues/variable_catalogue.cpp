#include "makechart/catalogues/variable_catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/input_file.h"
#include "makechart/catalogues/range_text.h"
#include "makechart/catalogues/variable_index.h"
#include "makechart/catalogues/variable_lines.h"
#include "makechart/catalogues/variable_table.h"

namespace makechart {

namespace {

// Calls each(line) for every line of the file, held a bounded piece at a
// time; each returns false to stop. A line too long for any layout comes as
// tooLong, without its text.
template <typename Each>
void forEachLine(const std::filesystem::path& path, Each each) {
    LineReader reader(path, kLongestVariableLine);
    TextLine line;
    while (reader.next(line)) {
        if (!each(line)) {
            return;
        }
    }
}

// The lines at these offsets, in file order, each handed to each.
void readLinesAt(const std::filesystem::path& path, std::vector<std::uint32_t> offsets,
                 const std::function<bool(std::string_view, std::uint32_t)>& each) {
    std::sort(offsets.begin(), offsets.end());
    InputFile file(path);
    std::string line;
    for (const std::uint32_t offset : offsets) {
        // Catalogue lines are a few hundred bytes; a longer one is read on.
        line.clear();
        char piece[512];
        std::uint64_t at = offset;
        while (line.size() < kLongestVariableLine) {
            const std::size_t got = file.readAt(piece, sizeof piece, at);
            const void* end = std::memchr(piece, '\n', got);
            const std::size_t take =
                end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - piece)
                               : got;
            line.append(piece, take);
            if (end != nullptr || got < sizeof piece) {
                break;
            }
            at += got;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!each(line, offset)) {
            return;
        }
    }
}

}  // namespace

VariableFile::VariableFile(const std::filesystem::path& path) : path_(path) {
    std::vector<std::string> sample;
    std::string tooLong;
    forEachLine(path, [&](const TextLine& line) {
        if (line.tooLong) {
            tooLong = tooLong.empty() ? tooLongLine(path, line, kLongestVariableLine) : tooLong;
        } else if (!trimVariableText(line.text).empty()) {
            sample.emplace_back(line.text);
        }
        return sample.size() < 20;
    });
    const std::optional<VariableFileKind> kind = recogniseVariableFile(sample);
    if (!kind) {
        throw DataError(
            !tooLong.empty() && sample.empty()
                ? tooLong + ": not a variable star catalogue"
                : path.string() +
                      ": not a variable star catalogue (gcvs5.txt, gcvs_cat.dat or vsx.dat)");
    }
    kind_ = *kind;
}

void VariableFile::scan(const std::function<bool(const CatalogueVariable&)>& each,
                        const std::function<void(const std::string&)>& warn) const {
    scanLines([&](const CatalogueVariable* v, const TextLine&) { return v == nullptr || each(*v); },
              warn);
}

void VariableFile::scanLines(
    const std::function<bool(const CatalogueVariable*, const TextLine&)>& each,
    const std::function<void(const std::string&)>& warn) const {
    const std::string file = path_.filename().string();
    forEachLine(path_, [&](const TextLine& line) {
        if (line.tooLong) {
            warn(tooLongLine(path_, line, kLongestVariableLine) + " (left out)");
            return true;
        }
        std::optional<CatalogueVariable> v;
        try {
            v = parseVariableLine(kind_, line.text, static_cast<int>(line.number));
        } catch (const DataError& e) {
            warn(path_.string() + ": " + e.what());
            return each(nullptr, line);
        }
        if (!v) {
            return true;
        }
        v->file = file;
        return each(&*v, line);
    });
}

std::optional<CatalogueVariable> VariableFile::find(
    std::string_view name, const std::function<void(const std::string&)>& warn,
    const std::function<void(std::string_view)>& names) const {
    return find(std::vector<std::string>{std::string(name)}, warn, names);
}

std::optional<CatalogueVariable> VariableFile::find(
    const std::vector<std::string>& names, const std::function<void(const std::string&)>& warn,
    const std::function<void(std::string_view)>& seen) const {
    std::vector<std::string> keys;
    for (const std::string& n : names) {
        keys.push_back(nameKey(n));
    }
    std::optional<CatalogueVariable> found;
    // The one entry the name is sought for: the index keeps duplicates of
    // entries under their own names, and the entry itself is sought.
    auto take = [&](std::string_view line, int number) {
        try {
            found = parseVariableLine(kind_, line, number);
        } catch (const DataError& e) {
            warn(path_.string() + ": " + e.what());
            return;
        }
        if (found && found->variability == Variability::duplicate) {
            found.reset();
        }
        if (found) {
            found->file = path_.filename().string();
        }
    };
    if (const std::shared_ptr<const VariableIndex> index = seen ? nullptr : indexOf(path_)) {
        std::vector<std::uint32_t> offsets;
        for (const std::string& key : keys) {
            const std::uint32_t hash = nameHash(key);
            auto at = std::lower_bound(
                index->names.begin(), index->names.end(), hash,
                [](const VariableIndex::Name& n, std::uint32_t h) { return n.key < h; });
            for (; at != index->names.end() && at->key == hash; ++at) {
                offsets.push_back(at->offset);
            }
        }
        readLinesAt(path_, offsets, [&](std::string_view line, std::uint32_t offset) {
            if (std::find(keys.begin(), keys.end(),
                          catalogueNameKey(variableNameField(kind_, line))) != keys.end()) {
                // Only the lines that do not fit need their numbers, for the
                // warning: the index keeps those.
                take(line, index->misfitLine(offset));
            }
            return !found;
        });
        return found;
    }
    forEachLine(path_, [&](const TextLine& line) {
        if (line.tooLong) {
            return true;
        }
        const std::string_view field = variableNameField(kind_, line.text);
        if (field.empty()) {
            return true;
        }
        if (seen) {
            seen(field);
        }
        if (std::find(keys.begin(), keys.end(), catalogueNameKey(field)) == keys.end()) {
            return true;
        }
        take(line.text, static_cast<int>(line.number));
        return !found;
    });
    return found;
}

std::vector<CatalogueVariable> variablesInCone(
    const std::vector<std::filesystem::path>& files, double raDeg, double decDeg, double radiusDeg,
    const std::function<void(const std::string&)>& warn) {
    constexpr double kRadian = M_PI / 180.0;
    const double cosRadius = std::cos(radiusDeg * kRadian);
    const double sinDec = std::sin(decDeg * kRadian);
    const double cosDec = std::cos(decDeg * kRadian);
    auto inCone = [&](double ra, double dec) {
        const double c = sinDec * std::sin(dec * kRadian) +
                         cosDec * std::cos(dec * kRadian) * std::cos((ra - raDeg) * kRadian);
        return c >= cosRadius;
    };
    // Stars found constant, and duplicates, are no variables of the field.
    auto isVariable = [](const CatalogueVariable& v) {
        return v.hasPosition &&
               (v.variability == Variability::variable || v.variability == Variability::suspected);
    };
    std::vector<CatalogueVariable> found;
    for (const std::filesystem::path& p : files) {
        try {
            const VariableFile file(p);
            if (const std::shared_ptr<const VariableIndex> index = indexOf(p)) {
                // The index's places are floats: the band and the cone are
                // widened by far more than their rounding, and each line read
                // is tested exactly.
                constexpr double kMarginDeg = 0.001;
                const auto low = static_cast<float>(decDeg - radiusDeg - kMarginDeg);
                const auto high = static_cast<float>(decDeg + radiusDeg + kMarginDeg);
                const double cosWider = std::cos(std::min(180.0, radiusDeg + kMarginDeg) * kRadian);
                std::vector<std::uint32_t> offsets;
                for (auto at = std::lower_bound(
                         index->places.begin(), index->places.end(), low,
                         [](const VariableIndex::Place&a, float d) { return a.decDeg < d; });
                     at != index->places.end() && at->decDeg <= high; ++at) {
                    const double c = sinDec * std::sin(at->decDeg * kRadian) +
                                     cosDec * std::cos(at->decDeg * kRadian) *
                                         std::cos((at->raDeg - raDeg) * kRadian);
                    if (c >= cosWider) {
                        offsets.push_back(at->offset);
                    }
                }
                // The lines that do not fit, warned of as a whole pass warns.
                std::vector<std::uint32_t> misfits;
                for (const VariableIndex::Misfit& m : index->misfits) {
                    misfits.push_back(m.offset);
                }
                readLinesAt(p, misfits, [&](std::string_view line, std::uint32_t offset) {
                    try {
                        parseVariableLine(file.kind(), line, index->misfitLine(offset));
                    } catch (const DataError& e) {
                        warn(p.string() + ": " + e.what());
                    }
                    return true;
                });
                readLinesAt(p, offsets, [&](std::string_view line, std::uint32_t) {
                    try {
                        std::optional<CatalogueVariable> v =
                            parseVariableLine(file.kind(), line, 0);
                        if (v && isVariable(*v) && inCone(v->raDeg, v->decDeg)) {
                            v->file = p.filename().string();
                            found.push_back(std::move(*v));
                        }
                    } catch (const DataError&) {
                        // Warned of when the index was made.
                    }
                    return true;
                });
                continue;
            }
            // The first whole pass: the cone's variables, and the index for
            // the next charts of the run.
            const std::optional<FileIdentity> before = identityOf(p);
            VariableIndex index;
            const bool indexed =
                before && static_cast<std::uint64_t>(before->size) <= kLargestIndexedFile;
            file.scanLines(
                [&](const CatalogueVariable* entry, const TextLine& line) {
                    const auto at = static_cast<std::uint32_t>(line.offset);
                    if (entry == nullptr) {
                        // A line that does not fit is kept, and under its
                        // name, so later charts and look-ups warn of it as a
                        // whole pass does.
                        if (indexed) {
                            index.misfits.push_back(
                                {at, static_cast<std::uint32_t>(
                                         std::min<long long>(line.number, UINT32_MAX))});
                            if (const std::string_view name =
                                    variableNameField(file.kind(), line.text);
                                !name.empty()) {
                                index.names.push_back({nameHash(catalogueNameKey(name)), at});
                            }
                        }
                        return true;
                    }
                    const CatalogueVariable& v = *entry;
                    if (indexed) {
                        index.names.push_back({nameHash(catalogueNameKey(v.name)), at});
                        if (isVariable(v)) {
                            index.places.push_back(
                                {static_cast<float>(v.decDeg), static_cast<float>(v.raDeg), at});
                        }
                    }
                    if (isVariable(v) && inCone(v.raDeg, v.decDeg)) {
                        found.push_back(v);
                    }
                    return true;
                },
                warn);
            if (indexed && identityOf(p) == before) {
                index.identity = *before;
                keepIndex(p, std::move(index));
            }
        } catch (const DataError& e) {
            warn(std::string(e.what()) + " (not used)");
        }
    }
    return found;
}

std::vector<std::filesystem::path> variableFilesIn(const std::vector<std::filesystem::path>& dirs) {
    static const char* const kNames[] = {"gcvs5.txt", "gcvs_cat.dat", "vsx.dat"};
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& dir : dirs) {
        std::error_code ec;
        if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
            continue;
        }
        std::vector<std::filesystem::path> here;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            std::string lowered = entry.path().filename().string();
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            for (std::size_t k = 0; k < std::size(kNames); ++k) {
                if (lowered == kNames[k]) {
                    here.push_back(entry.path());
                }
            }
        }
        // The GCVS first (its names and ranges), then the index.
        std::sort(here.begin(), here.end(), [&](const auto& a, const auto& b) {
            auto rank = [&](const std::filesystem::path& p) {
                std::string l = p.filename().string();
                std::transform(l.begin(), l.end(), l.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                for (std::size_t k = 0; k < std::size(kNames); ++k) {
                    if (l == kNames[k]) {
                        return k;
                    }
                }
                return std::size(kNames);
            };
            return rank(a) < rank(b) || (rank(a) == rank(b) && a < b);
        });
        files.insert(files.end(), here.begin(), here.end());
    }
    return files;
}

std::filesystem::path userDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "lyran";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "lyran";
    }
    return {};
}

std::string userDataFolderText() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return (std::filesystem::path(xdg) / "lyran").string() + "/";
    }
    return "~/.local/share/lyran/";
}

std::vector<std::filesystem::path> defaultVariableFiles() {
    return variableFilesIn({userDataFolder(), "/usr/share/lyran/catalogues"});
}

}  // namespace makechart
