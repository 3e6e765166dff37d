#include "make_chart.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "angles.h"
#include "chart_headings.h"
#include "comparison_sequence.h"
#include "duplicate_stars.h"
#include "field_stars.h"
#include "geodesic_grid.h"
#include "stellarium_catalogue.h"
#include "target_lookup.h"
#include "variable_catalogue.h"

namespace makechart {

namespace {

// A catalogue star this close to the target is the target.
constexpr double kSameStarArcsec = 3.0;
// The brightest stars of the field kept while reading: room for the chart's
// most, and for the duplicates merged afterwards.
constexpr std::size_t kKeptStars = 2 * kMostStars;

double separationArcsec(double ra1, double dec1, double ra2, double dec2) {
    const Vec3 u = unitVector(ra1, dec1);
    const Vec3 v = unitVector(ra2, dec2);
    const Vec3 c = cross(u, v);
    return std::atan2(std::sqrt(dot(c, c)), dot(u, v)) * 180.0 / M_PI * 3600.0;
}

// How much a variable of the user's catalogues varies, for the sequence: an
// entry flagged constant is constant; otherwise its range (an amplitude read
// from the range text) or its type decides.
Variation sequenceVariation(const CatalogueVariable& v) {
    if (v.variability == Variability::constant) {
        return Variation::constant;
    }
    std::optional<double> maximum = v.maximum;
    std::optional<double> minimum = v.minimum;
    if (!minimum) {
        parseRange(v.range, maximum, minimum);
    }
    return variationOf(v.type, maximum, minimum);
}

std::vector<std::filesystem::path> variableFilesFor(const Options& o) {
    if (!o.variableFiles.empty() || !o.searchVariableFolders) {
        return o.variableFiles;
    }
    return defaultVariableFiles();
}

}  // namespace

std::string chartFileName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                   c == '_') {
            out += c;
        } else if (c == ' ' && !out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    // A long title makes a file name no folder takes ("File name too long"):
    // the name keeps its first characters, the title stays whole in the chart.
    if (out.size() > kMostFileNameCharacters) {
        out.resize(kMostFileNameCharacters);
    }
    while (!out.empty() && out.back() == '_') {
        out.pop_back();
    }
    return (out.empty() ? std::string("CHART") : out) + ".CHT";
}

