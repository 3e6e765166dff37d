#include "skyplot/page/chart_page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "chart/photometry_table.h"
#include "chart/tick_marks.h"
#include "chart/view_mapping.h"
#include "skyplot/page/label_placement.h"
#include "skyplot/page/page_orientation.h"

namespace skyplot {

namespace {

// The screen's plot frame, in screen pixels.
constexpr double kFrameLeftPx = 8.0;
constexpr double kFrameTopPx = 48.0;
constexpr double kFrameWidthPx = 364.0;
constexpr double kFrameHeightPx = 414.0;
// The variable's X reaches 8 pixels from its centre, as the screen's sprite.
constexpr double kCrossArmPx = 8.0;
// A tick is 4 pixels long.
constexpr double kTickPx = 4.0;

// Page layout in millimetres.
constexpr double kSideMargin = 15.0;
constexpr double kTopMargin = 12.0;
constexpr double kBottomMargin = 12.0;
constexpr double kTitleSize = 4.2;    // 12 pt
constexpr double kHeadingSize = 3.5;  // 10 pt
constexpr double kLabelSize = 2.5;    // about 7 pt
constexpr double kTableSize = 2.8;
constexpr double kTablePitch = 3.8;
constexpr double kFooterSize = 2.8;
constexpr double kFooterHeight = 14.0;
constexpr double kBlockGap = 4.0;
// The room above and below the frame for N or E and its arrow, and the
// arrow's measures: its gap from the frame, its length and its head.
constexpr double kCompassRoom = 8.0;
constexpr double kCompassSize = 3.5;
constexpr double kArrowGap = 1.0;
constexpr double kArrowLength = 5.0;
constexpr double kArrowHead = 1.2;
constexpr double kArrowWidth = 0.3;

std::string decimalMagnitude(int tenths) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(tenths) / 10.0);
    return text;
}

// Latin-1 bytes with control characters as '?', the form the font measures.
std::string printable(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || (u >= 128 && u < 160)) {
            c = '?';
        }
    }
    return out;
}

// A text of the page at (x, y), measured in the page's font; a text wider
// than maxWidth is set smaller so that it fits.
PageText makeText(std::string_view bytes, double x, double y, double size, bool bold,
                  const PageFont& font, double maxWidth = 0.0) {
    const std::string latin1 = printable(bytes);
    PageText t;
    t.text = utf8FromLatin1(latin1);
    t.x = x;
    t.y = y;
    t.size = size;
    t.bold = bold;
    if (maxWidth > 0.0) {
        const double width = font.width(latin1, bold) * size;
        if (width > maxWidth) {
            t.size = size * maxWidth / width;
        }
    }
    return t;
}

struct Layout {
    double originX = 0.0;  // the page x of screen pixel column 8
    double originY = 0.0;  // the page y of screen pixel row 48
    double k = 0.45;       // mm per pixel
    double x(double px) const { return originX + (px - kFrameLeftPx) * k; }
    double y(double py) const { return originY + (py - kFrameTopPx) * k; }
};

struct TableShape {
    int columns = 0;
    int rowsPerColumn = 0;
    double height = 0.0;
};

// Rows in columns under a header line each, and lines of notes below.
TableShape tableShapeFor(int rows, int columns, int noteLines = 0) {
    TableShape shape;
    if (rows == 0) {
        return shape;
    }
    shape.columns = columns;
    shape.rowsPerColumn = (rows + columns - 1) / columns;
    shape.height =
        kBlockGap + static_cast<double>(shape.rowsPerColumn + 1 + noteLines) * kTablePitch;
    return shape;
}

