#include "makechart/names/target_lookup.h"

#include <algorithm>
#include <memory>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/variable_catalogue.h"
#include "makechart/catalogues/variable_table.h"
#include "makechart/names/extra_variables.h"
#include "makechart/names/star_names.h"

namespace makechart {

namespace {

// The few names closest to the one asked for.
class CloseNames {
  public:
    explicit CloseNames(std::string key)
        : key_(std::move(key)), reach_(std::max<std::size_t>(2, key_.size() / 2)) {}

    void offer(std::string_view name, const std::string& key) {
        const std::size_t d = editDistance(key_, key);
        if (d > reach_) {
            return;
        }
        for (const auto& [distance, known] : best_) {
            if (known == name) {
                return;
            }
        }
        best_.emplace_back(d, std::string(name));
        std::stable_sort(best_.begin(), best_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (best_.size() > 5) {
            best_.pop_back();
        }
    }
    std::string text() const {
        std::string out;
        for (std::size_t i = 0; i < best_.size(); ++i) {
            out += (i == 0 ? "" : ", ") + best_[i].second;
        }
        return out;
    }

  private:
    std::string key_;
    std::size_t reach_;
    std::vector<std::pair<std::size_t, std::string>> best_;
};

void takeVariable(Target& t, const CatalogueVariable& v) {
    t.name = v.name;
    t.type = v.type;
    t.range = v.range;
    t.maximum = v.maximum;
    t.minimum = v.minimum;
    t.periodDays = v.periodDays;
    t.hasPosition = v.hasPosition;
    t.raDeg = v.raDeg;
    t.decDeg = v.decDeg;
    t.source = v.file;
    if (v.hip > 0) {
        t.hip = v.hip;
    }
}

void takeHipVariable(Target& t, const VariableStar& v) {
    t.name = v.name;
    t.type = v.type;
    t.range = v.range;
    t.maximum = v.maximum;
    t.minimum = v.minimum;
    t.periodDays = v.periodDays;
    t.hip = v.hip;
    t.source = "gcvs_hip_part.dat";
}

}  // namespace

Target lookUpTarget(std::string_view name, const LookupFiles& files,
                    const std::function<void(const std::string&)>& warn) {
    // The star catalogue's variable table is searched, not read whole: a
    // chart is made in a few milliseconds, and so is the look-up.
    const std::filesystem::path hipTablePath = files.starsDir / "gcvs_hip_part.dat";
    std::error_code ec;
    const bool haveTable = std::filesystem::exists(hipTablePath, ec);
    if (!haveTable && files.variableFiles.empty()) {
        throw DataError(hipTablePath.string() + ": cannot be opened");
    }
    auto tableEntry = [&](std::string_view n) -> std::optional<VariableStar> {
        return haveTable ? findVariableIn(hipTablePath, n) : std::nullopt;
    };
    std::vector<std::unique_ptr<VariableFile>> userFiles;
    for (const std::filesystem::path& p : files.variableFiles) {
        try {
            userFiles.push_back(std::make_unique<VariableFile>(p));
        } catch (const DataError& e) {
            if (files.filesNamed) {
                throw;
            }
            warn(std::string(e.what()) + " (not used)");
        }
    }
    // The first file that holds the variable under any of these names.
    auto fromUser = [&](const std::vector<std::string>& names) -> std::optional<CatalogueVariable> {
        for (const auto& f : userFiles) {
            if (std::optional<CatalogueVariable> v = f->find(names, warn, {})) {
                return v;
            }
        }
        return std::nullopt;
    };
    auto byHip = [&](std::int32_t hip) -> std::optional<VariableStar> {
        return haveTable ? variableOfHip(hipTablePath, hip) : std::nullopt;
    };

    // What the star catalogue's data know of the name: a catalogue number, a
    // variable of its table, a proper name or a designation, each leading to
    // a Hipparcos star.
    std::optional<std::int32_t> hip;
    std::string spelled;  // the data's own spelling of the name
    std::optional<VariableStar> packaged;
    std::vector<NamedStar> proper;
    bool properRead = false;
    // A well-known variable the package names nowhere.
    std::optional<ExtraVariable> extra;
    if (const std::optional<CatalogueNumber> number = parseCatalogueNumber(name)) {
        const std::filesystem::path crossIds = files.starsDir / "cross-id.dat";
        hip = hipOfCatalogueNumber(crossIds, *number);
        if (!hip && !(extra = extraVariableOf(*number))) {
            throw DataError("no star " + number->catalogue + " " + std::to_string(number->number) +
                            " in " + crossIds.string() + "; --ra and --dec chart any position");
        }
        spelled = number->catalogue + " " + std::to_string(number->number);
    } else if ((packaged = tableEntry(name))) {
        hip = packaged->hip;
    } else {
        proper = readStarNames(properNamesFile(files.starsDir));
        properRead = true;
        if ((hip = findProperName(proper, name))) {
            for (const NamedStar& s : proper) {
                if (s.hip == *hip) {
                    spelled = s.name;
                    break;
                }
            }
        } else if ((hip = findDesignation(readStarNames(files.starsDir / "name.fab"), name))) {
            spelled = std::string(name);
        }
    }
    if (hip && !packaged) {
        packaged = byHip(*hip);
    }
    if (!hip && !packaged && !extra) {
        extra = findExtraVariable(name);
    }

    // The user's catalogues come first, under the name as typed or as the
    // variable table writes it (one pass over each file).
    std::vector<std::string> names = {std::string(name)};
    if (packaged) {
        names.push_back(packaged->name);
    }
    if (extra) {
        names.push_back(extra->name);
    }
    Target t;
    if (std::optional<CatalogueVariable> u = fromUser(names)) {
        takeVariable(t, *u);
        // The same variable in the star catalogue's table is its Hipparcos star.
        if (hip) {
            t.hip = *hip;
        } else if (const std::optional<VariableStar> v = tableEntry(u->name)) {
            t.hip = v->hip;
        }
        return t;
    }
    if (packaged) {
        takeHipVariable(t, *packaged);
        return t;
    }
    if (hip) {
        t.hip = *hip;
        t.name = spelled;
        return t;
    }
    if (extra) {
        t.name = extra->name;
        t.type = extra->type;
        t.range = extra->range;
        t.maximum = extra->maximum;
        t.minimum = extra->minimum;
        t.hasPosition = true;
        t.raDeg = extra->raDeg;
        t.decDeg = extra->decDeg;
        t.source =
            "makechart's list of variables the package does not name (" + extra->source + ")";
        return t;
    }
    if (!properRead) {
        proper = readStarNames(properNamesFile(files.starsDir));
    }

    // Unknown: the closest names of every source.
    CloseNames close(nameKey(name));
    const std::vector<VariableStar> hipTable =
        haveTable ? readVariableTable(hipTablePath) : std::vector<VariableStar>();
    for (const VariableStar& v : hipTable) {
        close.offer(v.name, nameKey(v.name));
    }
    for (const NamedStar& s : proper) {
        close.offer(s.name, nameKey(s.name));
    }
    std::string where = hipTablePath.filename().string() + ", star_names.fab, name.fab";
    for (const auto& f : userFiles) {
        f->find(
            name, [](const std::string&) {},
            [&](std::string_view n) { close.offer(n, catalogueNameKey(n)); });
        where += ", " + f->path().filename().string();
    }
    std::string line = "no star \"" + std::string(name) + "\" in " + where;
    if (const std::string near = close.text(); !near.empty()) {
        line += "; close names: " + near;
    }
    line += "; --ra and --dec chart any position";
    if (userFiles.empty()) {
        // Only the package's tables were read: the GCVS or the VSX knows far
        // more variables.
        line +=
            "; for variables the package does not hold, put the GCVS (gcvs5.txt) or the VSX "
            "(vsx.dat) in " +
            userDataFolderText() + " or name it with --variables";
    }
    throw DataError(line);
}

}  // namespace makechart
