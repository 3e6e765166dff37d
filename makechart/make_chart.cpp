#include "makechart/make_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "makechart/catalogues/catalogue_folders.h"
#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/stellarium_catalogue.h"
#include "makechart/catalogues/table_catalogue.h"
#include "makechart/catalogues/variable_catalogue.h"
#include "makechart/field/angles.h"
#include "makechart/field/duplicate_stars.h"
#include "makechart/field/field_stars.h"
#include "makechart/field/merged_stars.h"
#include "makechart/names/target_lookup.h"
#include "makechart/sequence/comparison_sequence.h"
#include "makechart/sequence/sequence_table.h"
#include "makechart/text/chart_headings.h"

namespace makechart {

namespace {

// A catalogue star this close to the target is the target.
constexpr double kSameStarArcsec = 3.0;
// The brightest stars of the field kept while reading: room for the chart's
// most, and for the duplicates merged afterwards.
constexpr std::size_t kKeptStars = 2 * kMostStars;
using Warn = std::function<void(const std::string&)>;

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

// The sources a chart reads: the user's variable catalogues, and for the
// field's stars the user's table or the star catalogue. The catalogue is
// opened only when needed: a named variable needs its Hipparcos star, a chart
// without --table its stars.
struct ChartSources {
    std::vector<std::filesystem::path> variableFiles;
    std::unique_ptr<StellariumCatalogue> catalogue;
    std::unique_ptr<TableCatalogue> table;
    CatalogueSource* stars = nullptr;  // the table or the catalogue
    // The deep catalogues the user downloaded (without --table), in the order
    // they are merged, with their names for the heading.
    std::vector<std::unique_ptr<CatalogueSource>> deep;
    std::vector<std::string> deepNames;
    std::string tableName;  // the table's file name

    StellariumCatalogue& openCatalogue(const Options& o) {
        if (!catalogue) {
            catalogue = std::make_unique<StellariumCatalogue>(o.starsDir, o.userStarsDir);
            catalogue->setIndexCache(o.cacheDir);
        }
        return *catalogue;
    }
};

// The star the chart is about, and what the chart says of it.
struct ChartTarget {
    // Its place; for a named Hipparcos star, the catalogue's record. Its
    // identifier is the legend the chart gives it (empty: the source's).
    CatalogueStar star;
    std::string title;              // the file name is made from it
    ChartDescription description;   // its name, type and range
    std::optional<double> maximum;  // the variable's range, for the sequence
    std::optional<double> minimum;
};

// The field asked of the source, and what the chart may claim of it.
struct FieldPlan {
    double limit = 0.0;         // the faintest asked for
    double claimedLimit = 0.0;  // at most the faintest the source has
    double fieldArcmin = 0.0;
    int tickArcmin = 0;
    double half = 0.0;          // half the field's side, radians
    double radiusDeg = 0.0;     // the cone the known variables are looked for in
    double readRadiusDeg = 0.0;  // the cone the stars are read from
    double marginRad = kMotionMarginRad;  // the room read beyond the square
    std::string sourceSummary;  // the source's own description
    bool packageOnly = false;   // the deep catalogues left aside
};

// The package's own catalogue, as named on a heading and as a star's
// photometry.
const char* const kPackageName = "Stellarium";

// The field's stars as read, named and merged, with the variable's among them.
struct FieldRead {
    std::vector<CatalogueStar> stars;
    // The target when no star of the field is it, standing after the others:
    // held apart, so that adding it moves none of them.
    std::optional<CatalogueStar> added;
    std::size_t leftOut = 0;   // left out while reading
    std::size_t variable = 0;  // the variable's star in stars
    // The names of the deep catalogues that gave stars, in merge order, and
    // whether the package gave any.
    std::vector<std::string> deepUsed;
    bool packageUsed = false;

