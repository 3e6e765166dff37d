#include "skyplot/page/page_cairo_module.h"

#include <dlfcn.h>

#include <stdexcept>

#include "display/window_module.h"

namespace skyplot {

namespace {

// The module's entry of that name; null, with the reason, when there is none.
void* pageEntry(const char* name, std::string& error) {
    static std::string loadError;
    static void* const module = display::openProgramModule(kPageModuleName, loadError);
    if (module == nullptr) {
        error = "cannot load " + std::string(kPageModuleName) + ": " + loadError;
        return nullptr;
    }
    void* entry = ::dlsym(module, name);
    if (entry == nullptr) {
        error = std::string(kPageModuleName) + " has no " + name;
    }
    return entry;
}

}  // namespace

std::unique_ptr<PageFont> makeCairoPageFont() {
    std::string error;
    const auto entry = reinterpret_cast<MakePageFontEntry>(pageEntry("lyranMakePageFont", error));
    if (entry == nullptr) {
        throw std::runtime_error(error);
    }
    return std::unique_ptr<PageFont>(entry());
}

std::vector<std::uint8_t> pdfFromPage(const ChartPage& page, const std::string& title,
                                      PagePlacement placement, std::string& error) {
    const auto entry = reinterpret_cast<PdfFromPageEntry>(pageEntry("lyranPdfFromPage", error));
    std::vector<std::uint8_t> pdf;
    if (entry != nullptr) {
        entry(&page, &title, placement, &error, &pdf);
    }
    return pdf;
}

}  // namespace skyplot
