#include "skyplot/page/page_svg.h"

#include <cstdio>

namespace skyplot {

namespace {

std::string number(double value) {
    char text[32] = {};
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void appendText(std::string& out, const PageText& t, const std::string& attributes = {}) {
    out += "<text" + attributes + " x=\"" + number(t.x) + "\" y=\"" + number(t.y) +
           "\" font-size=\"" + number(t.size) + "\"";
    if (t.bold) {
        out += " font-weight=\"bold\"";
    }
    if (t.alignRight) {
        out += " text-anchor=\"end\"";
    }
    out += ">" + escaped(t.text) + "</text>\n";
}

std::string pathOf(const std::vector<PageLine>& lines) {
    std::string d;
    for (const PageLine& l : lines) {
        d += "M" + number(l.x1) + " " + number(l.y1) + "L" + number(l.x2) + " " + number(l.y2);
    }
    return d;
}

void appendLines(std::string& out, const std::vector<PageLine>& lines, const std::string& id) {
    if (lines.empty()) {
        return;
    }
    out += "<path id=\"" + id + "\" fill=\"none\" stroke=\"black\" stroke-width=\"" +
           number(lines.front().width) + "\" d=\"" + pathOf(lines) + "\"/>\n";
}

}  // namespace

std::string svgFromPage(const ChartPage& page, const std::string& title) {
    const double w = page.paper.width_mm;
    const double h = page.paper.height_mm;
    std::string out;
    out.reserve(256 + page.stars.size() * 80 + page.labels.size() * 120);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(w) +
           "mm\" height=\"" + number(h) + "mm\" viewBox=\"0 0 " + number(w) + " " + number(h) +
           "\" font-family=\"DejaVu Sans\" xml:space=\"preserve\">\n";
    out += "<title>" + escaped(title) + "</title>\n";
    out += "<rect id=\"paper\" x=\"0\" y=\"0\" width=\"" + number(w) + "\" height=\"" + number(h) +
           "\" fill=\"white\"/>\n";

    out += "<g id=\"headings\">\n";
    for (const PageText& t : page.headings) {
        appendText(out, t, " class=\"heading\"");
    }
    out += "</g>\n";
    out += "<rect id=\"frame\" x=\"" + number(page.frame.left) + "\" y=\"" +
           number(page.frame.top) + "\" width=\"" + number(page.frame.right - page.frame.left) +
           "\" height=\"" + number(page.frame.bottom - page.frame.top) +
           "\" fill=\"none\" stroke=\"black\" stroke-width=\"" + number(page.frameWidth) + "\"/>\n";
    appendLines(out, page.ticks, "ticks");

    // A filled dot is a black disc with a white ring one screen pixel wide
    // outside it: the circle's radius is the dot's plus half the ring, and
    // the stroke covers the ring.
    if (page.dotFill) {
        out += "<g id=\"stars\" fill=\"black\" stroke=\"white\" stroke-width=\"" +
               number(page.ring_mm) + "\" data-ring=\"" + number(page.ring_mm) + "\">\n";
    } else {
        out += "<g id=\"stars\" fill=\"none\" stroke=\"black\" stroke-width=\"" +
               number(page.outline_mm) + "\" data-ring=\"0\">\n";
    }
    const double extra = page.dotFill ? page.ring_mm / 2 : 0.0;
    for (const PageStar& s : page.stars) {
        out += "<circle class=\"star\" data-star=\"" + std::to_string(s.index) + "\" cx=\"" +
               number(s.x) + "\" cy=\"" + number(s.y) + "\" r=\"" + number(s.radius + extra) +
               "\"/>\n";
    }
    out += "</g>\n";

    if (page.variable) {
        const PageStar& v = *page.variable;
        const std::vector<PageLine> cross = {
            {v.x - v.radius, v.y - v.radius, v.x + v.radius, v.y + v.radius, 0.35},
            {v.x - v.radius, v.y + v.radius, v.x + v.radius, v.y - v.radius, 0.35}};
        out += "<path id=\"variable\" data-star=\"" + std::to_string(v.index) +
               "\" fill=\"none\" stroke=\"#d90000\" stroke-width=\"0.35\" d=\"" + pathOf(cross) +
               "\"/>\n";
    }

    out += "<g id=\"labels\">\n";
    std::vector<PageLine> leaders;
    for (const PageLabel& label : page.labels) {
        if (label.leader) {
            leaders.push_back(*label.leader);
        }
    }
    appendLines(out, leaders, "leaders");
    for (const PageLabel& label : page.labels) {
        appendText(out, label.text,
                   " class=\"label\" data-star=\"" + std::to_string(label.index) + "\"");
    }
    out += "</g>\n";

    out += "<g id=\"lettering\">\n";
    for (const PageText& t : page.table) {
        appendText(out, t);
    }
    out += "</g>\n<g id=\"footer\">\n";
    for (const PageText& t : page.footer) {
        appendText(out, t);
    }
    out += "</g>\n";
    appendLines(out, page.scaleBar, "scale-bar");
    if (!page.compass.empty()) {
        out += "<g id=\"compass\">\n";
        appendLines(out, page.compass, "compass-arrows");
        for (const PageText& t : page.compassLetters) {
            appendText(out, t, " class=\"compass\"");
        }
        out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

}  // namespace skyplot
