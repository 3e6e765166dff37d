// The text console: number and field formats, wrapping, scrolling inside a text
// window, clearing, and text painted into the graphics.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "display/console_font.h"
#include "support/canvas.h"

namespace {

using display::ScreenMode;

// Rows and columns count from 1 and a row reads as 80 characters padded with blanks, so an
// expected value has to include the blanks up to the length asked for.
std::string start(const display::Display& screen, int row, std::size_t length) {
    return screen.rowText(row).substr(0, length);
}

TEST(Console, PrintNumberWritesSignOrBlankDigitsAndBlank) {
    struct Case {
        long long value;
        const char* text;
    };
    // Zero and positive values get a blank where the minus sign would stand. LLONG_MIN is listed
    // because its magnitude does not fit in a long long, so an implementation that negates the
    // value first would overflow.
    const Case cases[] = {
        {12, " 12 "}, {-5, "-5 "}, {0, " 0 "}, {LLONG_MIN, "-9223372036854775808 "}};
    for (const Case& c : cases) {
        canvas::Screen s(ScreenMode::Text);
        s.display.printText("|");
        s.display.printNumber(c.value);
        s.display.printText("|");
        const std::string written = s.display.rowText(1);
        // The row is padded to 80 columns, so trailing blanks are trimmed before comparing. The
        // closing bar stops that trim from swallowing the number's own trailing blank: 12 must
        // read as "| 12 |".
        EXPECT_EQ(written.substr(0, written.find_last_not_of(' ') + 1),
                  std::string("|") + c.text + "|");
    }
}

TEST(Console, PrintSpacesWritesNModulo80Blanks) {
    struct Case {
        int n, columnAfter;
    };
    // From column 3, 80 blanks reduce to none and the cursor stays, 83 reduce to 3 and end at
    // column 6, and 7 end at column 10. A negative count writes nothing.
    for (Case c : {Case{80, 3}, Case{83, 6}, Case{0, 3}, Case{-4, 3}, Case{7, 10}}) {
        canvas::Screen s(ScreenMode::Chart);
        s.display.moveCursor(1, 3);
        s.display.printSpaces(c.n);
        EXPECT_EQ(s.display.cursorColumn(), c.columnAfter) << "n " << c.n;
        EXPECT_EQ(s.display.cursorRow(), 1) << "n " << c.n;
    }
}

TEST(Console, PrintFormattedRightAlignsTheRoundedValue) {
    struct Case {
        double value;
        const char* text;
    };
    // The field ##.# is four characters wide with one decimal: 1.96 rounds up to " 2.0", 0.04
    // rounds down to " 0.0", and 10.0 fills the field without a leading blank.
    const Case cases[] = {
        {0.5, " 0.5 to 1"}, {10.0, "10.0 to 1"}, {1.96, " 2.0 to 1"}, {0.04, " 0.0 to 1"}};
    for (const Case& c : cases) {
        canvas::Screen s(ScreenMode::Demo);
        s.display.printFormatted("##.# to 1", c.value);
        // Field and literal text take 9 columns, so the tenth is read as well to show that nothing
        // follows them. The cursor then stands at column 10.
        EXPECT_EQ(start(s.display, 1, 10), std::string(c.text) + " ") << c.value;
        EXPECT_EQ(s.display.cursorColumn(), 10);
    }
}

TEST(Console, TextWrapsAfterColumn80) {
    canvas::Screen s(ScreenMode::Text);
    s.display.moveCursor(3, 1);
    // 85 characters from column 1 fill the 80 columns of row 3 and leave 5 for row 4, which puts
    // the cursor at column 6 there.
    s.display.printText(std::string(85, 'x'));
    EXPECT_EQ(s.display.rowText(3), std::string(80, 'x'));
    EXPECT_EQ(start(s.display, 4, 6), "xxxxx ");
    EXPECT_EQ(s.display.cursorRow(), 4);
    EXPECT_EQ(s.display.cursorColumn(), 6);
}

// Rows 1 and 6 hold text outside a text window of rows 3 to 5.
class TextWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        s.display.moveCursor(1, 1);
        s.display.printText("top");
        s.display.moveCursor(6, 1);
        s.display.printText("below");
        // The window is set last, after the rows outside it have been written. Setting it also
        // moves the cursor to its first row, which the scrolling test relies on when it prints
        // without moving the cursor.
        s.display.setTextWindow(3, 5);
    }
    // The pixels of a text row.
    std::vector<std::uint8_t> band(const display::Display& screen, int row) const {
        // A page holds one byte per pixel in rows of 640, and a text row is 16 pixel rows high in
        // this mode. Row 6 therefore starts at byte 5 * 16 * 640 = 51200 and spans 10240 bytes.
        const auto& page = screen.page(0);
        const auto from = page.begin() + (row - 1) * 16 * 640;
        return {from, from + 16 * 640};
    }
    canvas::Screen s{ScreenMode::Text};
};