void addHeadings(ChartPage& page, const chart::ChartModel& c, const PageFont& font) {
    const double width = page.paper.width_mm - 2 * kSideMargin;
    double y = kTopMargin + kTitleSize;
    // The chart ID stands at the right of the title row, the title beside it.
    double titleWidth = width;
    if (const std::optional<std::string> id = chartIdOf(c)) {
        const std::string text = "ID " + *id;
        PageText idText =
            makeText(text, page.paper.width_mm - kSideMargin, y, kTitleSize, true, font);
        idText.alignRight = true;
        titleWidth -= font.width(text, true) * kTitleSize + 2 * kTitleSize;
        page.headings.push_back(makeText(c.epochLine, kSideMargin, y, kTitleSize, true, font,
                                         std::max(titleWidth, width / 2)));
        page.headings.push_back(idText);
    } else {
        page.headings.push_back(
            makeText(c.epochLine, kSideMargin, y, kTitleSize, true, font, width));
    }
    for (const std::string* line : {&c.frameLine, &c.frameNextLine}) {
        y += kHeadingSize * 1.45;
        page.headings.push_back(makeText(*line, kSideMargin, y, kHeadingSize, false, font, width));
    }
}

void addTicks(ChartPage& page, const chart::ChartModel& c, const Layout& at) {
    const double left = at.x(kFrameLeftPx);
    const double bottom = at.y(kFrameTopPx + kFrameHeightPx);
    chart::forEachTickOffset(c.chartScale, c.viewScale, [&](int offset) {
        const double d = static_cast<double>(offset) * at.k;
        page.ticks.push_back({left, bottom - d, left + kTickPx * at.k, bottom - d, 0.3});
        if (kFrameLeftPx + offset < 370) {
            page.ticks.push_back({left + d, bottom, left + d, bottom - kTickPx * at.k, 0.3});
        }
    });
}

// The dots the screen draws, at the screen's unrounded positions scaled to
// the page; returns the range of effective magnitudes drawn.
void addStars(ChartPage& page, const chart::ChartModel& c, const PageView& view, const Layout& at,
              int& smallest, int& largest) {
    const auto flip = static_cast<std::int16_t>(view.flipSign);
    smallest = c.magLimit;
    largest = 0;
    for (int i = 1; i <= c.starCount; ++i) {
        const chart::ScreenPoint p = chart::mapStar(c, i, flip);
        if (!chart::insideDotWindow(p)) {
            continue;
        }
        const chart::StarRecord& st = c.stars[static_cast<std::size_t>(i)];
        const double px =
            static_cast<double>(chart::scaledOffset(st.x, c.viewCentreX, c.viewScale, flip) +
                                static_cast<float>(chart::kViewCentreX));
        const double py =
            static_cast<double>(chart::scaledOffset(st.y, c.viewCentreY, c.viewScale, flip) +
                                static_cast<float>(chart::kViewCentreY));
        const int m = chart::effectiveMagOf(st.mag, c.magFaintest);
        if (m <= c.magLimit) {
            smallest = std::min(smallest, m);
            largest = std::max(largest, m);
            const int r = chart::radiusOf(m, c.magLimit, view.radiusPerMag);
            page.stars.push_back({i, at.x(px), at.y(py), static_cast<double>(r) * at.k});
        }
        if (i == c.variableStar) {
            page.variable = PageStar{i, at.x(px), at.y(py), kCrossArmPx * at.k};
        }
    }
}

void addLabels(ChartPage& page, const chart::ChartModel& c, const PageView& view,
               const PageFont& font) {
    const bool anyLabel = std::any_of(page.stars.begin(), page.stars.end(), [&](const PageStar& s) {
        return !labelTextOf(c, s.index, view.displayMode).empty();
    });
    if (!anyLabel) {
        return;
    }
    const double inset = 0.4;
    const PageBox area{page.frame.left + inset, page.frame.top + inset, page.frame.right - inset,
                       page.frame.bottom - inset};
    PlacementGrid grid(area);
    const double ring = page.dotFill ? page.ring_mm : page.outline_mm / 2;
    for (const PageStar& s : page.stars) {
        grid.addDisc(s.x, s.y, s.radius + ring);
    }
    if (page.variable) {
        const PageStar& v = *page.variable;
        // The X is kept clear by every label, the variable's own included.
        grid.addBox({v.x - v.radius, v.y - v.radius, v.x + v.radius, v.y + v.radius});
    }
    const double ascent = font.ascent() * kLabelSize;
    const double height = (font.ascent() + font.descent()) * kLabelSize;
    for (const PageStar& s : page.stars) {
        const std::string text = labelTextOf(c, s.index, view.displayMode);
        if (text.empty()) {
            continue;
        }
        const std::string latin1 = printable(text);
        const double width = font.width(latin1, false) * kLabelSize;
        double reach = s.radius + ring;
        if (page.variable && page.variable->index == s.index) {
            reach = std::max(reach, page.variable->radius);
        }
        const std::optional<PlacedLabel> placed = placeLabel(grid, s.x, s.y, reach, width, height);
        if (!placed) {
            ++page.labelsLeftOut;
            continue;
        }
        grid.addBox(placed->box);
        PageLabel label;
        label.index = s.index;
        label.box = placed->box;
        label.leader = placed->leader;
        label.text =
            makeText(text, placed->box.left, placed->box.top + ascent, kLabelSize, false, font);
        page.labels.push_back(std::move(label));
    }
}

