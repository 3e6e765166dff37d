#include "skyplot/desktop/batch_export.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/printable_text.h"
#include "display/display.h"
#include "display/headless.h"
#include "skyplot/desktop/paper_size.h"
#include "skyplot/output/bmp_export.h"
#include "skyplot/output/indexed_png.h"
#include "base/output_file.h"
#include "skyplot/page/page_document.h"
#include "skyplot/screens/chart_load.h"
#include "skyplot/screens/chart_render.h"
#include "skyplot/screens/chart_screen.h"
#include "skyplot/screens/glyph_font.h"
#include "skyplot/screens/output_dialog.h"
#include "skyplot/screens/startup.h"

namespace skyplot {

namespace {

enum class Format { Bmp, Png, Pdf, Svg, Unknown };

Format formatOf(const std::filesystem::path& output) {
    std::string extension = output.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".bmp") {
        return Format::Bmp;
    }
    if (extension == ".png") {
        return Format::Png;
    }
    if (extension == ".pdf") {
        return Format::Pdf;
    }
    if (extension == ".svg") {
        return Format::Svg;
    }
    return Format::Unknown;
}

ExportResult failure(int status, std::string error) {
    ExportResult result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

// The font check of start-up: a regular file of exactly 3463 bytes that loads.
bool loadFont(SkyplotState& s) {
    const std::optional<std::filesystem::path> font = findFontFile(s);
    if (!font) {
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*font, ec) ||
        std::filesystem::file_size(*font, ec) != kFontFileBytes || ec) {
        return false;
    }
    return loadGlyphFont(s, *font);
}

// Presses a key `count` times; the keys refuse a step as they do on the chart
// screen (zoom at its bounds).
void pressKey(SkyplotState& s, std::int16_t code, int count) {
    for (int i = 0; i < count; ++i) {
        actOnChartKey(s, code);
    }
}

}  // namespace

ExportResult drawChartForExport(SkyplotState& s, const ExportOptions& options, bool draw) {
    const std::string& chart = options.chart;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(chart, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        return failure(1, chart + ": no such file");
    }
    if (!std::filesystem::is_regular_file(status)) {
        return failure(1, chart + ": not a regular file");
    }
    if (!loadFont(s)) {
        return failure(1, "lyralph.bin not readable");
    }

    // Start-up's tables and display state, then the chart load as after TAB.
    s.cursorSprite.fill(0);
    makeOutputTables(s);
    s.chartFiles = {chart};
    s.selectedChart = 1;
    s.displayMode = 2;
    s.dotFill = true;
    s.flipSign = 1;
    if (loadChart(s, chart) <= 0) {
        return failure(1, chart + ": no star lines");
    }

    // The chart screen as it starts.
    display::Display& d = s.screen;
    d.setScreenMode(display::ScreenMode::Chart);
    d.setTextRows(30);
    s.outputRequest = 0;
    s.pendingKey.clear();
    makeCursorSprite(s);

    if (options.modeKey && !actOnChartKey(s, *options.modeKey)) {
        return failure(1, chart + ": no lettering to show (--mode comparisons)");
    }
    if (options.dotFillOff) {
        pressKey(s, 'D', 1);
    }
    if (options.flip) {
        pressKey(s, 'F', 1);
    }
    if (options.magLimit) {
        // The Q dialog starts at the faintest magnitude and moves the limit
        // between 50 above the brightest and the faintest.
        const int faintest = s.magFaintest;
        const int lowest = std::min(faintest, s.magBrightest + 50);
        if (*options.magLimit < lowest || *options.magLimit > faintest) {
            return failure(1, chart + ": --mag-limit " + std::to_string(*options.magLimit) +
                                  " is outside " + std::to_string(lowest) + " to " +
                                  std::to_string(faintest) + " for this chart");
        }
        s.magLimit = static_cast<std::int16_t>(*options.magLimit);
    }
    pressKey(s, options.zoomSteps >= 0 ? 'Z' : 'X', std::abs(options.zoomSteps));
    pressKey(s, options.panRight >= 0 ? display::key::Right : display::key::Left,
             std::abs(options.panRight));
    pressKey(s, options.panDown >= 0 ? display::key::Down : display::key::Up,
             std::abs(options.panDown));

    // The redraw without the panel that precedes an output.
    computeRadiusPerMag(s);
    if (draw) {
        drawChart(s);
    }
    return {};
}