MadeChart composeChart(const Options& o) {
    MadeChart made;
    // A line of a catalogue that explains a refusal must be seen even when
    // the chart is not made: given on at once where the caller asks for it.
    const auto warn = [&made, &o](const std::string& line) {
        if (o.warn) {
            o.warn(line);
        } else {
            made.warnings.push_back(line);
        }
    };
    // The catalogue is opened only when needed: a named variable needs its table
    // and Hipparcos star, a chart without --table its stars.
    std::unique_ptr<StellariumCatalogue> catalogue;
    auto openCatalogue = [&]() -> StellariumCatalogue& {
        if (!catalogue) {
            catalogue = std::make_unique<StellariumCatalogue>(o.starsDir, o.userStarsDir);
        }
        return *catalogue;
    };

    // The target.
    CatalogueStar target;
    std::string title;
    ChartDescription description;
    // The variables no comparison star may be, and the sequence to choose.
    KnownVariables known;
    SequenceRequest sequence;
    sequence.most = o.comparisons;
    sequence.labels = o.letterLabels ? LabelStyle::letters : LabelStyle::magnitudes;
    if (o.comparisons > 0) {
        known.addHipsOf(o.starsDir / "gcvs_hip_part.dat");
    }
    const std::vector<std::filesystem::path> variableFiles = variableFilesFor(o);
    if (!o.hasPosition) {
        const Target t =
            lookUpTarget(o.name, {o.starsDir, variableFiles, !o.variableFiles.empty()}, warn);
        if (t.hip > 0) {
            // Named later with the field's other stars.
            if (!openCatalogue().findHip(t.hip, target, false)) {
                throw DataError(t.name + ": its star HIP " + std::to_string(t.hip) +
                                " is in none of the star files of " + o.starsDir.string());
            }
        } else if (t.hasPosition) {
            // Placed by the catalogue's position; the star there, if any, is
            // found below.
            target.raDeg = t.raDeg;
            target.decDeg = t.decDeg;
            target.source = StarSource::position;
        } else {
            throw DataError(t.name + ": " + t.source + " gives no position for it");
        }
        title = t.name;
        description.name = t.name;
        description.type = t.type;
        description.range = t.range;
        target.identifier = t.name;
        sequence.maximum = t.maximum;
        sequence.minimum = t.minimum;
    } else {
        target.raDeg = o.raDeg;
        target.decDeg = o.decDeg;
        target.source = StarSource::position;
        title = o.title.empty() ? positionName(o.raDeg, o.decDeg) : o.title;
        target.identifier = o.title;
        description.name = o.title;
    }

    // The source and the field.
    std::unique_ptr<TableCatalogue> table;
    CatalogueSource* source = nullptr;
    if (!o.table.empty()) {
        table = std::make_unique<TableCatalogue>(o.table, o.columns);
        source = table.get();
    } else {
        source = &openCatalogue();
    }
    const double faintest = source->faintestMagnitude();
    // Stars are asked for down to the limit given; the chart claims no more
    // than the source reaches.
    const double limit = o.limit.value_or(faintest);
    made.limit = std::min(limit, faintest);
    made.fieldArcmin = o.fieldArcmin.value_or(faintest >= 13.5 ? 30.0 : 120.0);
    made.tickArcmin = tickArcmin(made.fieldArcmin);
    made.source = source->description();

    const double half = made.fieldArcmin / 2.0 / 60.0 * M_PI / 180.0;  // radians
    // The cone holds the square's corners, with room for the stars' motion
    // between 1950 and 2000.
    const double radiusDeg = std::atan(std::sqrt(2.0) * std::tan(half)) * 180.0 / M_PI + 0.2;
    // The variables of the user's catalogues in the field: no comparison star
    // is one of them.
    if (o.comparisons > 0 && !variableFiles.empty()) {
        for (const CatalogueVariable& v :
             variablesInCone(variableFiles, target.raDeg, target.decDeg, radiusDeg, warn)) {
            known.addPlace(v.raDeg, v.decDeg, sequenceVariation(v));
        }
    }
    // Only the stars the chart can hold are kept while the source is read.
    FieldStars field({target.raDeg, target.decDeg}, half, kKeptStars,
                     table == nullptr ? target.hip : 0);
    source->readCone(target.raDeg, target.decDeg, radiusDeg, limit, field);
    std::vector<CatalogueStar> found = field.takeStars();
    source->nameStars(found);
    mergeDuplicates(found);

    Chart chart;
    chart.fieldArcmin = made.fieldArcmin;
    chart.tickArcmin = made.tickArcmin;
    chart.mirrored = o.mirror;
    made.mirrored = o.mirror;
    // In the catalogue the variable is its own Hipparcos star; in a table, and
    // for a position, it is the star nearest to the place within a few
    // arcseconds.
    std::optional<std::size_t> targetIndex;
    const bool byHip = target.hip > 0 && table == nullptr;
    double nearest = kSameStarArcsec;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const CatalogueStar& s = found[i];
        if (byHip) {
            if (s.hip == target.hip) {
                targetIndex = i;
                break;
            }
            continue;
        }
        const double d = separationArcsec(s.raDeg, s.decDeg, target.raDeg, target.decDeg);
        if (d <= nearest) {
            nearest = d;
            targetIndex = i;
        }
    }
    if (!targetIndex) {
        // Fainter than the limit, or missing from the table: the target is added.
        std::vector<CatalogueStar> one{target};
        if (table == nullptr) {
            source->nameStars(one);  // for its motion; its legend is its own name
        }
        found.push_back(one.front());
        targetIndex = found.size() - 1;
    }
    // The chart is centred on the marked star's place at the chart's epoch.
    const SkyPoint centre = chartPosition(found[*targetIndex], o.epoch);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const CatalogueStar& s = found[i];
        double xi = 0.0;
        double eta = 0.0;
        if (!standardCoordinates(chartPosition(s, o.epoch), centre, xi, eta)) {
            continue;
        }
        const bool isTarget = i == *targetIndex;
        if (!isTarget && (std::fabs(xi) > std::tan(half) || std::fabs(eta) > std::tan(half))) {
            continue;
        }
        ChartStar c;
        c.point = chartPoint(xi, eta, made.fieldArcmin, o.mirror);
        c.hasMagnitude = s.hasMagnitude;
        c.magnitude = s.magnitude;
        c.source = s.source;
        c.legend = s.identifier;
        c.variation = known.variationOf(s);
        c.raDeg = s.raDeg;
        c.decDeg = s.decDeg;
        c.colourBV = s.colourBV;
        c.photometrySource = !s.photometrySource.empty() ? s.photometrySource
                             : table != nullptr          ? o.table.filename().string()
                                                         : std::string("Stellarium");
        if (isTarget) {
            c.isVariable = true;
            if (!target.identifier.empty()) {
                c.legend = target.identifier;
            }
        }
        chart.stars.push_back(std::move(c));
    }

    // The headings say what the chart holds: the stars kept, the faintest of
    // them and how many were left out.
    chart.starsLeftOutBefore = field.leftOut() + keepBrightest(chart.stars);
    for (const ChartStar& s : chart.stars) {
        if (s.hasMagnitude && !s.isVariable) {
            made.faintestHeld = std::max(made.faintestHeld.value_or(s.magnitude), s.magnitude);
        }
    }
    description.centre = centre;
    description.epoch = o.epoch;
    description.fieldArcmin = made.fieldArcmin;
    description.tickArcmin = made.tickArcmin;
    description.faintestHeld = made.faintestHeld;
    description.starsWritten = chart.stars.size();
    description.starsLeftOut = chart.starsLeftOutBefore;
    description.source =
        table != nullptr ? "table " + o.table.filename().string() : "Stellarium catalogue";
    description.mirrored = o.mirror;
    const ChartHeadings headings = composeHeadings(description);
    chart.headings = headings.headings;
    chart.frameLine = headings.frameLine;
    chart.scaleLine = headings.scaleLine;
    sequence.depth = made.limit;
    chart.sequence = sequence;
    made.chart = makeChartText(std::move(chart));
    made.path = o.output.empty() ? std::filesystem::path(chartFileName(title)) : o.output;
    return made;
}

MadeChart makeChart(const Options& o) {
    MadeChart made = composeChart(o);
    writeChartFile(made.path, made.chart.text, o.force);
    return made;
}

}  // namespace makechart
