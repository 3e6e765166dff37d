// Image blocks (their planar byte layout and the five ways of putting them),
// the 64-colour palette, and the two pages of demo mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/canvas.h"

namespace {

using display::PutAction;
using display::ScreenMode;
using Bytes = std::vector<std::uint8_t>;

// Row 0 holds the colours 0 to 9, row 1 holds 15 at its left end and 12 at its right.
void drawPattern(display::Display& screen, int x, int y) {
    // The pixels between the two ends of the second row are not written, so the area must be black
    // beforehand for the block to match kPatternBlock.
    for (int i = 0; i < 10; ++i) {
        screen.setPixel(x + i, y, i);
    }
    screen.setPixel(x, y + 1, 15);
    screen.setPixel(x + 9, y + 1, 12);
}

// The pattern's block: width 10, height 2, then per row the planes 0 to 3, two
// bytes each, leftmost pixel in the top bit.
const Bytes kPatternBlock = {10,   0,    2,    0,                              // width, height
                             0x55, 0x40, 0x33, 0x00, 0x0F, 0x00, 0x00, 0xC0,   // row 0
                             0x80, 0x00, 0x80, 0x00, 0x80, 0x40, 0x80, 0x40};  // row 1

TEST(ImageBlock, GetImageWritesThePlanarLayout) {
    // The size is 4 header bytes plus, for each row, 4 planes of the width rounded up to whole
    // bytes. 10 by 2 gives 4 + 2 * 4 * 2 = 20, and going from 8 to 9 pixels adds a byte to each
    // plane, from 8 to 12.
    EXPECT_EQ(display::imageBlockSize(10, 2), kPatternBlock.size());
    EXPECT_EQ(display::imageBlockSize(8, 1), 8u);
    EXPECT_EQ(display::imageBlockSize(9, 1), 12u);
    canvas::Screen s(ScreenMode::Chart);
    drawPattern(s.display, 30, 20);
    // Corners in any order, and a buffer larger than needed.
    for (auto corners : {std::array<int, 4>{30, 20, 39, 21}, std::array<int, 4>{39, 21, 30, 20},
                         std::array<int, 4>{30, 21, 39, 20}}) {
        Bytes block(kPatternBlock.size() + 3, 0xEE);
        ASSERT_TRUE(s.display.getImage(corners[0], corners[1], corners[2], corners[3], block));
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 20), kPatternBlock);
        // The first byte past the block keeps its filler, so getImage writes no further than the
        // block's own size.
        EXPECT_EQ(block[20], 0xEE);
    }
}

TEST(ImageBlock, PutImageCopiesTheBlockBack) {
    canvas::Screen s(ScreenMode::Chart);
    // The block is the constant, not the result of getImage, so a layout mistake shared by reading
    // and writing cannot cancel itself out here.
    ASSERT_TRUE(s.display.putImage(5, 7, kPatternBlock, PutAction::Copy));
    EXPECT_TRUE(canvas::drawnExactly(s.display, 5, 7, {".123456789", "F........C"}));
}

TEST(ImageBlock, EachActionCombinesBlockAndScreen) {
    // Block pixels b and screen pixels s, four columns.
    const int b[4] = {12, 10, 5, 9};
    const int sc[4] = {10, 6, 5, 0};
    struct Case {
        PutAction action;
        int expected[4];
    };
    // Actions work on the bits of the colour index. In the first column, block 12 (1100) meets
    // screen 10 (1010): Or gives 14, And gives 8, Xor gives 6, and InvertedCopy gives 15 - 12 = 3
    // whatever the screen holds.
    const Case cases[] = {
        {PutAction::Or, {14, 14, 5, 9}},          {PutAction::And, {8, 2, 5, 0}},
        {PutAction::InvertedCopy, {3, 5, 10, 6}}, {PutAction::Copy, {12, 10, 5, 9}},
        {PutAction::Xor, {6, 12, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        canvas::Screen s(ScreenMode::Chart);
        for (int i = 0; i < 4; ++i) {
            // Row 0 is where the block is taken from and row 1 is the screen it is put on, so both
            // operands come from the same small table.
            s.display.setPixel(i, 0, b[i]);
            s.display.setPixel(i, 1, sc[i]);
        }
        Bytes block(display::imageBlockSize(4, 1));
        ASSERT_TRUE(s.display.getImage(0, 0, 3, 0, block));
        ASSERT_TRUE(s.display.putImage(0, 1, block, c.action));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.display.getPixel(i, 1), c.expected[i]) << "column " << i;
        }
    }
}

