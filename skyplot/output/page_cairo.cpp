#include "skyplot/output/page_cairo.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <array>
#include <numbers>

namespace skyplot {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kPointsPerMm = 72.0 / 25.4;

void selectFont(cairo_t* cr, bool bold) {
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

// Unhinted outlines and metrics, as on paper.
void setUnhinted(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Advances of the 256 Latin-1 characters, for font size 1, per weight.
class CairoPageFont : public PageFont {
  public:
    CairoPageFont() {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(surface);
        setUnhinted(cr);
        constexpr double kSize = 1000.0;
        for (int weight = 0; weight < 2; ++weight) {
            selectFont(cr, weight == 1);
            cairo_set_font_size(cr, kSize);
            for (int code = 32; code < 256; ++code) {
                std::string utf8;
                if (code < 128) {
                    utf8 += static_cast<char>(code);
                } else {
                    utf8 += static_cast<char>(0xC0 | (code >> 6));
                    utf8 += static_cast<char>(0x80 | (code & 0x3F));
                }
                cairo_text_extents_t extents{};
                cairo_text_extents(cr, utf8.c_str(), &extents);
                advances_[weight][static_cast<std::size_t>(code)] = extents.x_advance / kSize;
            }
            if (weight == 0) {
                cairo_font_extents_t font{};
                cairo_font_extents(cr, &font);
                ascent_ = font.ascent / kSize;
                descent_ = font.descent / kSize;
            }
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    double width(std::string_view latin1, bool bold) const override {
        double sum = 0.0;
        for (const char c : latin1) {
            sum += advances_[bold ? 1 : 0][static_cast<unsigned char>(c)];
        }
        return sum;
    }
    double ascent() const override { return ascent_; }
    double descent() const override { return descent_; }

  private:
    std::array<std::array<double, 256>, 2> advances_{};
    double ascent_ = 0.93;
    double descent_ = 0.24;
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void strokeLine(cairo_t* cr, const PageLine& line) {
    cairo_set_line_width(cr, line.width);
    cairo_move_to(cr, line.x1, line.y1);
    cairo_line_to(cr, line.x2, line.y2);
    cairo_stroke(cr);
}

void showText(cairo_t* cr, const PageText& text) {
    if (text.text.empty()) {
        return;
    }
    selectFont(cr, text.bold);
    cairo_set_font_size(cr, text.size);
    double x = text.x;
    if (text.alignRight) {
        cairo_text_extents_t extents{};
        cairo_text_extents(cr, text.text.c_str(), &extents);
        x -= extents.x_advance;
    }
    cairo_move_to(cr, x, text.y);
    cairo_show_text(cr, text.text.c_str());
}

void drawPage(cairo_t* cr, const ChartPage& page) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (const PageText& t : page.headings) {
        showText(cr, t);
    }
    cairo_set_line_width(cr, page.frameWidth);
    cairo_rectangle(cr, page.frame.left, page.frame.top, page.frame.right - page.frame.left,
                    page.frame.bottom - page.frame.top);
    cairo_stroke(cr);
    for (const PageLine& tick : page.ticks) {
        strokeLine(cr, tick);
    }

    // Dots in table order, brightest first; a filled dot's white ring keeps
    // it apart from the dots drawn before it, as the screen's black ring does.
    if (page.dotFill) {
        cairo_set_line_width(cr, page.ring_mm);
        for (const PageStar& s : page.stars) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, s.x, s.y, s.radius + page.ring_mm / 2, 0, 2 * std::numbers::pi);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_stroke(cr);
        }
    } else {
        cairo_set_line_width(cr, page.outline_mm);
        for (const PageStar& s : page.stars) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, s.x, s.y, s.radius, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
        }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);

    if (page.variable) {
        const PageStar& v = *page.variable;
        cairo_set_source_rgb(cr, 0.85, 0, 0);
        strokeLine(cr, {v.x - v.radius, v.y - v.radius, v.x + v.radius, v.y + v.radius, 0.35});
        strokeLine(cr, {v.x - v.radius, v.y + v.radius, v.x + v.radius, v.y - v.radius, 0.35});
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    for (const PageLabel& label : page.labels) {
        if (label.leader) {
            strokeLine(cr, *label.leader);
        }
        showText(cr, label.text);
    }
    for (const PageText& t : page.table) {
        showText(cr, t);
    }
    for (const PageText& t : page.footer) {
        showText(cr, t);
    }
    for (const PageLine& line : page.scaleBar) {
        strokeLine(cr, line);
    }
}

}  // namespace

std::unique_ptr<PageFont> makeCairoPageFont() {
    return std::make_unique<CairoPageFont>();
}

std::vector<std::uint8_t> pdfFromPage(const ChartPage& page, const std::string& title,
                                      PagePlacement placement, std::string& error) {
    std::vector<std::uint8_t> bytes;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(appendBytes, &bytes, page.paper.width_mm * kPointsPerMm,
                                            page.paper.height_mm * kPointsPerMm);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "skyplot");
    cairo_t* cr = cairo_create(surface);
    setUnhinted(cr);
    cairo_scale(cr, kPointsPerMm, kPointsPerMm);
    cairo_translate(cr, placement.offsetX_mm, 0.0);
    cairo_scale(cr, placement.scale, placement.scale);
    drawPage(cr, page);
    cairo_show_page(cr);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t finished = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : finished;
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return {};
    }
    return bytes;
}

}  // namespace skyplot