// Characters and pixels are kept separately, so a scroll has to move both. The test compares the
// text of rows 1 to 7 and also the pixel bands of the rows next to the window.
TEST_F(TextWindow, ALineEndOnItsLastRowScrollsOnlyTheWindow) {
    const auto topPixels = band(s.display, 1);
    const auto belowPixels = band(s.display, 6);
    EXPECT_EQ(s.display.cursorRow(), 3);
    // The three lines land on rows 3, 4 and 5. The line end after "three" comes on the window's
    // last row, so "one" is pushed out, "two" and "three" move up to rows 3 and 4, and row 5 is
    // left blank for "four".
    for (const char* line : {"one", "two", "three"}) {
        s.display.printText(line, true);
    }
    s.display.printText("four");
    const char* expected[] = {"top", "", "two", "three", "four", "below", ""};
    for (int row = 1; row <= 7; ++row) {
        std::string want = expected[row - 1];
        want.resize(8, ' ');
        EXPECT_EQ(start(s.display, row, 8), want) << "row " << row;
    }
    EXPECT_EQ(band(s.display, 1), topPixels);
    EXPECT_EQ(band(s.display, 6), belowPixels);
    // The pixels moved with the text: row 3 looks as "two" painted there.
    canvas::Screen fresh(ScreenMode::Text);
    fresh.display.moveCursor(3, 1);
    fresh.display.printText("two");
    EXPECT_EQ(band(s.display, 3), band(fresh.display, 3));
}

// The wrap is put off until another character needs the space. Without that, filling the bottom
// row of a window would scroll it at once and leave a blank row under the text.
TEST_F(TextWindow, FillingItsLastRowWithoutLineEndDoesNotScroll) {
    s.display.moveCursor(5, 1);
    s.display.printText(std::string(80, 'z'));
    EXPECT_EQ(s.display.rowText(5), std::string(80, 'z'));
    EXPECT_EQ(s.display.cursorRow(), 5);
    // The next character wraps, which scrolls.
    s.display.printText("y");
    // The full row has moved up by one and "y" starts the emptied row 5, while the text below the
    // window stays where it was.
    EXPECT_EQ(s.display.rowText(4), std::string(80, 'z'));
    EXPECT_EQ(start(s.display, 5, 2), "y ");
    EXPECT_EQ(start(s.display, 6, 5), "below");
}

TEST_F(TextWindow, ClearScreenInTextModeClearsOnlyTheWindow) {
    const auto topPixels = band(s.display, 1);
    for (int row = 3; row <= 5; ++row) {
        s.display.moveCursor(row, 10);
        s.display.printText("inside");
    }
    s.display.clearScreen();
    EXPECT_EQ(start(s.display, 1, 3), "top");
    EXPECT_EQ(start(s.display, 6, 5), "below");
    EXPECT_EQ(band(s.display, 1), topPixels);
    for (int row = 3; row <= 5; ++row) {
        EXPECT_EQ(s.display.rowText(row), std::string(80, ' '));
        // The pixels are checked besides the characters, since blanks in the text cells alone
        // would not prove that the painted glyphs are gone.
        EXPECT_EQ(band(s.display, row), std::vector<std::uint8_t>(16 * 640, 0));
    }
    // The cursor goes to the first row of the window, not to row 1 of the screen.
    EXPECT_EQ(s.display.cursorRow(), 3);
    EXPECT_EQ(s.display.cursorColumn(), 1);
}