TEST(ImageBlock, XorTwiceRestoresTheScreen) {
    canvas::Screen s(ScreenMode::Demo);
    for (int y = 0; y < 40; ++y) {
        // The stripes give the Xor a background that is not black. At the block's place, rows 17
        // and 18, they have the colours 1 and 2.
        s.display.drawLine(0, y, 60, y, y % 16);
    }
    const Bytes before = s.display.page(0);
    Bytes block(display::imageBlockSize(10, 2));
    canvas::Screen source(ScreenMode::Demo);
    drawPattern(source.display, 0, 0);
    ASSERT_TRUE(source.display.getImage(0, 0, 9, 1, block));
    ASSERT_TRUE(s.display.putImage(13, 17, block, PutAction::Xor));
    // Without this check a putImage that draws nothing would pass the comparison at the end.
    EXPECT_NE(s.display.page(0), before);
    ASSERT_TRUE(s.display.putImage(13, 17, block, PutAction::Xor));
    EXPECT_EQ(s.display.page(0), before);
}

TEST(ImageBlock, RectanglesNotWhollyOnTheScreenAreRefused) {
    canvas::Screen s(ScreenMode::Chart);
    drawPattern(s.display, 0, 0);
    // This copy is compared after the refused puts further down, so a put that drew part of its
    // block before failing would show.
    const Bytes page = s.display.page(0);
    Bytes block(64, 0xEE);
    struct Rect {
        double x1, y1, x2, y2;
    };
    // The screen ends at x 639 and y 479. The first three rectangles stick out by a single pixel,
    // and the last lies wholly above the screen.
    for (Rect r :
         {Rect{-1, 0, 5, 1}, Rect{630, 0, 640, 1}, Rect{0, 470, 9, 480}, Rect{0, -3, 9, -1}}) {
        EXPECT_FALSE(s.display.getImage(r.x1, r.y1, r.x2, r.y2, block));
    }
    // A refused getImage leaves the caller's buffer as it was, header bytes included.
    EXPECT_EQ(block, Bytes(64, 0xEE));
    // A buffer too small for the rectangle.
    Bytes small(display::imageBlockSize(10, 2) - 1, 0xEE);
    EXPECT_FALSE(s.display.getImage(0, 0, 9, 1, small));
    EXPECT_EQ(small, Bytes(small.size(), 0xEE));

    // The block is 10 by 2, so at x 631 it would reach x 640, and at y 479 it would reach y 480.
    // Each is one past the edge.
    for (auto at : {std::array<double, 2>{631, 0}, std::array<double, 2>{-1, 5},
                    std::array<double, 2>{100, 479}, std::array<double, 2>{3, -2}}) {
        EXPECT_FALSE(s.display.putImage(at[0], at[1], kPatternBlock, PutAction::Xor));
    }
    // Blocks shorter than their header claims, or without a header.
    const Bytes cut(kPatternBlock.begin(), kPatternBlock.end() - 1);
    EXPECT_FALSE(s.display.putImage(100, 100, cut, PutAction::Copy));
    EXPECT_FALSE(s.display.putImage(100, 100, Bytes{10, 0}, PutAction::Copy));
    // This header is complete but claims a width of zero, which is refused like a missing one.
    EXPECT_FALSE(s.display.putImage(100, 100, Bytes{0, 0, 1, 0}, PutAction::Copy));
    EXPECT_EQ(s.display.page(0), page);
    // The last place where the block fits is accepted.
    EXPECT_TRUE(s.display.putImage(630, 478, kPatternBlock, PutAction::Copy));
}

