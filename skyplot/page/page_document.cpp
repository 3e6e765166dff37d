#include "skyplot/page/page_document.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "skyplot/page/page_svg.h"

namespace skyplot {

namespace {

// The font's measures, made once: they cost a few hundred text measures.
const PageFont& pageFont() {
    static const std::unique_ptr<PageFont> font = makeCairoPageFont();
    return *font;
}

}  // namespace

std::string pageDateToday() {
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (end != nullptr && *end == '\0' && seconds >= 0) {
            now = static_cast<std::time_t>(seconds);
        }
    }
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

ChartPage chartPageOf(const SkyplotState& s, const PaperSize& paper) {
    PageView view;
    view.displayMode = s.displayMode;
    view.flipSign = s.flipSign;
    view.dotFill = s.dotFill;
    view.radiusPerMag = s.radiusPerMag;
    PageSettings settings;
    settings.paper = paper;
    settings.madeDate = pageDateToday();
    return layOutChartPage(s, view, settings, pageFont());
}

std::string pageTitleOf(const SkyplotState& s) {
    return utf8FromLatin1(s.epochLine.empty() ? s.frameLine : s.epochLine);
}

std::vector<std::uint8_t> chartPdf(const SkyplotState& s, const PaperSize& paper,
                                   PagePlacement placement, std::string& error) {
    return pdfFromPage(chartPageOf(s, paper), pageTitleOf(s), placement, error);
}

std::string chartSvg(const SkyplotState& s, const PaperSize& paper) {
    return svgFromPage(chartPageOf(s, paper), pageTitleOf(s));
}

}  // namespace skyplot
