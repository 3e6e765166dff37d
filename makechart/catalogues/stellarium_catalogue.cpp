#include "makechart/catalogues/stellarium_catalogue.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "makechart/catalogues/hipparcos_errata.h"

namespace makechart {

StellariumCatalogue::StellariumCatalogue(const std::filesystem::path& installedDir,
                                         const std::filesystem::path& userDir)
    : installedDir_(installedDir), grids_(kMaxZoneLevel + 1) {
    // One file per catalogue number; the user's folder wins.
    std::map<int, std::filesystem::path> chosen;
    for (const std::filesystem::path& dir : {installedDir, userDir}) {
        if (dir.empty()) {
            continue;
        }
        // The zone files' names in name order: of two names of one number
        // the later counts. A missing folder, or a file of that name, lists
        // nothing.
        std::vector<std::string> names;
        if (DIR* listing = ::opendir(dir.c_str())) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::optional<ZoneFileName> m = zoneFileName(entry->d_name);
                if (m && m->catalogue.size() < 4) {
                    names.emplace_back(entry->d_name);
                }
            }
            ::closedir(listing);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            chosen[std::stoi(std::string(zoneFileName(name)->catalogue))] = dir / name;
        }
    }
    if (chosen.empty()) {
        throw DataError(installedDir.string() + ": no star catalogue files (stars_*.cat)");
    }
    for (const auto& [number, p] : chosen) {
        files_.emplace_back(p);
    }
}

const ZoneLevel& StellariumCatalogue::grid(int level) {
    ZoneLevel& g = grids_.at(static_cast<std::size_t>(level));
    if (g.zones.empty()) {
        g = makeZoneLevel(level);
    }
    return g;
}

void StellariumCatalogue::openHipTables() {
    if (hipTablesOpen_) {
        return;
    }
    hipTablesOpen_ = true;
    if (!indexCache_.empty()) {
        crossIdIndex_ = HipLineIndex::open(installedDir_ / "cross-id.dat", indexCache_);
        motionIndex_ = HipLineIndex::open(installedDir_ / "hip_pm.dat", indexCache_);
    }
}

const std::vector<std::string>& StellariumCatalogue::componentLetters() {
    if (!lettersRead_) {
        lettersRead_ = true;
        componentLetters_ = readComponentLetters(installedDir_ / "stars_hip_cids_0v0_0.cat");
    }
    return componentLetters_;
}

void StellariumCatalogue::nameStars(std::vector<CatalogueStar>& stars) {
    std::vector<std::int32_t> hips;
    for (const CatalogueStar& s : stars) {
        if (s.hip > 0) {
            hips.push_back(s.hip);
        }
    }
    if (hips.empty()) {
        return;
    }
    openHipTables();
    const std::vector<CrossIds> crossIds =
        lookUpCrossIds(installedDir_ / "cross-id.dat", hips, crossIdIndex_.get());
    const std::vector<ProperMotion> motions =
        lookUpHipMotions(installedDir_ / "hip_pm.dat", hips, motionIndex_.get());
    const auto byHip = [](const auto& entry, std::int32_t hip) { return entry.hip < hip; };
    for (CatalogueStar& star : stars) {
        if (star.hip <= 0) {
            continue;
        }
        // Of a star's lines, its component's; without the letters file every
        // component takes the first line's names. The letters are read only
        // for a star of more than one line.
        const CrossIds* ids = nullptr;
        for (auto it = std::lower_bound(crossIds.begin(), crossIds.end(), star.hip, byHip);
             it != crossIds.end() && it->hip == star.hip; ++it) {
            if (ids == nullptr) {
                ids = &*it;
                continue;
            }
            const std::vector<std::string>& letters = componentLetters();
            if (star.component < letters.size() && it->component == letters[star.component]) {
                ids = &*it;
            }
        }
        star.identifier = bestIdentifier(star.hip, ids);
        // The motions packed into the Hipparcos records do not agree with the
        // published ones (their directions are off by up to tens of degrees), so
        // the package's own table of Hipparcos motions is used for these stars.
        const auto motion = std::lower_bound(motions.begin(), motions.end(), star.hip, byHip);
        if (motion != motions.end() && motion->hip == star.hip) {
            star.pmRaMas = motion->raMas;
            star.pmDecMas = motion->decMas;
        }
    }
}

void StellariumCatalogue::readCone(double raDeg, double decDeg, double radiusDeg,
                                   double faintestMag, StarSink& sink) {
    const Vec3 target = unitVector(raDeg, decDeg);
    const double radius = radiusDeg * M_PI / 180.0;
    const double cosRadius = std::cos(radius);
    int deepest = 0;
    for (const StarZoneFile& file : files_) {
        deepest = std::max(deepest, file.level());
    }
    const std::vector<std::vector<std::size_t>> zones = zonesNearEachLevel(deepest, target, radius);
    for (const StarZoneFile& file : files_) {
        if (file.brightestMagnitude() > faintestMag) {
            continue;  // every star of the file is fainter than asked for
        }
        const double largest = largestOffset(file.level());
        const StarZoneFile::Cone cone{target, cosRadius, faintestMag};
        file.readZones(zones[static_cast<std::size_t>(file.level())], largest, cone,
                       [&](CatalogueStar& s) {
                           correctPosition(s);
                           sink.take(s);
                       });
    }
}

bool StellariumCatalogue::findHip(std::int32_t hip, CatalogueStar& out, bool withName) {
    for (const StarZoneFile& file : files_) {
        if (file.findHip(hip, out)) {
            correctPosition(out);
            if (withName) {
                std::vector<CatalogueStar> one{out};
                nameStars(one);
                out = one.front();
            }
            return true;
        }
    }
    return false;
}

double StellariumCatalogue::faintestMagnitude() const {
    // The Hipparcos files hold a few stars far fainter than the rest of them;
    // the catalogue's reach is that of its fainter files, where there are any.
    double faintest = -100.0;
    for (const StarZoneFile& file : files_) {
        if (file.type() != 0) {
            faintest = std::max(faintest, file.faintestMagnitude());
        }
    }
    if (faintest > -100.0) {
        return faintest;
    }
    for (const StarZoneFile& file : files_) {
        faintest = std::max(faintest, file.faintestMagnitude());
    }
    return faintest;
}

std::string StellariumCatalogue::description() const {
    long long count = 0;
    for (const StarZoneFile& file : files_) {
        count += file.starCount();
    }
    return "star catalogue of " + std::to_string(count) + " stars in " +
           std::to_string(files_.size()) + " files";
}

}  // namespace makechart
