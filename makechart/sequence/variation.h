// How much a star of a variable star catalogue varies, as the comparison
// sequence sees it: a star whose catalogue range reaches 0.1 mag (or, without
// a range, whose type varies that much) is never a comparison star; a
// micro-variable stays usable and is marked in the chart's table.
#pragma once

#include <optional>
#include <string_view>

namespace makechart {

enum class Variation {
    constant,       // not in a variable catalogue, or listed as constant (CST)
    microVariable,  // varies by less than 0.1 mag
    variable,       // 0.1 mag or more: no comparison star
};

// The least range that makes a star variable for the sequence.
constexpr double kVariableRange = 0.1;

// The variation of a catalogue entry. The range decides when the catalogue
// gives both ends (maximum and minimum, or the maximum and an amplitude turned
// into a minimum); without it, the type does: eclipsing binaries, Miras,
// semiregulars, irregulars, Cepheids, RR Lyrae stars, cataclysmics, R CrB, S
// Dor, Z And, FU Ori, gamma Cas and flare stars vary by more than 0.1 mag,
// other types (delta Sct, beta Cep, alpha CVn, BY Dra, ellipsoidal...) and
// an entry without type or range less.
// "CST" (any uncertainty mark aside) is constant.
Variation variationOf(std::string_view type, std::optional<double> maximum,
                      std::optional<double> minimum);

// The stronger of two: a star in two catalogues counts as the more variable.
Variation stronger(Variation a, Variation b);

}  // namespace makechart