// The lettering list as a table of label, magnitude and name, in columns
// below the plot.
void addTable(ChartPage& page, const chart::ChartModel& c, const TableShape& shape, double top,
              const PageFont& font) {
    const double width = page.paper.width_mm - 2 * kSideMargin;
    const double columnWidth = width / static_cast<double>(shape.columns);
    int row = 0;
    for (int i = 1; i <= c.starCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        if (c.starLetter[at].empty()) {
            continue;
        }
        const int column = row / shape.rowsPerColumn;
        const int line = row % shape.rowsPerColumn;
        const double x = kSideMargin + static_cast<double>(column) * columnWidth;
        if (line == 0) {
            const double headY = top + kBlockGap + kTableSize;
            page.table.push_back(makeText("label", x, headY, kTableSize, true, font));
            page.table.push_back(
                makeText("mag", x + 0.16 * columnWidth, headY, kTableSize, true, font));
            page.table.push_back(
                makeText("name", x + 0.34 * columnWidth, headY, kTableSize, true, font));
        }
        const double y = top + kBlockGap + kTableSize + static_cast<double>(line + 1) * kTablePitch;
        const chart::StarRecord& st = c.stars[at];
        page.table.push_back(
            makeText(c.starLetter[at], x, y, kTableSize, false, font, 0.15 * columnWidth));
        if (st.mag > 0) {
            page.table.push_back(makeText(decimalMagnitude(st.mag), x + 0.16 * columnWidth, y,
                                          kTableSize, false, font, 0.17 * columnWidth));
        }
        page.table.push_back(makeText(c.starLegend[at], x + 0.34 * columnWidth, y, kTableSize,
                                      false, font, 0.64 * columnWidth));
        ++row;
    }
}

