#include "web/chart_page_web.h"

#include <emscripten.h>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "skyplot/output/printer.h"
#include "skyplot/page/chart_page.h"
#include "skyplot/page/page_svg.h"

namespace web {

namespace {

// The width of a Latin-1 text at font size 1 in the page's font, as the
// browser draws it (a canvas measures it), and the font's extent above and
// below the baseline.
EM_JS(double, webTextWidth, (const char* text, int length, int bold), {
    const status = Module.lyran;
    if (!status.measure) {
        status.measure = document.createElement("canvas").getContext("2d");
    }
    const context = status.measure;
    context.font = (bold ? "bold " : "") + "100px 'DejaVu Sans', 'Verdana', sans-serif";
    let string = "";
    for (let i = 0; i < length; ++i) {
        string += String.fromCharCode(HEAPU8[text + i]);
    }
    return context.measureText(string).width / 100;
});

EM_JS(double, webFontExtent, (int below), {
    const status = Module.lyran;
    if (!status.measure) {
        status.measure = document.createElement("canvas").getContext("2d");
    }
    const context = status.measure;
    context.font = "100px 'DejaVu Sans', 'Verdana', sans-serif";
    const metrics = context.measureText("Hg");
    const value = below ? metrics.fontBoundingBoxDescent : metrics.fontBoundingBoxAscent;
    return (value || (below ? 24 : 93)) / 100;
});

// Hands the chart's page on A4 and on Letter to the page, which shows it
// with Print and Download buttons.
EM_JS(void, webShowChartPage, (const char* a4, const char* letter, const char* name, int small), {
    if (typeof Module.lyranShowChartPage == "function") {
        Module.lyranShowChartPage(UTF8ToString(a4), UTF8ToString(letter), UTF8ToString(name),
                                  !!small);
    }
});

class BrowserPageFont : public skyplot::PageFont {
  public:
    double width(std::string_view latin1, bool bold) const override {
        return webTextWidth(latin1.data(), static_cast<int>(latin1.size()), bold ? 1 : 0);
    }
    double ascent() const override { return ascent_; }
    double descent() const override { return descent_; }

  private:
    double ascent_ = webFontExtent(0);
    double descent_ = webFontExtent(1);
};

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

std::string svgPage(const skyplot::SkyplotState& s, const skyplot::PaperSize& paper,
                    const skyplot::PageFont& font) {
    skyplot::PageView view;
    view.displayMode = s.displayMode;
    view.flipSign = s.flipSign;
    view.dotFill = s.dotFill;
    view.radiusPerMag = s.radiusPerMag;
    skyplot::PageSettings settings;
    settings.paper = paper;
    settings.madeDate = today();
    const std::string title =
        skyplot::utf8FromLatin1(s.epochLine.empty() ? s.frameLine : s.epochLine);
    return skyplot::svgFromPage(skyplot::layOutChartPage(s, view, settings, font), title);
}

// The chart's SVG file name: the chart's name with "svg" for its last three
// characters, as its BMP picture gets "BMP".
std::string svgNameFor(const std::string& chartFileName) {
    const std::size_t keep = chartFileName.size() >= 3 ? chartFileName.size() - 3 : 0;
    return chartFileName.substr(0, keep) + "svg";
}

// Large and small print make the chart's page as the SVG export does; the
// page shows it to print (the small print at half size) or to download. The
// output counts as done, so the program shows no printer error.
int showChartPage(skyplot::SkyplotState& s, int printMode) {
    static const BrowserPageFont font;
    const std::string a4 = svgPage(s, skyplot::a4Paper(), font);
    const std::string letter = svgPage(s, skyplot::letterPaper(), font);
    webShowChartPage(a4.c_str(), letter.c_str(), svgNameFor(s.chartFileName()).c_str(),
                     printMode == 1 ? 1 : 0);
    return 0;
}

// A page has no printer channel: the BMP's output is the only file output.
class NoPrinterChannel : public skyplot::PrinterChannel {
  public:
    bool open() override { return false; }
    bool write(std::span<const std::uint8_t>) override { return false; }
    void close() override {}
};

}  // namespace

void setUpChartPages(skyplot::SkyplotState& s) {
    s.openPrinter = [] { return std::make_unique<NoPrinterChannel>(); };
    s.printPage = showChartPage;
}

}  // namespace web
