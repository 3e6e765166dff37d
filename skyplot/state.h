// Everything skyplot keeps while it runs, grouped by the module that owns it.
// A test makes a fresh state over a headless display; nothing lives in globals.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chart/chart_model.h"
#include "chart/lettering_save.h"
#include "display/display.h"

namespace skyplot {

class PrinterChannel;

using chart::StarRecord;

constexpr std::size_t kGlyphTableBytes = 3456;  // 1728 words: 96 glyph blocks of 36 bytes
constexpr std::size_t kGlyphBlockBytes = 36;
constexpr std::size_t kCursorSpriteBytes = 208;  // 104 words: room for a 17 x 17 block

// The chart model (chart values, star table, view) is the base; the rest is
// what the screens and outputs keep around it.
struct SkyplotState : chart::ChartModel {
    explicit SkyplotState(display::Display& d) : screen(d) {}

    display::Display& screen;

    // ---- start-up and picker ----
    std::int16_t errorFlag = 0;
    // Bare chart file names in listing order; entry k (1-based) is chartFiles[k - 1].
    std::vector<std::string> chartFiles;
    std::int16_t selectedChart = 1;
    std::int16_t exitLevel = 0;
    // Where the installed copy of the font lives (checked when the current
    // directory has none); empty entries are skipped.
    std::vector<std::filesystem::path> fontSearchDirs;

    // ---- glyph font ----
    std::array<std::uint8_t, kGlyphTableBytes> glyphTable{};
    // The glyph blocks decoded for stamping, and the table they were decoded
    // from (glyph_font keeps them in step with glyphTable).
    std::array<display::PixelImage, kGlyphTableBytes / kGlyphBlockBytes> glyphImages{};
    std::array<std::uint8_t, kGlyphTableBytes> glyphImagesSource{};
    bool glyphImagesReady = false;
    // The same glyphs by character code as eight rows of eight colour indices
    // (zero rows where a code has no glyph or a glyph is refused), for a text
    // stamped wholly inside the page; glyphRowsExact says the rows are all
    // the glyph draws (no glyph is wider than 8 pixels).
    std::array<std::array<std::uint64_t, 8>, 256> glyphRows{};
    bool glyphRowsExact = false;
    std::array<std::uint8_t, kCursorSpriteBytes> cursorSprite{};

    // ---- display state kept from chart to chart ----
    std::int16_t displayMode = 2;
    std::int16_t flipSign = 1;
    bool dotFill = true;

    // ---- rendering and the chart screen ----
    float radiusPerMag = 0.0f;
    std::int16_t plotRight = 380;
    std::string pendingKey;
    std::int16_t outputRequest = 0;
    // Set where no key can arrive while a chart is drawn (the batch export):
    // the drawing then looks for none.
    bool drawingUninterrupted = false;

    // ---- output ----
    std::string bmpFileName;
    std::array<std::uint8_t, 16> bmpColourMap{};
    std::array<std::uint8_t, 4> largePrintMasks{};
    std::array<std::uint8_t, 8> smallPrintMasks{};
    std::array<std::uint8_t, 8> smallPrintSpill{};
    std::array<std::uint8_t, 480 * 3> bandBuffer{};
    // Opens the printer channel; tests put a byte sink here. Null means the
    // system's printer device.
    std::function<std::unique_ptr<PrinterChannel>()> openPrinter;
    // Prints the chart on the screen in print mode 0 (large) or 1 (small) in
    // place of the ESC/P print, returning 0 or -1 as it does: a queue that
    // takes PDF pages. Null: printChart.
    std::function<int(SkyplotState&, int)> printPage;
    // Why the last print failed, for one line on errorLog; empty when unknown.
    std::string printerFailure;
    std::ostream* errorLog = nullptr;

    // ---- the host around the program ----
    // The file operations of the lettering save; a host that keeps files
    // elsewhere too (the web page's browser storage) adds its step here.
    chart::LetteringFileOps letteringOps = chart::LetteringFileOps::system();
    // Called each time the chart screen waits for a command key, where Tab or
    // Esc leads to the lettering question. Null: nothing.
    std::function<void()> onCommandWait;

    // The chart on screen: entry selectedChart of chartFiles.
    const std::string& chartFileName() const {
        return chartFiles.at(static_cast<std::size_t>(selectedChart - 1));
    }
};

}  // namespace skyplot