TEST(ImageBlock, CoordinatesAreRelativeToTheViewport) {
    canvas::Screen s(ScreenMode::Demo);
    s.display.setViewport(200, 100, 299, 199);
    ASSERT_TRUE(s.display.putImage(3, 4, kPatternBlock, PutAction::Copy));
    Bytes block(kPatternBlock.size());
    // Reading uses the same viewport coordinates as putting, so the inclusive corners 3 to 12 and
    // 4 to 5 cover exactly the 10 by 2 block.
    ASSERT_TRUE(s.display.getImage(3, 4, 12, 5, block));
    EXPECT_EQ(block, kPatternBlock);
    // The block must fit inside the viewport.
    EXPECT_FALSE(s.display.putImage(91, 0, kPatternBlock, PutAction::Copy));
    // Column -1 is x 199 on the screen, a pixel that exists. It is refused because the limit is
    // the viewport, not the screen.
    EXPECT_FALSE(s.display.getImage(-1, 0, 5, 0, block));
    // The viewport is lifted so that the block can be looked for at its screen position, 200 + 3
    // and 100 + 4.
    s.display.resetViewport();
    EXPECT_TRUE(canvas::drawnExactly(s.display, 203, 104, {".123456789", "F........C"}));
}

TEST(Palette, ValueBitsAddThirdsOfBlueGreenRed) {
    struct Case {
        int value;
        std::uint32_t rgb;
    };
    // Bits 1, 2 and 4 add 0xAA to blue, green and red, and bits 8, 16 and 32 add 0x55 to the same
    // three. So 44 = 32 + 8 + 4 gives red 0xAA + 0x55 = 0xFF and blue 0x55.
    const Case cases[] = {
        {0, 0x000000}, {1, 0x0000AA},  {2, 0x00AA00},  {4, 0xAA0000},
        {8, 0x000055}, {16, 0x005500}, {32, 0x550000}, {20, 0xAA5500},  // brown
        {7, 0xAAAAAA}, {56, 0x555555}, {63, 0xFFFFFF}, {44, 0xFF0055},
    };
    canvas::Screen s(ScreenMode::Demo);
    for (const Case& c : cases) {
        EXPECT_EQ(display::egaColour(c.value), c.rgb) << "value " << c.value;
        s.display.setPalette(9, c.value);
        EXPECT_EQ(s.display.palette()[9], c.rgb) << "value " << c.value;
    }
    s.display.setPalette(16, 63);  // no such index
    s.display.setPalette(-1, 63);
    // The first and last entries still hold their default colours, so an index out of range is
    // ignored, not wrapped or clamped.
    EXPECT_EQ(s.display.palette()[0], 0x000000u);
    EXPECT_EQ(s.display.palette()[15], 0xFFFFFFu);
}

TEST(Pages, DrawingGoesToTheDrawnPageAndCopyPageCopiesPixelsAndText) {
    canvas::Screen s(ScreenMode::Demo);
    // The drawn page comes first and the shown page second, so what follows goes to page 1 while
    // page 0 stays on view.
    s.display.setPages(1, 0);
    s.display.drawLine(1, 1, 3, 1, 12);
    s.display.moveCursor(2, 1);
    s.display.printText("Hi");
    EXPECT_EQ(canvas::pixelsOutside(s.display, 0, 0, 0, 0, 0), 0);  // page 0 untouched
    EXPECT_EQ(s.display.rowText(2, 0).substr(0, 2), "  ");
    EXPECT_EQ(s.display.drawnPage(), 1);
    EXPECT_EQ(s.display.shownPage(), 0);

    // The source page comes first, then the target. Pixels and character cells are both copied, so
    // the text can be read back from page 0 as well.
    s.display.copyPage(1, 0);
    EXPECT_EQ(s.display.page(0), s.display.page(1));
    EXPECT_EQ(s.display.rowText(2, 0).substr(0, 2), "Hi");

    // Pages that do not exist are refused.
    s.display.setPages(2, 0);
    s.display.copyPage(0, 2);
    // The refused setPages(2, 0) changes nothing, so drawing still goes to page 1.
    EXPECT_EQ(s.display.drawnPage(), 1);
    canvas::Screen chart(ScreenMode::Chart);
    // Chart mode refuses page 1, which demo mode accepts, and both settings stay at 0.
    chart.display.setPages(1, 1);
    EXPECT_EQ(chart.display.drawnPage(), 0);
    EXPECT_EQ(chart.display.shownPage(), 0);
}

}  // namespace