// The comparison stars' photometry as a table in columns below the plot:
// label, position, V, B-V, the mark of a micro-variable (explained under the
// table) and the magnitude's catalogue. Each cell is as wide as its widest
// text, with a gap to the next; a table too wide for its column is set
// smaller as a whole.
void addPhotometryTable(ChartPage& page, const std::vector<chart::PhotometryRow>& rows,
                        const TableShape& shape, double top, const PageFont& font) {
    constexpr int kCells = 7;
    constexpr double kCellGap = 2.5;
    constexpr double kColumnGutter = 6.0;
    const char* const headers[kCells] = {"label", "RA (J2000)", "Dec (J2000)", "V",
                                         "B-V",   "",           "source"};
    const bool alignRight[kCells] = {false, false, false, true, true, false, false};
    std::vector<std::array<std::string, kCells>> texts;
    texts.reserve(rows.size());
    bool anyMicro = false;
    for (const chart::PhotometryRow& r : rows) {
        char v[32] = {};
        std::snprintf(v, sizeof v, "%.2f", r.v);
        char bv[32] = {};
        if (r.bv) {
            std::snprintf(bv, sizeof bv, "%.2f", *r.bv);
        }
        texts.push_back({printable(r.label), chart::formatRaHms(r.raDeg),
                         chart::formatDecDms(r.decDeg), v, bv, r.microVariable ? "*" : "",
                         printable(r.source)});
        anyMicro = anyMicro || r.microVariable;
    }
    // The cells' widths at the table's size, and the gaps between them.
    std::array<double, kCells> widths{};
    for (int k = 0; k < kCells; ++k) {
        widths[k] = font.width(headers[k], true) * kTableSize;
        for (const auto& row : texts) {
            widths[k] = std::max(widths[k], font.width(row[k], false) * kTableSize);
        }
    }
    double natural = 0.0;
    for (int k = 0; k < kCells; ++k) {
        natural += widths[k] + (k + 1 < kCells ? kCellGap : 0.0);
    }
    const double width = page.paper.width_mm - 2 * kSideMargin;
    const double available = (width - kColumnGutter * static_cast<double>(shape.columns - 1)) /
                             static_cast<double>(shape.columns);
    const double scale = natural > available ? available / natural : 1.0;
    const double size = kTableSize * scale;
    std::array<double, kCells> starts{};
    for (int k = 1; k < kCells; ++k) {
        starts[k] = starts[k - 1] + (widths[k - 1] + kCellGap) * scale;
    }
    auto place = [&](const std::string& text, int k, double x, double y, bool bold) {
        if (text.empty()) {
            return;
        }
        PageText t = makeText(text, x + starts[k] + (alignRight[k] ? widths[k] * scale : 0.0), y,
                              size, bold, font);
        t.alignRight = alignRight[k];
        page.table.push_back(std::move(t));
    };
    const double columnStep = natural * scale + kColumnGutter;
    for (std::size_t row = 0; row < texts.size(); ++row) {
        const int column = static_cast<int>(row) / shape.rowsPerColumn;
        const int line = static_cast<int>(row) % shape.rowsPerColumn;
        const double x = kSideMargin + static_cast<double>(column) * columnStep;
        if (line == 0) {
            const double headY = top + kBlockGap + kTableSize;
            for (int k = 0; k < kCells; ++k) {
                place(headers[k], k, x, headY, true);
            }
        }
        const double y = top + kBlockGap + kTableSize + static_cast<double>(line + 1) * kTablePitch;
        for (int k = 0; k < kCells; ++k) {
            place(texts[row][static_cast<std::size_t>(k)], k, x, y, false);
        }
    }
    if (anyMicro) {
        const double y = top + kBlockGap + kTableSize +
                         static_cast<double>(shape.rowsPerColumn + 1) * kTablePitch;
        page.table.push_back(makeText("* micro-variable: varies by less than 0.1 mag", kSideMargin,
                                      y, kTableSize, false, font));
    }
}

// A letter with its arrow at the middle of the frame's edge on the given
// side, outside the frame, the arrow pointing away from it.
void addCompassMark(ChartPage& page, FrameSide side, const char* letter, const PageFont& font) {
    const PageBox& f = page.frame;
    const double midX = (f.left + f.right) / 2;
    const double midY = (f.top + f.bottom) / 2;
    double x0 = midX;
    double y0 = midY;
    double dx = 0.0;
    double dy = 0.0;
    switch (side) {
        case FrameSide::Top:
            y0 = f.top - kArrowGap;
            dy = -1.0;
            break;
        case FrameSide::Bottom:
            y0 = f.bottom + kArrowGap;
            dy = 1.0;
            break;
        case FrameSide::Left:
            x0 = f.left - kArrowGap;
            dx = -1.0;
            break;
        case FrameSide::Right:
            x0 = f.right + kArrowGap;
            dx = 1.0;
            break;
    }
    const double tipX = x0 + dx * kArrowLength;
    const double tipY = y0 + dy * kArrowLength;
    page.compass.push_back({x0, y0, tipX, tipY, kArrowWidth});
    // The head: two strokes back from the tip, 30 degrees off the shaft.
    const double back = kArrowHead * 0.866;
    const double across = kArrowHead * 0.5;
    page.compass.push_back(
        {tipX, tipY, tipX - dx * back - dy * across, tipY - dy * back + dx * across, kArrowWidth});
    page.compass.push_back(
        {tipX, tipY, tipX - dx * back + dy * across, tipY - dy * back - dx * across, kArrowWidth});

    // The letter: right of the arrow on the top and bottom edges, above it on
    // the left and right ones (so it keeps off the sheet's unprinted rim),
    // its capital centred on the arrow.
    const double capHalf = font.ascent() * kCompassSize * 0.39;
    const double letterWidth = font.width(letter, true) * kCompassSize;
    PageText t;
    if (dy != 0.0) {
        t = makeText(letter, midX + 1.0, (y0 + tipY) / 2 + capHalf, kCompassSize, true, font);
    } else {
        t = makeText(letter, (x0 + tipX) / 2 - letterWidth / 2, midY - 1.2, kCompassSize, true,
                     font);
    }
    page.compassLetters.push_back(std::move(t));
}

