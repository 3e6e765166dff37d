#include "skyplot/page/page_cairo.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

#include "skyplot/page/dot_layers.h"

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

void addDisc(cairo_t* cr, double x, double y, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
}

// The dots as glyphs of a font of discs: glyph g is a disc of radius
// discRadii[g] millimetres about its origin at font size kDiscFontSize. The PDF holds each
// disc once (a Type 3 font) and places it with two numbers a star.
const cairo_user_data_key_t kDiscRadiiKey{};
// The disc font's size in millimetres: every disc lies well within its em
// square, as the glyph boxes of a PDF font expect.
constexpr double kDiscFontSize = 40.0;

cairo_status_t renderDisc(cairo_scaled_font_t* font, unsigned long glyph, cairo_t* cr,
                          cairo_text_extents_t* extents) {
    const auto* radii = static_cast<const std::vector<double>*>(
        cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font), &kDiscRadiiKey));
    if (radii == nullptr || glyph >= radii->size()) {
        return CAIRO_STATUS_USER_FONT_ERROR;
    }
    const double r = (*radii)[glyph] / kDiscFontSize;
    cairo_arc(cr, 0, 0, r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    *extents = {-r, -r, 2 * r, 2 * r, 0.0, 0.0};
    return CAIRO_STATUS_SUCCESS;
}

// Shows glyphs in the current colour, as a text with no characters: the
// discs are not text for a reader that copies the page's text.
void showDiscs(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs) {
    if (glyphs.empty()) {
        return;
    }
    const cairo_text_cluster_t cluster{0, static_cast<int>(glyphs.size())};
    cairo_show_text_glyphs(cr, "", 0, glyphs.data(), static_cast<int>(glyphs.size()), &cluster, 1,
                           cairo_text_cluster_flags_t{});
}

struct DiscFont {
    std::vector<double> radii;
    std::map<double, unsigned long> glyphOf;
    unsigned long glyph(double radius) {
        const auto [it, added] = glyphOf.try_emplace(radius, radii.size());
        if (added) {
            radii.push_back(radius);
        }
        return it->second;
    }
};

// Shows the white rings (as discs one ring wider than the dots) of a set of
// dots none of which touches another, then their black discs.
// The first layer lies on white paper, where the rings show nothing.
void fillRun(cairo_t* cr, const ChartPage& page, const std::vector<const PageStar*>& run,
             DiscFont& discs, bool onPaper) {
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(run.size());
    if (!onPaper) {
        for (const PageStar* s : run) {
            glyphs.push_back({discs.glyph(s->radius + page.ring_mm), s->x, s->y});
        }
        cairo_set_source_rgb(cr, 1, 1, 1);
        showDiscs(cr, glyphs);
        glyphs.clear();
    }
    for (const PageStar* s : run) {
        glyphs.push_back({discs.glyph(s->radius), s->x, s->y});
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    showDiscs(cr, glyphs);
}

// Dots in table order, brightest first; a filled dot's white ring keeps it
// apart from the dots drawn before it, as the screen's black ring does. The
// dots go in layers (dot_layers.h), each drawn as one show of white ring
// glyphs and one of black disc glyphs: the picture of the table order in a few
// hundred drawing operations and two numbers a dot. Outlines are one colour,
// one stroke.
void drawDots(cairo_t* cr, const ChartPage& page, DiscFont& discs) {
    if (!page.dotFill) {
        cairo_set_line_width(cr, page.outline_mm);
        for (const PageStar& s : page.stars) {
            addDisc(cr, s.x, s.y, s.radius);
        }
        cairo_stroke(cr);
        return;
    }
    const std::vector<std::vector<const PageStar*>> layers = dotLayers(page);

    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_user_font_face_set_render_glyph_func(face, renderDisc);
    cairo_font_face_set_user_data(face, &kDiscRadiiKey, &discs.radii, nullptr);
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, kDiscFontSize);
    // Every radius has its glyph before the font draws one.
    for (const PageStar& s : page.stars) {
        discs.glyph(s.radius + page.ring_mm);
        discs.glyph(s.radius);
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        fillRun(cr, page, layers[i], discs, i == 0);
    }
    cairo_restore(cr);
    cairo_font_face_destroy(face);
}

void drawPage(cairo_t* cr, const ChartPage& page, DiscFont& discs) {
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

    drawDots(cr, page, discs);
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
    for (const PageLine& line : page.compass) {
        strokeLine(cr, line);
    }
    for (const PageText& t : page.compassLetters) {
        showText(cr, t);
    }
}

}  // namespace

// cairo and fontconfig keep their font caches for the life of the program;
// they are given back when it ends, so that leak checkers see nothing left.
void releaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

std::unique_ptr<PageFont> makeCairoPageFont() {
    static const bool registered = std::atexit(releaseFontCaches) == 0;
    (void)registered;
    return std::make_unique<CairoPageFont>();
}

std::vector<std::uint8_t> pdfFromPage(const ChartPage& page, const std::string& title,
                                      PagePlacement placement, std::string& error) {
    std::vector<std::uint8_t> bytes;
    // The disc font's radii are read when the document is finished.
    DiscFont discs;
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
    drawPage(cr, page, discs);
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