    std::size_t count() const { return stars.size() + (added ? 1 : 0); }
    const CatalogueStar& star(std::size_t i) const { return i < stars.size() ? stars[i] : *added; }
};

// The field's stars on the chart, about the variable's place.
struct ProjectedField {
    SkyPoint centre;
    std::vector<ChartStar> stars;
};

// The stars the chart holds: the brightest kMostStars, and what the headings
// say of them.
struct HeldStars {
    std::size_t leftOut = 0;  // while reading and beyond kMostStars
    std::optional<double> faintest;
};

// The target: a name looked up in every source that names stars, or a
// position with its title.
ChartTarget resolveTarget(const Options& o, ChartSources& sources, const Warn& warn) {
    ChartTarget target;
    CatalogueStar& star = target.star;
    if (o.hasPosition) {
        star.raDeg = o.raDeg;
        star.decDeg = o.decDeg;
        star.source = StarSource::position;
        star.identifier = o.title;
        target.title = o.title.empty() ? positionName(o.raDeg, o.decDeg) : o.title;
        target.description.name = o.title;
        return target;
    }
    const Target t =
        lookUpTarget(o.name, {o.starsDir, sources.variableFiles, !o.variableFiles.empty()}, warn);
    if (t.hip > 0) {
        // Named later with the field's other stars.
        if (!sources.openCatalogue(o).findHip(t.hip, star, false)) {
            throw DataError(t.name + ": its star HIP " + std::to_string(t.hip) +
                            " is in none of the star files of " + o.starsDir.string());
        }
    } else if (t.hasPosition) {
        // Placed by the catalogue's position; the star there, if any, is found
        // with the field.
        star.raDeg = t.raDeg;
        star.decDeg = t.decDeg;
        star.source = StarSource::position;
    } else {
        throw DataError(t.name + ": " + t.source + " gives no position for it");
    }
    star.identifier = t.name;
    target.title = t.name;
    target.description.name = t.name;
    target.description.type = t.type;
    // A star found without a range says so: its sequence then spans the
    // field's magnitudes round its own.
    target.description.range = t.range.empty() ? std::string(kRangeUnknown) : t.range;
    target.maximum = t.maximum;
    target.minimum = t.minimum;
    return target;
}

// The field's source: the user's table, or the star catalogue with the deep
// catalogues found (--catalogue, else those under the user's data folder).
void openStarSource(const Options& o, ChartSources& sources, const Warn& warn) {
    if (!o.table.empty()) {
        sources.table = std::make_unique<TableCatalogue>(o.table, o.columns);
        sources.stars = sources.table.get();
        sources.tableName = o.table.filename().string();
        return;
    }
    sources.stars = &sources.openCatalogue(o);
    const std::filesystem::path root =
        o.searchCatalogueFolders ? defaultCatalogueRoot() : std::filesystem::path();
    for (const CatalogueFolder& f : findCatalogueFolders(o.catalogueDirs, root)) {
        sources.deep.push_back(openCatalogueFolder(f, warn));
        sources.deepNames.push_back(f.name);
    }
}

// The side of the field for a depth, as observers' chart scales go: deeper
// charts show less sky, so that they stay readable.
double fieldForDepth(double depth) {
    return depth <= 10.5 ? 120.0 : depth <= 12.0 ? 60.0 : depth <= 14.0 ? 30.0 : 15.0;
}

// The field's plan: its side and tick spacing, the limit, the cone to read.
// A widened field gives its side and limit.
FieldPlan planField(const Options& o, const ChartSources& sources, const ChartTarget& target,
                    std::optional<double> side = std::nullopt,
                    std::optional<double> limit = std::nullopt) {
    FieldPlan plan;
    const CatalogueSource& source = *sources.stars;
    const double faintest = source.faintestMagnitude();
    if (sources.deep.empty()) {
        // Stars are asked for down to the limit given; the chart claims no
        // more than the source reaches.
        plan.limit = limit ? *limit : o.limit.value_or(faintest);
        plan.claimedLimit = std::min(plan.limit, faintest);
        plan.fieldArcmin = side ? *side : o.fieldArcmin.value_or(faintest >= 13.5 ? 30.0 : 120.0);
        plan.sourceSummary = source.description();
    } else {
        // With deep catalogues the chart reaches one magnitude below the
        // variable's minimum where they do (never less deep than the
        // package), and the field follows the depth.
        double deepest = faintest;
        for (const auto& d : sources.deep) {
            deepest = std::max(deepest, d->faintestMagnitude());
        }
        const double depth =
            target.minimum ? std::min(std::max(*target.minimum + 1.0, faintest), deepest) : deepest;
        plan.limit = limit ? *limit : o.limit.value_or(depth);
        plan.claimedLimit = std::min(plan.limit, deepest);
        plan.fieldArcmin = side ? *side : o.fieldArcmin.value_or(fieldForDepth(plan.claimedLimit));
        std::vector<std::string> names = sources.deepNames;
        names.push_back(kPackageName);
        plan.sourceSummary = joinedSourceNames(names);
        // A widened field no deeper than the package reads the package alone:
        // the deep catalogues add no star there, and reading them over many
        // degrees again and again would take long.
        plan.packageOnly = side.has_value() && plan.limit <= faintest;
    }
    plan.tickArcmin = tickArcmin(plan.fieldArcmin);
    plan.half = plan.fieldArcmin / 2.0 / 60.0 * M_PI / 180.0;
    // The cone holds the square's corners, with room for the stars' motion
    // between 1950 and 2000.
    plan.radiusDeg = std::atan(std::sqrt(2.0) * std::tan(plan.half)) * 180.0 / M_PI + 0.2;
    // A B1950 chart moves each star along its motion and into FK4, and
    // reads all of that room; a J2000 chart only what its square needs.
    plan.readRadiusDeg = plan.radiusDeg;
    if (o.epoch == ChartEpoch::j2000) {
        plan.marginRad = j2000MarginRad(plan.half, target.star.decDeg);
        if (plan.marginRad < kMotionMarginRad) {
            plan.readRadiusDeg =
                std::atan(std::sqrt(2.0) * std::tan(plan.half + plan.marginRad)) * 180.0 / M_PI *
                (1.0 + 1e-9);
        }
    }
    return plan;
}

// The variables of the package's variable table and of the user's catalogues
// in the field, with how much they vary: a variable is no comparison star, a
// micro-variable is one marked as such. Gathered before the field is read,
// so the catalogues' warnings come first.
KnownVariables knownVariables(const Options& o, const ChartSources& sources,
                              const ChartTarget& target, const FieldPlan& plan, const Warn& warn) {
    KnownVariables known;
    if (o.comparisons == 0) {
        return known;
    }
    known.addHipsOf(o.starsDir / "gcvs_hip_part.dat", o.cacheDir);
    if (!sources.variableFiles.empty()) {
        for (const CatalogueVariable& v :
             variablesInCone(sources.variableFiles, target.star.raDeg, target.star.decDeg,
                             plan.radiusDeg, warn)) {
            known.addPlace(v.raDeg, v.decDeg, sequenceVariation(v));
        }
    }
    return known;
}

// The field: only the stars the chart can hold are kept while each source is
// read; the package's are then named, the deep catalogues' merged with them
// (one star for the records of it, its best photometry) and the duplicate
// records of one source merged.
FieldRead readField(const ChartSources& sources, const ChartTarget& target, const FieldPlan& plan) {
    const CatalogueStar& t = target.star;
    FieldStars field({t.raDeg, t.decDeg}, plan.half, kKeptStars,
                     sources.table == nullptr ? t.hip : 0, plan.marginRad);
    sources.stars->readCone(t.raDeg, t.decDeg, plan.readRadiusDeg, plan.limit, field);
    FieldRead read;
    read.stars = field.takeStars();
    read.leftOut = field.leftOut();
    sources.stars->nameStars(read.stars);
    // Each magnitude says where it came from: the package, or the table.
    const std::string photometry =
        sources.table != nullptr ? sources.tableName : std::string(kPackageName);
    for (CatalogueStar& s : read.stars) {
        if (s.hasMagnitude && s.photometrySource.empty()) {
            s.photometrySource = photometry;
        }
    }
    if (!sources.deep.empty() && !plan.packageOnly) {
        std::vector<SourceStars> lists;
        lists.push_back({kPackageName, std::move(read.stars)});
        for (std::size_t i = 0; i < sources.deep.size(); ++i) {
            FieldStars deep({t.raDeg, t.decDeg}, plan.half, kKeptStars, t.hip,
                            plan.marginRad);
            sources.deep[i]->readCone(t.raDeg, t.decDeg, plan.readRadiusDeg, plan.limit, deep);
            lists.push_back({sources.deepNames[i], deep.takeStars()});
            read.leftOut += deep.leftOut();
        }
        MergeResult merged = mergeSources(std::move(lists));
        read.stars = std::move(merged.stars);
        for (const std::string& name : merged.sourcesUsed) {
            if (name != kPackageName) {
                read.deepUsed.push_back(name);
            } else {
                read.packageUsed = true;
            }
        }
    }
    mergeDuplicates(read.stars);
    return read;
}

// The variable's star: in the catalogue its own Hipparcos star; in a table,
// and for a position, the star nearest to the place within a few arcseconds.
// Fainter than the limit, or missing from the table, the target is added.
void findVariableStar(FieldRead& field, const ChartSources& sources, const ChartTarget& target) {
    const CatalogueStar& t = target.star;
    std::optional<std::size_t> found;
    const bool byHip = t.hip > 0 && sources.table == nullptr;
    double nearest = kSameStarArcsec;
    for (std::size_t i = 0; i < field.stars.size(); ++i) {
        const CatalogueStar& s = field.stars[i];
        if (byHip) {
            if (s.hip == t.hip) {
                found = i;
                break;
            }
            continue;
        }
        // No two places are nearer than their declinations: a star whose
        // declination is further off than the nearest yet is passed over
        // (with room for rounding) before the separation is worked out.
        if (std::fabs(s.decDeg - t.decDeg) * 3600.0 > nearest + 1e-6) {
            continue;
        }
        const double d = separationArcsec(s.raDeg, s.decDeg, t.raDeg, t.decDeg);
        if (d <= nearest) {
            nearest = d;
            found = i;
        }
    }
    if (found) {
        field.variable = *found;
        return;
    }
    std::vector<CatalogueStar> one{t};
    if (sources.table == nullptr) {
        sources.stars->nameStars(one);  // for its motion; its legend is its own name
    }
    field.added = std::move(one.front());
    field.variable = field.stars.size();
}

// The field projected about the variable's place at the chart's epoch: the
// stars of the square, the variable marked, the known variables flagged.
ProjectedField projectField(const Options& o, const FieldRead& field, const ChartTarget& target,
                            const FieldPlan& plan, const KnownVariables& known) {
    ProjectedField projected;
    projected.centre = chartPosition(field.star(field.variable), o.epoch);
    const TangentPlane plane(projected.centre);
    const SquareReach reach(projected.centre, plan.half);
    const double edge = std::tan(plan.half);
    projected.stars.reserve(std::min(field.count(), kKeptStars));
    for (std::size_t i = 0; i < field.count(); ++i) {
        const CatalogueStar& s = field.star(i);
        const bool isTarget = i == field.variable;
        const SkyPoint place = chartPosition(s, o.epoch);
        if (!isTarget && reach.beyond(place)) {
            continue;
        }
        double xi = 0.0;
        double eta = 0.0;
        if (!plane.project(place, xi, eta)) {
            continue;
        }
        if (!isTarget && (std::fabs(xi) > edge || std::fabs(eta) > edge)) {
            continue;
        }
        ChartStar c;
        c.point = chartPoint(xi, eta, plan.fieldArcmin, o.mirror);
        c.hasMagnitude = s.hasMagnitude;
        c.magnitude = s.magnitude;
        c.source = s.source;
        c.legend = s.identifier;
        c.variation = known.variationOf(s);
        c.raDeg = s.raDeg;
        c.decDeg = s.decDeg;
        c.colourBV = s.colourBV;
        c.photometrySource = s.photometrySource;
        if (isTarget) {
            c.isVariable = true;
            if (!target.star.identifier.empty()) {
                c.legend = target.star.identifier;
            }
        }
        projected.stars.push_back(std::move(c));
    }
    return projected;
}

// The sequence asked for: how many comparison stars, their labels, and the
// variable's range down to the depth the chart holds.
SequenceRequest sequenceRequest(const Options& o, const ChartTarget& target,
                                const FieldPlan& plan) {
    SequenceRequest sequence;
    sequence.most = o.comparisons;
    sequence.labels = o.letterLabels ? LabelStyle::letters : LabelStyle::magnitudes;
    sequence.maximum = target.maximum;
    sequence.minimum = target.minimum;
    sequence.depth = plan.claimedLimit;
    return sequence;
}

// The stars the chart holds (the brightest kMostStars, the variable always),
// the faintest of them and how many were left out.
HeldStars keepHeldStars(std::vector<ChartStar>& stars, const FieldRead& field) {
    HeldStars held;
    held.leftOut = field.leftOut + keepBrightest(stars);
    for (const ChartStar& s : stars) {
        if (s.hasMagnitude && !s.isVariable) {
            held.faintest = std::max(held.faintest.value_or(s.magnitude), s.magnitude);
        }
    }
    return held;
}

// The headings say what the chart holds: the target, the centre and epoch,
// the field, the stars kept and the source.
ChartHeadings chartHeadings(const Options& o, const ChartTarget& target, const FieldPlan& plan,
                            const FieldRead& field, const ProjectedField& projected,
                            const HeldStars& held) {
    ChartDescription description = target.description;
    description.centre = projected.centre;
    description.epoch = o.epoch;
    description.fieldArcmin = plan.fieldArcmin;
    description.tickArcmin = plan.tickArcmin;
    description.faintestHeld = held.faintest;
    description.starsWritten = projected.stars.size();
    description.starsLeftOut = held.leftOut;
    description.source =
        o.table.empty() ? "Stellarium catalogue" : "table " + o.table.filename().string();
    if (!field.deepUsed.empty()) {
        // The catalogues whose stars the chart holds: "UCAC4+Stellarium".
        std::vector<std::string> names = field.deepUsed;
        if (field.packageUsed) {
            names.push_back(kPackageName);
        }
        description.source = joinedSourceNames(names);
    }
    description.mirrored = o.mirror;
    description.withChartId = true;
    return composeHeadings(description);
}

// The chart's text: the headings, the frame, the stars and the sequence.
ChartText chartText(const Options& o, const FieldPlan& plan, ProjectedField projected,
                    const HeldStars& held, const ChartHeadings& headings,
                    const SequenceRequest& sequence) {
    Chart chart;
    chart.headings = headings.headings;
    chart.frameLine = headings.frameLine;
    chart.scaleLine = headings.scaleLine;
    chart.fieldArcmin = plan.fieldArcmin;
    chart.tickArcmin = plan.tickArcmin;
    chart.mirrored = o.mirror;
    chart.stars = std::move(projected.stars);
    chart.starsLeftOutBefore = held.leftOut;
    chart.sequence = sequence;
    return makeChartText(std::move(chart));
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

namespace {

// The chart of one field plan, from the target and sources found.
MadeChart composeField(const Options& o, ChartSources& sources, const ChartTarget& target,
                       const FieldPlan& plan, const KnownVariables& known) {
    MadeChart made;
    // The field: its stars, the variable's star among them, all projected
    // with the variables in it known.
    FieldRead field = readField(sources, target, plan);
    findVariableStar(field, sources, target);
    ProjectedField projected = projectField(o, field, target, plan, known);
    // The sequence, the headings and the text.
    const SequenceRequest sequence = sequenceRequest(o, target, plan);
    const HeldStars held = keepHeldStars(projected.stars, field);
    const ChartHeadings headings = chartHeadings(o, target, plan, field, projected, held);
    made.chart = chartText(o, plan, std::move(projected), held, headings, sequence);
    made.path = o.output.empty() ? std::filesystem::path(chartFileName(target.title)) : o.output;
    made.fieldArcmin = plan.fieldArcmin;
    made.tickArcmin = plan.tickArcmin;
    made.limit = plan.claimedLimit;
    made.faintestHeld = held.faintest;
    made.mirrored = o.mirror;
    made.source = plan.sourceSummary;
    return made;
}

// The faintest a widened field must reach for the sequence: past the aims'
// faint end (half a magnitude past the minimum), or round the variable's own
// magnitude when its range is unknown.
std::optional<double> sequenceDepth(const ChartTarget& target) {
    constexpr double kMargin = 0.5;
    if (target.minimum) {
        return *target.minimum + kBelowMinimum + kMargin;
    }
    if (target.maximum) {
        return *target.maximum + kBelowMinimum + kMargin;
    }
    if (target.star.hasMagnitude) {
        return target.star.magnitude + kUnknownRangeHalfSpan + kMargin;
    }
    return std::nullopt;
}

std::string comparisonsText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " comparison star" : " comparison stars");
}

std::string magnitudeText(double m) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", m);
    return text;
}

// The limits a widened field of this side is tried at: from a magnitude
// brighter than the plan's for each doubling (never past the sequence's
// depth) down to that depth, at most kLimitTries of them, kLimitStep apart or
// more; the user's limit alone when one is given.
std::vector<double> limitsForSide(const Options& o, const FieldPlan& plan, double side,
                                  std::optional<double> depth) {
    const double steps = std::log2(side / plan.fieldArcmin);
    const double start = o.limit.value_or(std::min(
        plan.limit, std::max(plan.limit - kLimitPerDoubling * steps, depth.value_or(0.0))));
    std::size_t tries = 1;
    if (!o.limit && depth && start > *depth) {
        tries = std::min<std::size_t>(kLimitTries,
                                      static_cast<std::size_t>((start - *depth) / kLimitStep) + 1);
    }
    std::vector<double> limits;
    for (std::size_t k = 0; k < tries; ++k) {
        limits.push_back(tries == 1 ? start
                                    : start - (start - *depth) * static_cast<double>(k) /
                                                  static_cast<double>(tries - 1));
    }
    return limits;
}

// Too few comparison stars in the default field of a named star: the field
// widens, doubling up to 20 degrees, and the limit follows it. The narrowest
// field that holds enough wins, at the limit that gives it the most
// comparison stars; makechart says what it did.
void widenForSequence(const Options& o, ChartSources& sources, const ChartTarget& target,
                      const FieldPlan& plan, MadeChart& made, const Warn& warn) {
    const std::size_t before = made.chart.comparisons;
    const std::optional<double> depth = sequenceDepth(target);
    // The variables of the widest field, read once: a star is looked up by
    // its number and its place, so more of them change nothing.
    const KnownVariables known =
        knownVariables(o, sources, target, planField(o, sources, target, kWidestFieldArcmin), warn);
    // Of equal counts in one field, the limit whose star count is nearest
    // kFinderStars: enough to find the way, few enough to leave the labels
    // room.
    const auto offFinder = [](const MadeChart& m) {
        const auto n = static_cast<long long>(m.chart.starsWritten);
        return std::llabs(n - static_cast<long long>(kFinderStars));
    };
    for (double side = plan.fieldArcmin * 2.0; made.chart.comparisons < kFewestComparisons;
         side *= 2.0) {
        side = std::min(side, kWidestFieldArcmin);
        for (const double limit : limitsForSide(o, plan, side, depth)) {
            MadeChart wider =
                composeField(o, sources, target, planField(o, sources, target, side, limit), known);
            const bool sameField = made.fieldArcmin == side && made.chart.comparisons > before;
            if (wider.chart.comparisons > made.chart.comparisons ||
                (sameField && wider.chart.comparisons == made.chart.comparisons &&
                 offFinder(wider) < offFinder(made))) {
                made = std::move(wider);
            }
        }
        if (side >= kWidestFieldArcmin) {
            break;
        }
    }
    if (made.chart.comparisons > before) {
        char what[160];
        std::snprintf(what, sizeof what,
                      " in the %g' field; widened to %g' x %g', limit %s: ", plan.fieldArcmin,
                      made.fieldArcmin, made.fieldArcmin, magnitudeText(made.limit).c_str());
        warn(target.title + ": " + comparisonsText(before) + what +
             comparisonsText(made.chart.comparisons));
    }
}

}  // namespace

