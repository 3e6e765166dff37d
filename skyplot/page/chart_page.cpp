#include "skyplot/page/chart_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "chart/tick_marks.h"
#include "chart/view_mapping.h"
#include "skyplot/page/label_placement.h"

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

TableShape tableShapeFor(int rows, int columns) {
    TableShape shape;
    if (rows == 0) {
        return shape;
    }
    shape.columns = columns;
    shape.rowsPerColumn = (rows + columns - 1) / columns;
    shape.height = kBlockGap + static_cast<double>(shape.rowsPerColumn + 1) * kTablePitch;
    return shape;
}

void addHeadings(ChartPage& page, const chart::ChartModel& c, const PageFont& font) {
    const double width = page.paper.width_mm - 2 * kSideMargin;
    double y = kTopMargin + kTitleSize;
    page.headings.push_back(makeText(c.epochLine, kSideMargin, y, kTitleSize, true, font, width));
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

bool saysMirrored(std::string_view frameLine) {
    std::string lower(frameLine);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return lower.find("mirror") != std::string::npos;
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
    left += view.flipSign == 1 ? "S" : "N";
    if (saysMirrored(c.frameLine)) {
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

ChartPage layOutChartPage(const chart::ChartModel& c, const PageView& view,
                          const PageSettings& settings, const PageFont& font) {
    ChartPage page;
    page.paper = settings.paper;
    page.dotFill = view.dotFill;
    addHeadings(page, c, font);

    // The lettering table takes room below the plot; more columns when the
    // plot would otherwise shrink below half the page's width.
    int letters = 0;
    if (view.displayMode == 4) {
        for (int i = 1; i <= c.starCount; ++i) {
            letters += c.starLetter[static_cast<std::size_t>(i)].empty() ? 0 : 1;
        }
    }
    const double plotTop = page.headings.back().y + kBlockGap + 1.0;
    const double footerTop = page.paper.height_mm - kBottomMargin - kFooterHeight;
    const double usableWidth = page.paper.width_mm - 2 * kSideMargin;
    TableShape table;
    Layout at;
    for (int columns = 3; columns <= 8; ++columns) {
        table = tableShapeFor(letters, columns);
        const double plotHeight = footerTop - kBlockGap - plotTop - table.height;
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
    if (letters > 0) {
        addTable(page, c, table, page.frame.bottom, font);
    }
    addFooter(page, c, view, settings, at, smallest, largest, font);
    return page;
}

}  // namespace skyplot
