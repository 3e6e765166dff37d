// The raster screen, text console, keyboard and bell of a 16-colour PC, as both
// programs expect them.
//
// Video memory is one byte per pixel (a colour index 0-15) per page. Text is
// painted into the pixels of its cell and also kept as character cells, so tests
// can read it back. Nothing here talks to the host directly: presentation, host
// keys, time and sound go through a Backend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

namespace display {

enum class ScreenMode {
    Text,   // 80 x 25 text (painted as 640 x 400 with 8 x 16 cells)
    Chart,  // 640 x 480, 80 x 30 text grid of 8 x 16 cells
    Demo,   // 640 x 350, two pages, 80 x 25 text grid of 8 x 14 cells
};

enum class LineKind { Line, Box, FilledBox };

// How putImage combines a block pixel b with the screen pixel s.
enum class PutAction { Or, And, InvertedCopy, Copy, Xor };

// Extended-key scan codes (the key code is minus the scan code).
namespace scan {
constexpr std::uint8_t F1 = 59;
constexpr std::uint8_t F8 = 66;
constexpr std::uint8_t F10 = 68;
constexpr std::uint8_t Home = 71;
constexpr std::uint8_t Up = 72;
constexpr std::uint8_t PgUp = 73;
constexpr std::uint8_t Left = 75;
constexpr std::uint8_t Right = 77;
constexpr std::uint8_t End = 79;
constexpr std::uint8_t Down = 80;
constexpr std::uint8_t PgDn = 81;
constexpr std::uint8_t Insert = 82;
constexpr std::uint8_t Delete = 83;
constexpr std::uint8_t CtrlLeft = 115;
constexpr std::uint8_t CtrlRight = 116;
}  // namespace scan

// Key codes as the programs compare them.
namespace key {
constexpr std::int16_t Tab = 9;
constexpr std::int16_t Enter = 13;
constexpr std::int16_t Esc = 27;
constexpr std::int16_t Home = -71;
constexpr std::int16_t Up = -72;
constexpr std::int16_t PgUp = -73;
constexpr std::int16_t Left = -75;
constexpr std::int16_t Right = -77;
constexpr std::int16_t End = -79;
constexpr std::int16_t Down = -80;
constexpr std::int16_t PgDn = -81;
constexpr std::int16_t CtrlLeft = -115;
constexpr std::int16_t CtrlRight = -116;
}  // namespace key

// A keystroke as pollKey yields it: empty, one character, or "\0" + scan code.
// Returns its key code: the character's code (upper-cased when asked), or minus
// the second character's code for a two-character keystroke; 0 for none.
std::int16_t keyCode(std::string_view keystroke, bool upperCase = false);

// A text cell of the console grid.
struct TextCell {
    char ch = ' ';
    std::uint8_t colour = 7;
};

// A box given by its edges, inclusive.
struct Box {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;

    // Widens the box to hold the pixel (x, y).
    void widenTo(int x, int y) {
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
        left = x < left ? x : left;
        right = x > right ? x : right;
    }
};

// Keystrokes the keyboard buffer holds; further ones are dropped until there is room.
constexpr std::size_t kKeyBufferSize = 15;

// The size in bytes of an image block of the given size.
std::size_t imageBlockSize(int width, int height);

// An image block decoded into one colour index per pixel, for a block that is
// put many times (the glyphs of a font): rows top first, each padded with
// zeros to a multiple of 8 pixels.
struct PixelImage {
    int width = 0;  // 0 when the block is not a valid image
    int height = 0;
    int stride = 0;  // bytes per row
    std::vector<std::uint8_t> pixels;
};

// The image that putImage draws from block; width 0 for a block that putImage
// refuses wherever it is put (too short, or a size below 1).
PixelImage decodeImage(std::span<const std::uint8_t> block);

class Display {
  public:
    // Starts in text mode, or in the mode given (a program that never shows
    // the text screen, such as the batch export, makes no text page).
    explicit Display(Backend& backend, ScreenMode initial = ScreenMode::Text);

    Backend& backend() { return *backend_; }

