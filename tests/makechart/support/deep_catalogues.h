// Small deep catalogues written in their published layouts, for the tests:
// UCAC4 zone files with their index and high-proper-motion supplement, and
// Tycho-2's fixed-column lines, supplement and region index.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace makechart::testing {

struct Ucac4Star {
    Ucac4Star(double ra, double dec, double model = 0.0, std::optional<double> b = {},
              std::optional<double> v = {}, double pmRa = 0.0, double pmDec = 0.0,
              bool fast = false)
        : raDeg(ra),
          decDeg(dec),
          modelMag(model),
          apassB(b),
          apassV(v),
          pmRaMas(pmRa),
          pmDecMas(pmDec),
          motionInSupplement(fast) {}
    double raDeg = 0.0;
    double decDeg = 0.0;
    double modelMag = 0.0;  // 0: none
    std::optional<double> apassB;
    std::optional<double> apassV;
    double pmRaMas = 0.0;  // RA * cos Dec
    double pmDecMas = 0.0;
    bool motionInSupplement = false;  // written as 32767 with the motion in u4hpm.dat
};

struct Ucac4Layout {
    bool index = true;       // u4i/u4index.unf
    bool nested = true;      // zone files in u4b/ (else in the folder itself)
    std::vector<int> empty;  // zones written as empty files besides those holding stars
};

// Writes the stars into folder (u4b/zNNN, each zone in RA order, u4i/ beside
// it); returns the zones written.
std::vector<int> writeUcac4(const std::filesystem::path& folder, std::vector<Ucac4Star> stars,
                            const Ucac4Layout& layout = {});

struct Tycho2Star {
    int tyc1 = 1;
    int tyc2 = 1;
    double raDeg = 0.0;  // the mean position at epoch 2000.0, or the observed one
    double decDeg = 0.0;
    double pmRaMas = 0.0;
    double pmDecMas = 0.0;
    std::optional<double> bt;
    std::optional<double> vt;
    int hip = 0;
    bool noMeanPosition = false;  // pflag 'X': the observed position only
};

// One line of tyc2.dat (206 characters) and of suppl_1.dat (122), without the
// line end.
std::string tycho2MainLine(const Tycho2Star& star);
std::string tycho2SupplementLine(const Tycho2Star& star, char mflag = ' ');

// Writes folder/tyc2.dat (and suppl_1.dat when supplement is not empty) with
// CR LF line ends, and index.dat with regions of regionSize lines (each
// region's bounds those of its stars) when regionSize > 0.
void writeTycho2(const std::filesystem::path& folder, const std::vector<Tycho2Star>& main,
                 const std::vector<Tycho2Star>& supplement = {}, int regionSize = 0);

}  // namespace makechart::testing