TEST(ClearScreen, GraphicsModesClearTheScreenOrTheViewport) {
    canvas::Screen chart(ScreenMode::Chart);
    chart.display.drawLine(0, 0, 639, 479, 5, display::LineKind::FilledBox);
    chart.display.moveCursor(30, 70);
    chart.display.printText("x");
    chart.display.clearScreen();
    EXPECT_EQ(canvas::pixelsOutside(chart.display, 0, 0, 0, 0), 0);
    EXPECT_EQ(chart.display.rowText(30), std::string(80, ' '));
    EXPECT_EQ(chart.display.cursorRow(), 1);
    EXPECT_EQ(chart.display.cursorColumn(), 1);

    // With a viewport set, the call without an argument must do the same as clearScreen(1): both
    // clear the viewport and leave the rest.
    for (bool viewportOnly : {false, true}) {
        canvas::Screen demo(ScreenMode::Demo);
        demo.display.drawLine(0, 0, 639, 349, 5, display::LineKind::FilledBox);
        // Row 5 (pixels 56 to 69) lies inside the viewport from column 14 (pixel
        // 104) to column 25 (pixel 199); columns 13 and 26 stick out of it.
        demo.display.moveCursor(5, 12);
        // The 17 letters run from column 12 to column 28, so "c" to "n" fall on columns 14 to 25,
        // the 12 cells wholly inside the viewport.
        demo.display.printText("abcdefghijklmnopq");
        // Painting the box again covers the glyphs' pixels but leaves the characters in their
        // cells. The zero pixels counted later can then come only from the clearing.
        demo.display.drawLine(0, 0, 639, 349, 5, display::LineKind::FilledBox);
        demo.display.setViewport(100, 50, 199, 149);
        if (viewportOnly) {
            demo.display.clearScreen(1);
        } else {
            demo.display.clearScreen();
        }
        const auto& page = demo.display.page(0);
        // The viewport's corners are inclusive: 100 to 199 across and 50 to 149 down make 100 by
        // 100 pixels.
        EXPECT_EQ(std::count(page.begin(), page.end(), 0), 100 * 100);
        // getPixel counts from the viewport's corner, so these two are its opposite corners. The
        // page is indexed by screen position instead, for the pixel just above the top left corner
        // and the one just right of the top right corner.
        EXPECT_EQ(demo.display.getPixel(0, 0), 0);
        EXPECT_EQ(demo.display.getPixel(99, 99), 0);
        EXPECT_EQ(page[49 * 640 + 100], 5);
        EXPECT_EQ(page[50 * 640 + 200], 5);
        // The slice covers columns 11 to 28. The "b" in column 13 keeps its character because its
        // cell, pixels 96 to 103, is only partly inside the viewport.
        EXPECT_EQ(demo.display.rowText(5).substr(10, 18), " ab" + std::string(12, ' ') + "opq");
    }
}

TEST(GraphicsText, EachCharacterFillsItsCellInTheTextColourOnColourZero) {
    struct Case {
        ScreenMode mode;
        int cellHeight;
    };
    for (Case c : {Case{ScreenMode::Chart, 16}, Case{ScreenMode::Demo, 14}}) {
        canvas::Screen s(c.mode);
        s.display.drawLine(0, 0, 639, 100, 1, display::LineKind::FilledBox);
        s.display.setViewport(0, 0, 10, 10);  // text ignores the viewport
        s.display.setTextColor(14);
        s.display.moveCursor(2, 3);
        s.display.printText("Fg");
        EXPECT_EQ(s.display.cell(2, 3).ch, 'F');
        EXPECT_EQ(s.display.cell(2, 3).colour, 14);
        EXPECT_EQ(s.display.cell(2, 4).ch, 'g');
        // The two cells start at x 16, beyond the viewport's last column 10, so the viewport is
        // lifted before their pixels are read.
        s.display.resetViewport();
        for (int i = 0; i < 2; ++i) {
            const auto ch = static_cast<std::uint8_t>("Fg"[i]);
            const std::uint8_t* glyph =
                c.cellHeight == 16 ? display::kConsoleFont16[ch] : display::kConsoleFont14[ch];
            int lit = 0;
            for (int y = 0; y < c.cellHeight; ++y) {
                for (int x = 0; x < 8; ++x) {
                    // The top bit of a glyph byte is the leftmost pixel, hence the mask 0x80
                    // shifted right by x.
                    const bool on = (glyph[y] & (0x80 >> x)) != 0;
                    lit += on ? 1 : 0;
                    // Column 3 starts at x = 2 * 8 = 16 and row 2 at y = one cell height. Unlit
                    // pixels must be 0, not the 1 of the box beneath, as text replaces the whole
                    // cell.
                    EXPECT_EQ(s.display.getPixel(16 + i * 8 + x, c.cellHeight + y), on ? 14 : 0);
                }
            }
            EXPECT_GT(lit, 8);  // the font has a real glyph here
        }
        // Neighbouring cells keep the graphics.
        EXPECT_EQ(s.display.getPixel(15, c.cellHeight), 1);
        // The two cells cover x 16 to 31, so 15 and 32 are the nearest pixels on either side.
        EXPECT_EQ(s.display.getPixel(32, c.cellHeight), 1);
    }
}

}  // namespace
