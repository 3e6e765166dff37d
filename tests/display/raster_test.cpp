// Lines, boxes, ellipses, fills and clipping, checked pixel by pixel on small
// parts of the screen; shapes without symmetry show flips and swapped ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/canvas.h"

namespace {

using display::LineKind;
using display::ScreenMode;

// One drawing call with the picture it must leave. The pictures spell a colour as one hex digit,
// so 12 reads C and 9 reads 9, and a dot is a pixel left at 0.
struct LineCase {
    const char* name;
    double x1, y1, x2, y2;
    // The kind decides how the two points are read: as the ends of a line, or as opposite corners
    // of a box, outlined or filled.
    LineKind kind;
    int colour;
    std::vector<std::string> expected;  // the pixels from (0, 0)
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, DrawExactlyTheirPixels) {
    const LineCase& c = GetParam();
    canvas::Screen s(ScreenMode::Chart);
    // Only the case with colour -1 depends on this: it draws in the current text colour, and 13
    // shows up as D in its picture.
    s.display.setTextColor(13);
    s.display.drawLine(c.x1, c.y1, c.x2, c.y2, c.colour, c.kind);
    EXPECT_TRUE(canvas::drawnExactly(s.display, 0, 0, c.expected));
}

// A line steps along its longer axis and rounds the other one. From (0, 0) to (6, 2) the row is x
// / 3: 0, 0.33, 0.67, 1, 1.33, 1.67, 2 round to 0, 0, 1, 1, 1, 2, 2, hence runs of two, three and
// two pixels. The backwards case expects the same pixels, so the rounding may not depend on which
// end comes first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Lines,
    ::testing::Values(
        LineCase{"shallow", 0, 0, 6, 2, LineKind::Line, 12, {"CC.....", "..CCC..", ".....CC"}},
        LineCase{
            "shallowBackwards", 6, 2, 0, 0, LineKind::Line, 12, {"CC.....", "..CCC..", ".....CC"}},
        LineCase{"steep",
                 1,
                 0,
                 3,
                 5,
                 LineKind::Line,
                 10,
                 {".A..", ".A..", "..A.", "..A.", "...A", "...A"}},
        LineCase{"point", 2, 1, 2, 1, LineKind::Line, 9, {"...", "..9"}},
        // 0.4 and 0.6 go to the nearest pixel, 2.5 to the even one.
        LineCase{"fractional", 0.4, 0.6, 2.5, 0.6, LineKind::Line, 7, {"...", "777"}},
        LineCase{"textColour", 0, 1, 2, 1, LineKind::Line, -1, {"...", "DDD"}},
        LineCase{"boxFromAnyCorner",
                 5,
                 3,
                 1,
                 1,
                 LineKind::Box,
                 9,
                 {"......", ".99999", ".9...9", ".99999"}},
        LineCase{"filledBox", 4, 2, 1, 1, LineKind::FilledBox, 14, {".....", ".EEEE", ".EEEE"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Small ellipses, every pixel: aspect below 1 squeezes the height, above 1 the width.
struct EllipseCase {
    const char* name;
    // The longer half-axis stays r. Below 1 the half height is r * aspect, so 4 and 0.5 give a
    // picture 9 wide and 5 high; above 1 the half width is r / aspect, so 4 and 2.0 give 5 wide
    // and 9 high.
    double r, aspect;
    std::vector<std::string> expected;  // centred on the rectangle
};

class SmallEllipses : public ::testing::TestWithParam<EllipseCase> {};

TEST_P(SmallEllipses, DrawExactlyTheirOutline) {
    const EllipseCase& c = GetParam();
    canvas::Screen s(ScreenMode::Chart);
    // The expected pictures need odd widths and heights, so that one pixel is the centre: a width
    // of 9 halves to 4 and puts the left column at 50 - 4 = 46.
    const int halfW = static_cast<int>(c.expected[0].size()) / 2;
    const int halfH = static_cast<int>(c.expected.size()) / 2;
    s.display.drawCircle(50, 40, c.r, 11, c.aspect);
    EXPECT_TRUE(canvas::drawnExactly(s.display, 50 - halfW, 40 - halfH, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Aspects, SmallEllipses,
    ::testing::Values(
        EllipseCase{"circle", 2, 1.0, {".BBB.", "B...B", "B...B", "B...B", ".BBB."}},
        EllipseCase{
            "flat", 4, 0.5, {"..BBBBB..", ".B.....B.", "B.......B", ".B.....B.", "..BBBBB.."}},
        EllipseCase{
            "tall",
            4,
            2.0,
            {"..B..", ".B.B.", "B...B", "B...B", "B...B", "B...B", "B...B", ".B.B.", "..B.."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Larger ellipses: the extents follow r and the aspect, and the outline is closed
// (a fill inside stays inside).
TEST(Ellipse, ExtentsFollowTheAspectAndTheOutlineIsClosed) {
    struct Case {
        double r, aspect;
        int halfAcross, halfDown;
    };
    // The half extents are r scaled by the aspect and rounded to the nearest pixel: 30 * 0.3 gives
    // 9 down, 30 / 2.0 gives 15 across, and 24 / 5.0 = 4.8 gives 5 across.
    const Case cases[] = {{30, 1.0, 30, 30},
                          {30, 0.3, 30, 9},
                          {30, 0.7, 30, 21},
                          {30, 2.0, 15, 30},
                          {24, 5.0, 5, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " aspect " << c.aspect);
        canvas::Screen s(ScreenMode::Chart);
        s.display.drawCircle(200, 150, c.r, 4, c.aspect);
        EXPECT_EQ(s.display.getPixel(200 - c.halfAcross, 150), 4);
        EXPECT_EQ(s.display.getPixel(200 + c.halfAcross, 150), 4);
        EXPECT_EQ(s.display.getPixel(200, 150 - c.halfDown), 4);
        EXPECT_EQ(s.display.getPixel(200, 150 + c.halfDown), 4);
        EXPECT_EQ(s.display.getPixel(200, 150), 0);
        // The centre pixel belongs to neither half, hence the extra 1: a half extent of 30 spans
        // 61 pixels.
        const int w = 2 * c.halfAcross + 1;
        const int h = 2 * c.halfDown + 1;
        EXPECT_EQ(canvas::pixelsOutside(s.display, 200 - c.halfAcross, 150 - c.halfDown, w, h), 0);
        // The outline's colour 4 is the border here. A single gap in the outline would let the
        // fill escape, and the count of pixels outside the rectangle would no longer be 0.
        s.display.floodFill(200, 150, 2, 4);
        EXPECT_EQ(canvas::pixelsOutside(s.display, 200 - c.halfAcross, 150 - c.halfDown, w, h), 0);
        EXPECT_EQ(s.display.getPixel(200, 150), 2);
    }
}

// A red box outline with a green bar through its inside; fills start inside.
class Fill : public ::testing::Test {
  protected:
    // The outline leaves an inside of 9 by 5 pixels, columns 11 to 19 and rows 11 to 15. The bar
    // at column 12 spans all five rows and so cuts column 11 off from the rest; a fill reaches
    // that column only by painting over the bar or by going round through the outline.
    void SetUp() override {
        s.display.drawLine(10, 10, 20, 16, 4, LineKind::Box);
        s.display.drawLine(12, 11, 12, 15, 2);
    }
    // Builds the expected 11 by 7 picture whose top-left pixel is (10, 10). Index 1 of an inside
    // row is column 12, where the bar stands; the outline stays 4 throughout.
    std::vector<std::string> box(char inside, char bar) const {
        std::string line(9, inside);
        line[1] = bar;
        std::vector<std::string> rows = {"44444444444"};
        for (int i = 0; i < 5; ++i) {
            rows.push_back("4" + line + "4");
        }
        rows.push_back("44444444444");
        return rows;
    }
    // GoogleTest makes a new fixture object for each test, so each fill starts from a fresh screen
    // with just the box and the bar on it.
    canvas::Screen s{ScreenMode::Chart};
};

TEST_F(Fill, PaintsOverOtherColoursUpToTheBorder) {
    s.display.floodFill(15, 13, 9, 4);
    EXPECT_TRUE(canvas::drawnExactly(s.display, 10, 10, box('9', '9')));
}

TEST_F(Fill, BorderMinusOneMeansTheFillColour) {
    // With 4 as both fill and border the red outline still stops the fill, while the green bar is
    // just another colour to paint over. The box ends up solid 4.
    s.display.floodFill(15, 13, 4, -1);
    EXPECT_TRUE(canvas::drawnExactly(s.display, 10, 10, box('4', '4')));
}

TEST_F(Fill, StartingOnTheBorderPaintsNothing) {
    s.display.floodFill(10, 13, 9, 4);
    s.display.floodFill(12, 13, 2, -1);  // the bar is the border of a fill in its colour
    EXPECT_TRUE(canvas::drawnExactly(s.display, 10, 10, box('.', '2')));
}

TEST_F(Fill, StartingOnAnotherColourFillsItsArea) {
    s.display.floodFill(12, 13, 9, 4);
    EXPECT_TRUE(canvas::drawnExactly(s.display, 10, 10, box('9', '9')));
}

TEST_F(Fill, AnotherBorderColourLetsTheFillThroughTheOutline) {
    s.display.floodFill(15, 13, 9, 2);
    // Everything but the bar, the box outline included, up to the screen's edges.
    const auto& pixels = s.display.page(0);
    // The five pixels left out are the bar, rows 11 to 15 of column 12. Column 11 behind it is
    // still reached, because the outline is painted over and opens a way round.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 9), 640 * 480 - 5);
    EXPECT_EQ(s.display.getPixel(639, 479), 9);
    EXPECT_EQ(s.display.getPixel(12, 13), 2);
}

TEST_F(Fill, WithinABoxPaintsOnlyAnAreaThatStaysInsideIt) {
    // The members of a Box run top, bottom, left, right, so this is rows 10 to 16 and columns 10
    // to 20, exactly the red outline. Swapping the pairs would describe another area without any
    // complaint from the compiler.
    const display::Box outline{10, 16, 10, 20};
    EXPECT_TRUE(s.display.floodFillWithin(15, 13, 9, 4, outline));
    EXPECT_TRUE(canvas::drawnExactly(s.display, 10, 10, box('9', '9')));
    // Bounded by the bar's colour the area runs out of the box: nothing is painted.
    EXPECT_FALSE(s.display.floodFillWithin(15, 13, 3, 2, outline));
    // One pixel more on each side does not help: with 2 as the border the area spreads over the
    // whole screen, so it leaves this box too.
    EXPECT_FALSE(s.display.floodFillWithin(15, 13, 3, 2, display::Box{9, 17, 9, 21}));
    // From outside the box, and from the border itself, nothing either.
    EXPECT_FALSE(s.display.floodFillWithin(30, 13, 3, 4, display::Box{0, 479, 0, 25}));
    EXPECT_FALSE(s.display.floodFillWithin(10, 13, 3, 4, outline));
    // The refused calls used colour 3, so the picture still being all 9 inside shows that a false
    // result goes with untouched pixels.
    EXPECT_TRUE(canvas::drawnExactly(s.display, 10, 10, box('9', '9')));
}

TEST(FillClipping, WithinABoxTheViewportEdgeIsNoWayOut) {
    canvas::Screen demo(ScreenMode::Demo);
    demo.display.setViewport(100, 50, 199, 149);
    // The viewport is 100 by 100, so its coordinates run from 0 to 99. A box ending at 98 is one
    // row and one column short, and the area runs out of it.
    EXPECT_FALSE(demo.display.floodFillWithin(5, 5, 3, -1, display::Box{0, 98, 0, 98}));
    EXPECT_EQ(canvas::pixelsOutside(demo.display, 0, 0, 0, 0), 0);
    // Here the right side is 99, the viewport's last column. The area ends there because of the
    // viewport and not because of the box, so it counts as staying inside.
    EXPECT_TRUE(demo.display.floodFillWithin(5, 5, 3, -1, display::Box{-20, 120, -5, 99}));
    EXPECT_EQ(canvas::pixelsOutside(demo.display, 100, 50, 100, 100), 0);
    // The helper takes screen coordinates although the fill was given viewport coordinates: (0, 0)
    // in the viewport is (100, 50) here.
    const auto inside = canvas::pixelRows(demo.display, 100, 50, 100, 100);
    EXPECT_EQ(inside, std::vector<std::string>(100, std::string(100, '3')));
}

TEST(FillClipping, StopsAtTheScreenAndTheViewport) {
    canvas::Screen chart(ScreenMode::Chart);
    chart.display.floodFill(639, 0, 3);
    const auto& all = chart.display.page(0);
    EXPECT_EQ(std::count(all.begin(), all.end(), 3), 640 * 480);
    chart.display.floodFill(-1, 0, 5);  // outside: nothing
    chart.display.floodFill(0, 480, 5);
    EXPECT_EQ(std::count(all.begin(), all.end(), 3), 640 * 480);

    canvas::Screen demo(ScreenMode::Demo);
    demo.display.setViewport(100, 50, 199, 149);
    demo.display.floodFill(5, 5, 3);
    EXPECT_EQ(canvas::pixelsOutside(demo.display, 100, 50, 100, 100), 0);
    const auto inside = canvas::pixelRows(demo.display, 100, 50, 100, 100);
    EXPECT_EQ(inside, std::vector<std::string>(100, std::string(100, '3')));
}

TEST(Viewport, CoordinatesCountFromItsCornerAndDrawingIsClipped) {
    canvas::Screen s(ScreenMode::Demo);
    s.display.setViewport(199, 149, 100, 50);  // corners in any order
    s.display.setPixel(0, 0, 12);
    s.display.setPixel(2, 1, 10);
    s.display.setPixel(-1, 0, 9);              // left of the viewport
    s.display.setPixel(100, 0, 9);             // right of it
    s.display.drawLine(-20, 99, 120, 99, 14);  // the bottom row, clipped at both ends
    s.display.drawCircle(99, 0, 3, 11);        // a quarter in the top-right corner
    EXPECT_EQ(s.display.getPixel(0, 0), 12);
    EXPECT_EQ(s.display.getPixel(2, 1), 10);
    // Reading outside the viewport gives -1, which cannot be mistaken for an unpainted pixel,
    // since that reads 0.
    EXPECT_EQ(s.display.getPixel(-1, 0), -1);
    EXPECT_EQ(s.display.getPixel(100, 100), -1);
    EXPECT_EQ(canvas::pixelRows(s.display, 100, 50, 3, 2),
              (std::vector<std::string>{"C..", "..A"}));
    EXPECT_EQ(canvas::pixelRows(s.display, 100, 149, 100, 1)[0], std::string(100, 'E'));
    // The circle's centre is the viewport's top-right pixel, (199, 50) on the screen, so only the
    // quarter running left and down remains. Its leftmost pixel is 3 columns away, at 196.
    EXPECT_EQ(canvas::pixelRows(s.display, 196, 50, 4, 4),
              (std::vector<std::string>{"B...", "B...", ".B..", "..BB"}));
    EXPECT_EQ(canvas::pixelsOutside(s.display, 100, 50, 100, 100), 0);
    s.display.resetViewport();
    // Without the viewport the same pixel is addressed by its screen position: what was (0, 0) is
    // now (100, 50), and the pixel stays painted.
    EXPECT_EQ(s.display.getPixel(100, 50), 12);
    EXPECT_EQ(s.display.getPixel(0, 0), 0);
}

TEST(ScreenClipping, ShapesOffTheScreenDrawOnlyTheirVisiblePart) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    canvas::Screen s(ScreenMode::Chart);
    // Clipping must not bend the line: the visible pixels are those the full diagonal would have
    // had, (0, 0), (1, 1) and (2, 2).
    s.display.drawLine(-5, -5, 2, 2, 12);
    EXPECT_EQ(canvas::pixelRows(s.display, 0, 0, 4, 3),
              (std::vector<std::string>{"C...", ".C..", "..C."}));
    // A line between far-away ends still shows where it crosses the screen.
    s.display.drawLine(-1e9, 240, 1e9, 240, 10);
    EXPECT_EQ(canvas::pixelRows(s.display, 0, 240, 640, 1)[0], std::string(640, 'A'));
    // -3e9 lies below the range of a 32-bit int and infinity fits no integer type, so the ends
    // have to be limited before they are converted. Both corners share column 639, which folds the
    // box into a single vertical line.
    s.display.drawLine(639, -3e9, 639, inf, 9, LineKind::Box);
    EXPECT_EQ(s.display.getPixel(639, 0), 9);
    EXPECT_EQ(s.display.getPixel(639, 479), 9);
    // So does a huge ellipse whose top reaches row 100.
    s.display.drawCircle(320, 1e6 + 100, 1e6, 14);
    EXPECT_EQ(s.display.getPixel(320, 100), 14);
    EXPECT_EQ(s.display.getPixel(320, 101), 0);
    // Points off the screen are ignored; so are shapes of undefined size.
    s.display.setPixel(640, 0, 15);
    s.display.setPixel(-1, 479, 15);
    s.display.setPixel(inf, 10, 15);
    s.display.drawCircle(100, 100, nan, 15);
    s.display.drawCircle(100, 100, 10, 15, -1.0);
    EXPECT_EQ(s.display.getPixel(640, 0), -1);
    EXPECT_EQ(s.display.getPixel(0, -1), -1);
    const auto& pixels = s.display.page(0);
    // Colour 15 is used by the ignored calls alone, so a count of 0 over the whole page covers
    // them all at once.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 15), 0);
}

TEST(ScreenMode, StartsClearWithDefaultColoursAndNoViewport) {
    struct Case {
        ScreenMode mode;
        int width, height, rows, cellHeight, pages;
    };
    // In each row the text rows times the cell height give the screen height, as in 30 * 16 = 480
    // and 25 * 14 = 350.
    const Case cases[] = {{ScreenMode::Text, 640, 400, 25, 16, 1},
                          {ScreenMode::Chart, 640, 480, 30, 16, 1},
                          {ScreenMode::Demo, 640, 350, 25, 14, 2}};
    // One screen goes through all the modes in turn, so each mode change has the leftovers of the
    // one before to clean up; a new screen per case could not show that.
    canvas::Screen s(ScreenMode::Demo);
    for (const Case& c : cases) {
        // Leave the previous mode dirty: pages, palette, viewport.
        s.display.setPalette(0, 63);
        s.display.setViewport(10, 10, 20, 20);
        s.display.drawLine(0, 0, 5, 5, 12, LineKind::FilledBox);
        s.display.setScreenMode(c.mode);
        EXPECT_EQ(s.display.width(), c.width);
        EXPECT_EQ(s.display.height(), c.height);
        EXPECT_EQ(s.display.textRows(), c.rows);
        EXPECT_EQ(s.display.cellHeight(), c.cellHeight);
        EXPECT_EQ(s.display.drawnPage(), 0);
        EXPECT_EQ(s.display.shownPage(), 0);
        EXPECT_EQ(s.display.palette(), display::defaultPalette());
        EXPECT_EQ(canvas::pixelsOutside(s.display, 0, 0, 0, 0), 0);
        // With the old viewport of 11 by 11 pixels still in force, this far corner would lie
        // outside it and read -1 instead of 0.
        EXPECT_EQ(s.display.getPixel(c.width - 1, c.height - 1), 0);  // no viewport
    }
    EXPECT_EQ(display::defaultPalette()[12], 0xFF5555u);
    EXPECT_EQ(display::defaultPalette()[6], 0xAA5500u);
}

}  // namespace

// Boxes given as offsets paint like filled boxes of drawLine, clipped to the
// viewport, corners in any order.
TEST(FillBoxes, PaintLikeFilledBoxesAndClipToTheViewport) {
    canvas::Screen boxes(ScreenMode::Chart);
    canvas::Screen lines(ScreenMode::Chart);
    for (canvas::Screen* s : {&boxes, &lines}) {
        s->display.setViewport(10, 10, 19, 17);
    }
    // Offsets count from the point (2, 2) given below. The first box becomes row 2, columns 1 to
    // 4; the third has top and bottom swapped and covers rows 3 and 4, columns 5 to 7; the fourth
    // is column 9, cut to the viewport's 8 rows; the last lies wholly below it.
    const std::vector<display::Box> shape = {
        {0, 0, -1, 2}, {1, 3, 0, 0}, {2, 1, 5, 3}, {-9, 9, 7, 7}, {600, 700, 0, 3}};
    boxes.display.fillBoxes(2, 2, shape, 13);
    for (const display::Box& b : shape) {
        lines.display.drawLine(2 + b.left, 2 + b.top, 2 + b.right, 2 + b.bottom, 13,
                               display::LineKind::FilledBox);
    }
    EXPECT_EQ(boxes.display.page(0), lines.display.page(0));
    // The picture is spelled out as well, since two equal pages alone would also pass if both
    // calls went wrong in the same way.
    EXPECT_EQ(canvas::pixelRows(boxes.display, 10, 10, 10, 8),
              (std::vector<std::string>{".........D", ".........D", ".DDDD....D", "..D..DDD.D",
                                        "..D..DDD.D", "..D......D", ".........D", ".........D"}));
}

// A fill bounded by its own colour and the same fill limited to a box as large
// as the viewport: on scribbled pictures, in the whole screen and in a
// viewport, both paint the same pixels.
TEST(FillOwnColour, PaintsWhatTheFillThatFindsItsAreaFirstPaints) {
    std::mt19937 rng(3221);
    for (int picture = 0; picture < 60; ++picture) {
        canvas::Screen fast(ScreenMode::Demo);
        canvas::Screen found(ScreenMode::Demo);
        const bool viewport = picture % 2 == 1;
        for (canvas::Screen* s : {&fast, &found}) {
            if (viewport) {
                s->display.setViewport(40, 30, 600, 300);
            }
        }
        std::mt19937 shapes(rng());
        for (int k = 0; k < 25; ++k) {
            // Four colours for 25 shapes make it common for a fill to meet lines both of its own
            // colour, which stop it, and of others, which it paints over.
            const int colour = static_cast<int>(shapes() % 4) + 12;
            const double x = shapes() % 640;
            const double y = shapes() % 350;
            const double x2 = shapes() % 640;
            const double y2 = shapes() % 350;
            const double r = 5 + shapes() % 90;
            const bool circle = shapes() % 2 == 0;
            for (canvas::Screen* s : {&fast, &found}) {
                if (circle) {
                    s->display.drawCircle(x, y, r, colour, 0.7);
                } else {
                    s->display.drawLine(x, y, x2, y2, colour);
                }
            }
        }
        for (int k = 0; k < 6; ++k) {
            const int colour = static_cast<int>(rng() % 4) + 12;
            const double x = rng() % 600;
            const double y = rng() % 300;
            fast.display.floodFill(x, y, colour);
            // The box holds the whole 640 by 350 screen and the whole viewport, so the area cannot
            // run out of it and the fill is not refused for that reason.
            found.display.floodFillWithin(x, y, colour, -1, display::Box{-5, 400, -5, 700});
        }
        ASSERT_EQ(fast.display.page(0), found.display.page(0)) << "picture " << picture;
    }
}

// A fill within a box bounded by its own colour paints as it goes and puts
// the pixels back when the area runs out of the box; one of another colour
// (bounded by the same colour) finds its area first and paints only then. On
// scribbled pictures, with boxes small and large, across the viewport's edges,
// both give the same answer and paint the same pixels.
TEST(FillOwnColour, WithinABoxPaintsWhatTheFillThatFindsItsAreaFirstPaints) {
    std::mt19937 rng(9176);
    int painted = 0;
    int refused = 0;
    for (int picture = 0; picture < 40; ++picture) {
        const std::uint32_t seed = rng();
        const bool viewport = picture % 2 == 1;
        const auto scribble = [&](canvas::Screen& s) {
            if (viewport) {
                s.display.setViewport(40, 30, 600, 300);
            }
            // Starting again from the same seed gives the same shapes on each call, so the two
            // screens of a fill begin with identical pictures and no fill builds on the result of
            // another.
            std::mt19937 shapes(seed);
            for (int k = 0; k < 25; ++k) {
                const int colour = static_cast<int>(shapes() % 4) + 12;
                const double x = shapes() % 640;
                const double y = shapes() % 350;
                const double x2 = shapes() % 640;
                const double y2 = shapes() % 350;
                const double r = 5 + shapes() % 90;
                if (shapes() % 2 == 0) {
                    s.display.drawCircle(x, y, r, colour, 0.7);
                } else {
                    s.display.drawLine(x, y, x2, y2, colour);
                }
            }
        };
        for (int k = 0; k < 6; ++k) {
            canvas::Screen own(ScreenMode::Demo);
            canvas::Screen other(ScreenMode::Demo);
            scribble(own);
            scribble(other);
            const int colour = static_cast<int>(rng() % 4) + 12;
            const int x = static_cast<int>(rng() % 600);
            const int y = static_cast<int>(rng() % 300);
            const int reach = 4 + static_cast<int>(rng() % 200);
            // The box is lopsided on purpose of the comparison: a reach of 40 gives 40 up, 20
            // down, 20 left and 40 right, so mixed-up sides would change the outcome.
            const display::Box box{y - reach, y + reach / 2, x - reach / 2, x + reach};
            if (k % 2 == 0) {
                // An outline around the start, inside the box unless the viewport cuts it.
                for (canvas::Screen* s : {&own, &other}) {
                    s->display.drawCircle(x, y, reach / 3, colour);
                }
            }
            const bool ownPainted = own.display.floodFillWithin(x, y, colour, -1, box);
            // Colour 5 occurs nowhere in the scribbles, which use 12 to 15. Each 5 on the page was
            // therefore put there by this fill and can be turned into the other fill's colour
            // below. After a refusal there is none, and the pages match only if the first fill has
            // restored its pixels.
            const bool otherPainted = other.display.floodFillWithin(x, y, 5, colour, box);
            ASSERT_EQ(ownPainted, otherPainted) << "picture " << picture << ", fill " << k;
            std::vector<std::uint8_t> expected = other.display.page(0);
            std::replace(expected.begin(), expected.end(), std::uint8_t{5},
                         static_cast<std::uint8_t>(colour));
            ASSERT_EQ(own.display.page(0), expected) << "picture " << picture << ", fill " << k;
            (ownPainted ? painted : refused) += 1;
        }
    }
    // Both outcomes are met often.
    EXPECT_GT(painted, 40);
    EXPECT_GT(refused, 40);
}

namespace {

// A viewport cleared again clears only what was drawn since: over many random
// drawing calls of every kind, viewports changed, pages swapped and copied, a
// display clearing that way keeps the very pixels of one whose pages are
// cleared whole (pages handed out for writing are no longer tracked).
TEST(ViewportClear, ClearingOnlyWhatWasDrawnLeavesThePixelsOfAWholeClear) {
    canvas::Screen tracked(ScreenMode::Demo);
    canvas::Screen whole(ScreenMode::Demo);
    // Asking for both pages switches the tracking off for both, so this display clears the whole
    // viewport whichever page is being drawn on.
    whole.display.pageForTest(0);
    whole.display.pageForTest(1);
    std::mt19937 random(32);
    // The same build repeats the same steps from the fixed seed, but the standard leaves the
    // distribution's method open, so another standard library may give another sequence.
    const auto any = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    const std::vector<std::uint8_t> glyph = [] {
        std::vector<std::uint8_t> block(display::imageBlockSize(8, 8), 0);
        block[0] = 8;
        block[2] = 8;
        for (std::size_t i = 4; i < block.size(); ++i) {
            block[i] = static_cast<std::uint8_t>(0x5A ^ i);
        }
        return block;
    }();
    for (int step = 0; step < 4000; ++step) {
        // All random values are drawn before the loop over the displays. Drawing them inside it
        // would give the two displays different arguments, and the pages would differ for no fault
        // of the clearing.
        const int op = any(0, 12);
        const int x1 = any(-40, 660);
        const int y1 = any(-40, 380);
        const int x2 = any(-40, 660);
        const int y2 = any(-40, 380);
        const int colour = any(0, 15);
        const int row = any(1, 25);
        for (display::Display* d : {&tracked.display, &whole.display}) {
            switch (op) {
                case 0:
                    // For a negative x1 the remainder is 0, -1 or -2, so apart from multiples of 3
                    // those steps end in resetViewport().
                    if (x1 % 3 == 0) {
                        d->setViewport(140, 0, 639, 349);
                    } else if (x1 % 3 == 1) {
                        d->setViewport(x1, y1, x2, y2);
                    } else {
                        d->resetViewport();
                    }
                    break;
                case 1:
                    // Masking with 1 gives page 0 or 1 for negative numbers as well, where % 2
                    // could give -1.
                    d->setPages(x1 & 1, y1 & 1);
                    break;
                case 2:
                case 3:
                    d->drawLine(x1 / 4, y1 / 4, x2 / 4, y2 / 4, colour,
                                static_cast<LineKind>(x2 % 3 < 0 ? 0 : x2 % 3));
                    break;
                case 4: {
                    const display::Box boxes[] = {{0, y2 % 20, 0, x2 % 30}, {-3, 4, 5, -6}};
                    d->fillBoxes(x1, y1, boxes, colour);
                    break;
                }
                case 5:
                    d->drawCircle(x1 / 2, y1 / 2, std::abs(x2) / 12.0, colour, 0.7);
                    d->floodFill(x1 / 2, y1 / 2, colour);
                    break;
                case 6:
                    d->drawCircle(x1, y1, std::abs(y2) / 10.0, 14, 1.3);
                    d->floodFill(x1, y1, colour, 14);
                    // The circle's radius is at most 380 / 10 = 38, so it fits in the box, which
                    // reaches 40 pixels each way from the centre.
                    d->floodFillWithin(x1, y1, colour, 14, {y1 - 40, y1 + 40, x1 - 40, x1 + 40});
                    break;
                case 7:
                    d->setPixel(x1, y1, colour);
                    break;
                case 8:
                    d->moveCursor(row, 1 + std::abs(x1) % 75);
                    d->setTextColor(colour);
                    d->printText("stars", (y2 & 1) != 0);
                    break;
                case 9:
                    d->putImage(x1, y1, glyph,
                                static_cast<display::PutAction>(std::abs(y2) % 5));
                    break;
                case 10:
                case 11:
                    d->clearScreen(1);
                    break;
                case 12:
                    // Most of these steps clear as well; about one in seven copies a page, which
                    // changes pixels without any drawing call on the target page.
                    if (x1 % 7 == 0) {
                        d->copyPage(y1 & 1, x2 & 1);
                    } else {
                        d->clearScreen(1);
                    }
                    break;
            }
        }
        for (int page = 0; page < 2; ++page) {
            // Both pages are compared after each step, so a pixel missed by a clear is reported
            // with the step and call where it first shows, before later drawing can cover it.
            ASSERT_EQ(tracked.display.page(page), whole.display.page(page))
                << "page " << page << " after step " << step << " (call " << op << ")";
        }
    }
}

}  // namespace
