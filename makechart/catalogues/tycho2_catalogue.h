// Tycho-2 as it unpacks: the main catalogue tyc2.dat (catalog.dat on the
// original discs) of fixed-column lines, the supplement suppl_1.dat and the
// region index index.dat when present. Johnson V and B-V come from BT and VT by
// the catalogue's own transformation (V = VT - 0.090 (BT - VT), B-V = 0.850
// (BT - VT)); positions are at epoch 2000.0: the mean position as given (the
// catalogue brought it there with its motion), the observed one where there is
// no mean one, and the supplement's (epoch 1991.25) moved along its motion.
// With the index a cone reads only the sky regions it touches, a block at a
// time; without it the whole file, a block at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

class ReadOnlyFile;
class SkyCone;

// A line of tyc2.dat or suppl_1.dat as a star; false for a line that does not
// fit the layout or has no position or magnitude.
bool tycho2MainStar(std::string_view line, CatalogueStar& star);
bool tycho2SupplementStar(std::string_view line, CatalogueStar& star);

class Tycho2Catalogue : public CatalogueSource {
  public:
    // folder holds tyc2.dat (or catalog.dat); throws DataError when it does not
    // or the file does not have the catalogue's fixed-length lines.
    explicit Tycho2Catalogue(const std::filesystem::path& folder,
                             std::function<void(const std::string&)> warn = {});
    ~Tycho2Catalogue() override;

    void readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                  StarSink& sink) override;
    double faintestMagnitude() const override;
    std::string description() const override;

    bool hasIndex() const { return !regions_.empty(); }
    long long linesRead() const { return linesRead_; }  // for tests and measuring

  private:
    struct Lines;
    struct Region {
        long long first = 0;  // 0-based line of its first main-catalogue star
        long long end = 0;    // one past its last
        long long firstSupplement = 0;
        long long endSupplement = 0;
        double raMin = 0.0;
        double raMax = 0.0;
        double decMin = 0.0;
        double decMax = 0.0;
    };
    void loadIndex(const std::filesystem::path& path);
    void readLines(const Lines& file, long long first, long long end, bool supplement,
                   const SkyCone& cone, double faintestMag, StarSink& sink);

    std::unique_ptr<Lines> main_;
    std::unique_ptr<Lines> supplement_;
    std::vector<Region> regions_;
    std::function<void(const std::string&)> warn_;
    long long linesRead_ = 0;
};

}  // namespace makechart