MadeChart composeChart(const Options& o) {
    std::vector<std::string> warnings;
    // A line of a catalogue that explains a refusal must be seen even when
    // the chart is not made: given on at once where the caller asks for it.
    // A widened field reads the catalogues again: each line is given once.
    std::vector<std::string> given;
    const Warn warn = [&warnings, &given, &o](const std::string& line) {
        if (std::find(given.begin(), given.end(), line) != given.end()) {
            return;
        }
        given.push_back(line);
        if (o.warn) {
            o.warn(line);
        } else {
            warnings.push_back(line);
        }
    };
    // The target, then the source of the field's stars.
    ChartSources sources;
    sources.variableFiles = variableFilesFor(o);
    const ChartTarget target = resolveTarget(o, sources, warn);
    openStarSource(o, sources, warn);
    const FieldPlan plan = planField(o, sources, target);
    MadeChart made =
        composeField(o, sources, target, plan, knownVariables(o, sources, target, plan, warn));
    const bool widens = o.comparisons > 0 && !o.fieldArcmin && !o.hasPosition && o.table.empty();
    if (widens && made.chart.comparisons < kFewestComparisons) {
        widenForSequence(o, sources, target, plan, made, warn);
    }
    if (o.comparisons > 0 && made.chart.comparisons == 0 && !made.chart.noSequence.empty()) {
        warn(target.title + ": " + made.chart.noSequence +
             (widens ? " (field widened up to 20 degrees)" : ""));
    }
    made.warnings = std::move(warnings);
    return made;
}

MadeChart makeChart(const Options& o) {
    MadeChart made = composeChart(o);
    writeMadeChart(o, made);
    return made;
}

void writeMadeChart(const Options& o, const MadeChart& made) {
    // The table's file is refused before the chart is written, so a refusal
    // leaves neither.
    std::error_code ec;
    if (!o.sequenceOut.empty() && !o.force &&
        std::filesystem::exists(std::filesystem::symlink_status(o.sequenceOut, ec))) {
        throw DataError(o.sequenceOut.string() + ": exists (--force replaces it)");
    }
    writeChartFile(made.path, made.chart.text, o.force);
    if (!o.sequenceOut.empty()) {
        writeSequenceCsv(o.sequenceOut, sequenceCsv(made.chart.photometry, made.chart.chartId),
                         o.force);
    }
}

}  // namespace makechart
