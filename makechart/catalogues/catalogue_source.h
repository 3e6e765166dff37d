// What every star catalogue offers makechart: the stars in a cone about a
// point, with J2000 positions at epoch 2000.0, proper motions, magnitudes and
// identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/printable_text.h"

namespace makechart {

// Bad or missing data: a file that cannot be read or does not match its layout,
// an unknown star name. The text is the one line the user sees, its control
// bytes escaped (the text often quotes a file's line or what was typed), so
// that what() is never cut by a NUL nor carries an escape sequence.
struct DataError : std::runtime_error {
    explicit DataError(const std::string& text) : std::runtime_error(lyran::printableText(text)) {}
};

// Where a chart's star came from: the code field of its star line.
enum class StarSource : std::int16_t {
    hipparcos = 1,  // a star catalogue record with a Hipparcos number
    catalogue = 2,  // a fainter star catalogue record, without identifiers
    table = 3,      // a row of the user's table
    position = 4,   // the chart's target where no catalogue star stands
};

struct CatalogueStar {
    double raDeg = 0.0;   // J2000 right ascension at epoch 2000.0
    double decDeg = 0.0;  // J2000 declination at epoch 2000.0
    // Proper motion in milliarcseconds a year: along the parallel (the change of
    // right ascension times cos dec) and along the meridian.
    double pmRaMas = 0.0;
    double pmDecMas = 0.0;
    bool hasMagnitude = false;
    double magnitude = 0.0;  // V, or the catalogue's nearest to it
    std::int32_t hip = 0;    // Hipparcos number, 0 for none
    // Which component of a Hipparcos multiple star this is (a catalogue's own
    // numbering; 0 for none).
    std::uint8_t component = 0;
    std::string identifier;  // the best name the source knows, may be empty
    StarSource source = StarSource::catalogue;
    std::optional<double> colourBV;  // B-V in magnitudes, where known
    // The catalogue that gave the magnitude: "APASS", "Tycho-2", "Stellarium",
    // "UCAC4", a table's name; empty where the source does not say.
    std::string photometrySource;
};

// Receives the stars a source reads, one at a time, so that a source never
// holds more than the stars the receiver keeps.
class StarSink {
  public:
    virtual ~StarSink() = default;
    virtual void take(CatalogueStar& star) = 0;
    // The right ascensions the sink can take stars without a Hipparcos
    // number of between two declinations: within halfWidthDeg of
    // centreRaDeg; false where it takes any. A source may leave the rest
    // unread.
    virtual bool raWindow(double decLoDeg, double decHiDeg, double& centreRaDeg,
                          double& halfWidthDeg) const {
        (void)decLoDeg;
        (void)decHiDeg;
        (void)centreRaDeg;
        (void)halfWidthDeg;
        return false;
    }
};

class CatalogueSource {
  public:
    virtual ~CatalogueSource() = default;
    // Hands the stars within radiusDeg of (raDeg, decDeg) down to faintestMag
    // (stars without a magnitude are always included) to the sink, without
    // their names.
    virtual void readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                          StarSink& sink) = 0;
    // Gives the stars kept from readCone their names (and where the source has
    // better ones, their motions), all in one pass over the source's tables.
    virtual void nameStars(std::vector<CatalogueStar>& stars) { (void)stars; }
    // readCone and nameStars into one list: for small fields and tests.
    std::vector<CatalogueStar> starsInCone(double raDeg, double decDeg, double radiusDeg,
                                           double faintestMag);
    // The faintest magnitude the source reaches.
    virtual double faintestMagnitude() const = 0;
    // A few words for the chart's summary: "stellarium catalogue", "table X.csv".
    virtual std::string description() const = 0;
};

}  // namespace makechart