void addFooter(ChartPage& page, const chart::ChartModel& c, const PageView& view,
               const PageSettings& settings, const Layout& at, int smallest, int largest,
               const PageFont& font) {
    const double top = page.paper.height_mm - kBottomMargin - kFooterHeight;
    const double y = top + kFooterSize + 1.0;
    std::string left;
    if (largest > 0) {
        left = "mags " + decimalMagnitude(smallest) + " to " + decimalMagnitude(largest) + "   ";
    }
    const PageOrientation orientation = orientationOf(c.frameLine, view.flipSign);
    left += orientationWords(orientation);
    if (orientation.mirrored) {
        left += ", mirrored";
    }
    page.footer.push_back(makeText(left, kSideMargin, y, kFooterSize, false, font));

    // One tick spacing, as long as the frame at most.
    const double tickUnits = 60.0 / static_cast<double>(c.chartScale);
    const double length = std::min(tickUnits * static_cast<double>(c.viewScale) * at.k,
                                   page.frame.right - page.frame.left);
    const double barLeft = kSideMargin;
    const double barY = y + kFooterSize * 1.6 - kFooterSize / 3;
    page.scaleBar.push_back({barLeft, barY, barLeft + length, barY, 0.35});
    page.scaleBar.push_back({barLeft, barY - 1.0, barLeft, barY + 1.0, 0.35});
    page.scaleBar.push_back({barLeft + length, barY - 1.0, barLeft + length, barY + 1.0, 0.35});
    char units[64] = {};
    std::snprintf(units, sizeof units, "one tick: %g chart units", tickUnits);
    if (const std::optional<std::string> arcmin = tickArcminCaption(c.frameNextLine)) {
        std::snprintf(units, sizeof units, "%s", arcmin->c_str());
    }
    PageText caption =
        makeText(units, barLeft + length + 2.0, y + kFooterSize * 1.6, kFooterSize, false, font);
    page.footer.push_back(caption);

    PageText made = makeText("made " + settings.madeDate, page.paper.width_mm - kSideMargin, y,
                             kFooterSize, false, font);
    made.alignRight = true;
    page.footer.push_back(made);
    if (page.labelsLeftOut > 0) {
        const std::string note = std::to_string(page.labelsLeftOut) +
                                 (page.labelsLeftOut == 1 ? " label" : " labels") +
                                 " left out: no free place beside the star";
        page.footer.push_back(
            makeText(note, kSideMargin, y + kFooterSize * 3.2, kFooterSize, false, font));
    }
}

}  // namespace

PaperSize a4Paper() {
    return {"a4", 210.0, 297.0};
}

PaperSize letterPaper() {
    return {"letter", 215.9, 279.4};
}

std::optional<PaperSize> paperNamed(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (lower == "a4") {
        return a4Paper();
    }
    if (lower == "letter") {
        return letterPaper();
    }
    return std::nullopt;
}

std::string utf8FromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : printable(bytes)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 128) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string labelTextOf(const chart::ChartModel& c, int index, int displayMode) {
    const std::size_t at = static_cast<std::size_t>(index);
    const bool measured = c.stars[at].mag > 0;
    const std::string& legend = c.starLegend[at];
    switch (displayMode) {
        case 1:
            return measured ? c.starMagText[at] : std::string();
        case 2:
            return legend;
        case 3: {
            std::string text = measured ? c.starMagText[at] : std::string();
            if (!legend.empty() && measured) {
                text += "=";
            }
            return text + legend;
        }
        case 4:
            return c.starLetter[at];
        default:
            return {};
    }
}