    // ---- Raster services ----
    void setScreenMode(ScreenMode mode);
    ScreenMode screenMode() const { return mode_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Coordinates are relative to the viewport when one is set; fractional
    // coordinates go to the nearest pixel.
    void drawLine(double x1, double y1, double x2, double y2, int colour,
                  LineKind kind = LineKind::Line);
    // Filled boxes given as offsets from (x, y), clipped like a filled box of
    // drawLine: one call paints a whole precomputed shape.
    void fillBoxes(int x, int y, std::span<const Box> boxes, int colour);
    void setPixel(double x, double y, int colour);
    int getPixel(double x, double y) const;
    void drawCircle(double cx, double cy, double r, int colour, double aspect = 1.0);
    void floodFill(double x, double y, int colour, int border = -1);
    // A flood fill that belongs to a closed outline inside the box limit
    // (viewport coordinates, edges inclusive): it paints only when the area
    // around (x, y), bounded by the border colour, lies wholly inside the box,
    // and otherwise paints nothing. Returns whether it painted. Parts of the
    // area cut off by the viewport do not count as outside.
    bool floodFillWithin(double x, double y, int colour, int border, const Box& limit);
    // Both return false (and touch nothing) when the rectangle is not wholly on
    // the screen, or the buffer is too small for it.
    bool getImage(double x1, double y1, double x2, double y2, std::span<std::uint8_t> block) const;
    bool putImage(double x, double y, std::span<const std::uint8_t> block, PutAction action);
    // putImage of a decoded block at whole-number coordinates: the same pixels
    // and the same refusals, without decoding the planes again.
    bool putPixels(int x, int y, const PixelImage& image, PutAction action);
    // putPixels with Xor, inline for the many small images of a text (glyphs
    // at most 8 pixels wide take one step per row).
    bool xorPixels(int x, int y, const PixelImage& image) {
        const long long left = static_cast<long long>(x) + viewport_.x1;
        const long long top = static_cast<long long>(y) + viewport_.y1;
        if (image.stride != 8 || image.height > height_ || left + 8 > width_ ||
            left < viewport_.x1 || top < viewport_.y1 || left + image.width - 1 > viewport_.x2 ||
            top + image.height - 1 > viewport_.y2 || image.width < 1 || image.height < 1) {
            return putPixels(x, y, image, PutAction::Xor);
        }
        // Read once: the stores through a byte pointer would have them read again.
        const std::ptrdiff_t width = width_;
        const int height = image.height;
        touch(static_cast<int>(left), static_cast<int>(top),
              static_cast<int>(left) + image.width - 1, static_cast<int>(top) + height - 1);
        std::uint8_t* line = drawn() + static_cast<std::ptrdiff_t>(top) * width + left;
        const std::uint8_t* source = image.pixels.data();
        for (int row = 0; row < height; ++row) {
            std::uint64_t b = 0;
            std::memcpy(&b, source, 8);
            // A row without pixels changes nothing (a glyph's rows above and
            // below its letter).
            if (b != 0) {
                std::uint64_t screen = 0;
                std::memcpy(&screen, line, 8);
                screen ^= b;
                std::memcpy(line, &screen, 8);
            }
            line += width;
            source += 8;
        }
        return true;
    }
    void setPalette(int index, int value);
    void setViewport(double x1, double y1, double x2, double y2);
    void resetViewport();
    // The viewport's edges in screen pixels.
    Box viewportEdges() const { return {viewport_.y1, viewport_.y2, viewport_.x1, viewport_.x2}; }
    void setPages(int drawn, int shown);
    void copyPage(int from, int to);

    // ---- Text console ----
    void setTextRows(int rows);
    void setTextColor(int colour);
    int textColor() const { return textColour_; }
    void moveCursor(int row, int column);
    void printText(std::string_view text, bool lineEnd = false);
    void printNumber(long long value);
    void printFormatted(std::string_view format, double value);
    int cursorColumn() const;
    int cursorRow() const { return cursorRow_; }
    void printSpaces(int n);
    void setTextWindow(int top, int bottom);
    void resetTextWindow();
    void clearScreen();
    void clearScreen(int which);  // 1: the viewport only

    // ---- Keyboard and bell ----
    std::string pollKey();
    char waitKey();
    // Polls until a keystroke arrives, without burning the processor; returns it
    // in pollKey's form.
    std::string awaitKey();
    void beep();

    // ---- Time and presentation ----
    // Shows the shown page; unforced presents are rate-limited.
    void present(bool force = false);
    // Shows the shown page as the next frame of an animation, never skipped:
    // first waits, keeping the window responsive, until the window can show
    // another frame, so an animation runs no faster than its frames are seen.
    void presentFrame();
    // Waits, keeping the window responsive; keystrokes queue up meanwhile.
    void sleepMs(double ms);
    // sleepMs before drawing an animation's next frame. A pause that ends
    // before the window could show that frame, with no host events or present
    // falling due meanwhile, is not slept at once: the drawing runs and the
    // pause is added to the wait of presentFrame (or slept off by the first
    // call that looks at the time), so everything that can be seen or timed
    // happens when it would have after sleeping, with one wake-up a frame.
    void pauseBeforeFrame(double ms);
    std::uint64_t ticksMs();

    // ---- Inspection (tests, PNG snapshots) ----
    int textRows() const { return rows_; }
    int textColumns() const { return 80; }
    int cellHeight() const { return cellHeight_; }
    int drawnPage() const { return drawnPage_; }
    int shownPage() const { return shownPage_; }
    const std::vector<std::uint8_t>& page(int index) const { return pages_.at(index); }
    // Pixels written through it are not tracked: the page is compared and
    // cleared whole from then on, until the next screen mode.
    std::vector<std::uint8_t>& pageForTest(int index) {
        untrack(static_cast<std::size_t>(index));
        return pages_.at(index);
    }
    // The drawn page's pixels, rows top first, for an export that reads and
    // marks every pixel of the whole screen; null unless the viewport is the
    // whole screen (every coordinate is then the page's own).
    std::uint8_t* wholeDrawnPage() {
        const bool whole = viewport_.x1 == 0 && viewport_.y1 == 0 && viewport_.x2 == width_ - 1 &&
                           viewport_.y2 == height_ - 1;
        if (!whole) {
            return nullptr;
        }
        untrack(static_cast<std::size_t>(drawnPage_));
        return drawn();
    }
    const TextCell& cell(int row, int column, int pageIndex = -1) const;
    // The text of one row (columns 1 to 80), as characters.
    std::string rowText(int row, int pageIndex = -1) const;
    const std::array<std::uint32_t, 16>& palette() const { return palette_; }
    std::size_t keysQueued() const { return keys_.size(); }

  private:
    struct Rect {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };

    // What is known of a page's pixels without reading them.
    struct PageTrack {
        PageChanges changes;  // drawn since the backend last took note
        bool tracked = true;  // false once its pixels were handed out for writing
        // Set by a clear of the viewport: inside clearedArea, every pixel
        // outside the box drawn since is 0.
        bool cleared = false;
        Rect clearedArea;
        PageChanges sinceClear;
    };

    // Notes that the drawn page's pixels in the box (absolute, inclusive) may have changed.
    void touch(int left, int top, int right, int bottom) {
        PageTrack& t = tracks_[static_cast<std::size_t>(drawnPage_)];
        t.changes.add(left, top, right, bottom);
        t.sinceClear.add(left, top, right, bottom);
    }
    void touchAll() { touch(0, 0, width_ - 1, height_ - 1); }
    void untrack(std::size_t index) {
        PageTrack& t = tracks_.at(index);
        t.tracked = false;
        t.cleared = false;
    }
    std::uint8_t* drawn() { return pages_[drawnPage_].data(); }
    const std::uint8_t* drawn() const { return pages_[drawnPage_].data(); }
    void plotAbs(int x, int y, int colour);  // absolute screen pixel, clipped to the viewport
    int resolveColour(int colour) const;
    void lineAbs(int x1, int y1, int x2, int y2, int colour);
    // The flood fill of both public forms; with a limit (absolute pixels) it
    // paints only an area that stays inside it.
    bool fillArea(double x, double y, int colour, int border, const Rect* limit);
    void fillToOwnColour(std::uint8_t* px, int sx, int sy, std::uint8_t colour, const Rect& clip);
    bool fillToOwnColourWithin(std::uint8_t* px, int sx, int sy, std::uint8_t colour,
                               const Rect& clip);
    void putChar(char ch);
    void paintCell(int row, int column, char ch, int colour);
    void newLine();
    void scrollWindow();
    void clearRows(int top, int bottom);
    void pump();
    // Pumps when the backend's pump interval has passed since the last one
    // (or a pump is due at once).
    void pumpIfDue(std::uint64_t nowUs);
    void presentAt(std::uint64_t nowUs, bool force);
    // The pause of sleepMs, in microseconds, with the window kept answering.
    void pauseUs(std::uint64_t total);
    // Sleeps the pause pauseBeforeFrame left for later, if any.
    void settlePause();
    Frame shownFrame();  // the shown page as the backend gets it
    std::string takeKeystroke();
    std::vector<TextCell>& cells(int pageIndex) { return cells_.at(pageIndex); }

    Backend* backend_;
    ScreenMode mode_ = ScreenMode::Text;
    int width_ = 640;
    int height_ = 400;
    int rows_ = 25;
    int cellHeight_ = 16;
    std::vector<std::vector<std::uint8_t>> pages_;
    std::vector<std::vector<TextCell>> cells_;
    std::vector<PageTrack> tracks_;  // one per page
    int drawnPage_ = 0;
    int shownPage_ = 0;
    std::array<std::uint32_t, 16> palette_{};
    bool viewportSet_ = false;
    Rect viewport_;
    int textColour_ = 7;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;  // 81 after writing column 80: the next character wraps
    int windowTop_ = 1;
    int windowBottom_ = 25;
    KeyQueue keys_;
    // Throttles, timed by the backend's clock.
    bool presented_ = false;
    std::uint64_t lastPresentUs_ = 0;
    bool pumpDue_ = true;  // the next poll fetches host events whatever the time
    std::uint64_t lastPumpUs_ = 0;
    bool framePresented_ = false;
    std::uint64_t lastFrameUs_ = 0;
    std::uint64_t pendingPauseUs_ = 0;  // left by pauseBeforeFrame, not yet slept
    // Flood fill scratch: a visit stamp per pixel, so no fill clears a buffer.
    mutable std::vector<std::uint32_t> fillStamp_;
    mutable std::vector<std::int32_t> fillStack_;
    std::vector<std::int32_t> fillRuns_;   // start index and length of each run
    std::vector<std::uint8_t> fillSaved_;  // the pixels the runs covered, run after run
    std::uint32_t fillGeneration_ = 0;
};

// The default 16 colours of every mode (0xRRGGBB).
const std::array<std::uint32_t, 16>& defaultPalette();

// The 64-colour value of setPalette as 0xRRGGBB.
std::uint32_t egaColour(int value);

}  // namespace display