ExportResult renderChartBmp(SkyplotState& s, const ExportOptions& options) {
    ExportResult result = drawChartForExport(s, options);
    if (result.error.empty()) {
        result.bytes = captureBmp(s);
    }
    return result;
}

ExportResult renderChartPage(SkyplotState& s, const ExportOptions& options, bool pdf) {
    // The page is laid out from the chart and the view; it needs no picture.
    ExportResult result = drawChartForExport(s, options, false);
    if (!result.error.empty()) {
        return result;
    }
    const PaperSize paper = options.paper ? *options.paper : systemPaperSize();
    if (pdf) {
        std::string error;
        result.bytes = chartPdf(s, paper, {}, error);
        if (result.bytes.empty()) {
            return failure(1, options.chart + ": the PDF page could not be made: " + error);
        }
    } else {
        const std::string svg = chartSvg(s, paper);
        result.bytes.assign(svg.begin(), svg.end());
    }
    return result;
}

int runBatchExport(const ExportOptions& options,
                   const std::vector<std::filesystem::path>& fontSearchDirs, std::ostream& err) {
    const std::filesystem::path output = options.output;
    const Format format = formatOf(output);
    if (format == Format::Unknown) {
        err << "skyplot: " << lyran::printableText(options.output)
            << ": the output name must end in .bmp or .png (the screen's picture), or .pdf or "
               ".svg (a page)\n";
        return 2;
    }
    const bool page = format == Format::Pdf || format == Format::Svg;
    if (options.paper && !page) {
        err << "skyplot: --paper goes only with a page: -o OUT.pdf or -o OUT.svg\n";
        return 2;
    }
    std::error_code ec;
    if (!options.force && std::filesystem::exists(std::filesystem::symlink_status(output, ec))) {
        err << "skyplot: " << lyran::printableText(options.output) << ": exists (--force replaces it)\n";
        return 1;
    }

    display::HeadlessBackend backend;
    display::Display screen(backend);
    SkyplotState state(screen);
    state.fontSearchDirs = fontSearchDirs;
    ExportResult result;
    try {
        if (page) {
            result = renderChartPage(state, options, format == Format::Pdf);
        } else if (format == Format::Png) {
            // The PNG straight from the page's colour indices.
            result = drawChartForExport(state, options);
            if (result.error.empty()) {
                int width = 0;
                const std::vector<std::uint8_t> indices = capturePaletteIndices(state, width);
                std::optional<std::vector<std::uint8_t>> png =
                    pngFromIndices(indices, static_cast<std::uint32_t>(width), 480, bmpPalette());
                if (!png) {
                    err << "skyplot: " << lyran::printableText(options.output) << ": the PNG image could not be made\n";
                    return 1;
                }
                result.bytes = std::move(*png);
            }
        } else {
            result = renderChartBmp(state, options);
        }
    } catch (const display::ScriptEnded&) {
        // No step of a batch export waits for a key; a wait would be a fault.
        err << "skyplot: " << lyran::printableText(options.chart) << ": the export waited for a key\n";
        return 1;
    }
    if (!result.error.empty()) {
        err << "skyplot: " << lyran::printableText(result.error) << "\n";
        return result.status;
    }
    const std::string error = lyran::writeWholeFile(output, result.bytes, options.force);
    if (!error.empty()) {
        err << "skyplot: " << lyran::printableText(error) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace skyplot