std::optional<std::string> chartIdOf(const chart::ChartModel& c) {
    for (const std::string* row : {&c.epochLine, &c.frameLine, &c.frameNextLine}) {
        if (std::optional<std::string> id = chart::findChartId(*row)) {
            return id;
        }
    }
    return std::nullopt;
}

std::vector<chart::PhotometryRow> photometryTableOf(const chart::ChartModel& c) {
    std::vector<std::string> letters;
    for (int i = 1; i <= c.starCount && static_cast<std::size_t>(i) < c.starLetter.size(); ++i) {
        const std::string& letter = c.starLetter[static_cast<std::size_t>(i)];
        if (!letter.empty()) {
            letters.push_back(letter);
        }
    }
    std::vector<std::string> labels;
    for (const chart::PhotometryRow& row : c.photometry) {
        labels.push_back(row.label);
    }
    std::sort(letters.begin(), letters.end());
    std::sort(labels.begin(), labels.end());
    if (labels.empty() || labels != letters) {
        return {};
    }
    return c.photometry;
}

ChartPage layOutChartPage(const chart::ChartModel& c, const PageView& view,
                          const PageSettings& settings, const PageFont& font) {
    ChartPage page;
    page.paper = settings.paper;
    page.dotFill = view.dotFill;
    addHeadings(page, c, font);

    // The lettering table takes room below the plot; more columns when the
    // plot would otherwise shrink below half the page's width.
    int letters = 0;
    std::vector<chart::PhotometryRow> photometry;
    if (view.displayMode == 4) {
        for (int i = 1; i <= c.starCount; ++i) {
            letters += c.starLetter[static_cast<std::size_t>(i)].empty() ? 0 : 1;
        }
        photometry = photometryTableOf(c);
    }
    const bool anyMicro =
        std::any_of(photometry.begin(), photometry.end(),
                    [](const chart::PhotometryRow& r) { return r.microVariable; });
    // Room above and below the frame for the marks of north and east.
    const double plotTop = page.headings.back().y + kBlockGap + kCompassRoom;
    const double footerTop = page.paper.height_mm - kBottomMargin - kFooterHeight;
    const double usableWidth = page.paper.width_mm - 2 * kSideMargin;
    TableShape table;
    Layout at;
    // The photometry table's rows are wide: one to three columns of them.
    const int firstColumns = photometry.empty() ? 3 : 1;
    const int lastColumns = photometry.empty() ? 8 : 3;
    for (int columns = firstColumns; columns <= lastColumns; ++columns) {
        table = photometry.empty()
                    ? tableShapeFor(letters, columns)
                    : tableShapeFor(static_cast<int>(photometry.size()), columns, anyMicro ? 1 : 0);
        const double plotHeight = footerTop - kBlockGap - plotTop - table.height - kCompassRoom;
        at.k = std::max(0.05, std::min(usableWidth / kFrameWidthPx, plotHeight / kFrameHeightPx));
        if (at.k * kFrameWidthPx >= usableWidth / 2) {
            break;
        }
    }
    page.pixel_mm = at.k;
    at.originX = (page.paper.width_mm - kFrameWidthPx * at.k) / 2;
    at.originY = plotTop;
    page.ring_mm = at.k;
    page.frame = {at.x(kFrameLeftPx), at.y(kFrameTopPx), at.x(kFrameLeftPx + kFrameWidthPx),
                  at.y(kFrameTopPx + kFrameHeightPx)};

    addTicks(page, c, at);
    int smallest = 0;
    int largest = 0;
    addStars(page, c, view, at, smallest, largest);
    addLabels(page, c, view, font);
    const PageOrientation orientation = orientationOf(c.frameLine, view.flipSign);
    addCompassMark(page, orientation.north, "N", font);
    addCompassMark(page, orientation.east, "E", font);
    const double tableTop = page.frame.bottom + kCompassRoom - kBlockGap;
    if (!photometry.empty()) {
        addPhotometryTable(page, photometry, table, tableTop, font);
    } else if (letters > 0) {
        addTable(page, c, table, tableTop, font);
    }
    addFooter(page, c, view, settings, at, smallest, largest, font);
    return page;
}

}  // namespace skyplot
