#include "light_curve_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>

#include "base/output_file.h"
#include "base/printable_text.h"

namespace accretor {

namespace {

std::string fixed(double value, int decimals) {
    char text[64];
    if (value == 0.0) {
        value = 0.0;  // no "-0.000"
    }
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

std::string kindName(int systemType) {
    switch (systemType) {
        case 1:
            return "intermediate polar (first kind)";
        case 3:
            return "intermediate polar (second kind)";
        case 4:
            return "polar";
        default:
            return "dwarf nova";
    }
}

// A tick step of 1, 2 or 5 times a power of ten giving about `ticks` ticks over span.
double tickStep(double span, int ticks) {
    const double rough = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= rough) {
            return m * power;
        }
    }
    return 10.0 * power;
}

}  // namespace

SystemSettings settingsFor(const LightCurveOptions& options) {
    SystemSettings settings;
    settings.systemType = options.systemType.value_or(0);
    settings.massRatioTenths = options.massRatioTenths.value_or(20);
    settings.inclinationDeg = options.inclinationDeg.value_or(45);
    return settings;
}

std::string systemTitle(const SystemSettings& settings) {
    return kindName(settings.systemType) + ", mass ratio " +
           fixed(settings.massRatioTenths / 10.0, 1) + ", inclination " +
           fixed(settings.inclinationDeg, 0) + "\u00b0";
}

std::string lightCurveCsv(const std::vector<LightCurvePoint>& curve) {
    std::string out = "phase,magnitude";
    for (int s = 0; s < kLightSources; ++s) {
        out += ',';
        out += lightSourceName(static_cast<LightSource>(s));
    }
    out += '\n';
    for (const LightCurvePoint& point : curve) {
        out += fixed(point.phase, 5);
        out += ',';
        out += fixed(point.brightness.magnitude(), 4);
        for (double flux : point.brightness.flux) {
            out += ',';
            out += fixed(flux, 6);
        }
        out += '\n';
    }
    return out;
}

std::string lightCurveSvg(const std::vector<LightCurvePoint>& curve, const SystemSettings& settings,
                          OutburstStart outburst) {
    constexpr double kWidth = 960;
    constexpr double kHeight = 540;
    constexpr double kLeft = 100;
    constexpr double kRight = 930;
    constexpr double kTop = 80;
    constexpr double kBottom = 460;

    double faintest = -1e9;
    double brightest = 1e9;
    for (const LightCurvePoint& p : curve) {
        faintest = std::max(faintest, p.brightness.magnitude());
        brightest = std::min(brightest, p.brightness.magnitude());
    }
    const double firstPhase = curve.empty() ? -0.5 : curve.front().phase;
    const double lastPhase = curve.empty() ? 0.5 : curve.back().phase;
    // The magnitude axis: a margin above and below, whole ticks at its ends.
    const double magStep = tickStep(std::max(faintest - brightest, 0.2), 6);
    const double magTop = std::floor((brightest - 0.05 * magStep) / magStep) * magStep;
    const double magBottom = std::ceil((faintest + 0.05 * magStep) / magStep) * magStep;
    const double phaseStep = tickStep(lastPhase - firstPhase, 10);
    auto x = [&](double phase) {
        return kLeft + (phase - firstPhase) / (lastPhase - firstPhase) * (kRight - kLeft);
    };
    // Brighter (smaller) magnitudes upwards, as astronomers draw them.
    auto y = [&](double mag) { return kTop + (mag - magTop) / (magBottom - magTop) * (kBottom - kTop); };

    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"540\" viewBox=\"0 0 "
         "960 540\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
    s += "<rect width=\"" + fixed(kWidth, 0) + "\" height=\"" + fixed(kHeight, 0) +
         "\" fill=\"white\"/>\n";
    std::string title = systemTitle(settings);
    s += "<text x=\"" + fixed(kLeft, 0) + "\" y=\"38\" font-size=\"24\" font-weight=\"bold\">" +
         static_cast<char>(title[0] - 'a' + 'A') + title.substr(1) + "</text>\n";
    std::string subtitle = "Phase 0: mid-eclipse, the secondary in front.";
    if (outburst == OutburstStart::OutsideIn) {
        subtitle += " Outburst outside-in from phase \u22120.5";
    } else if (outburst == OutburstStart::InsideOut) {
        subtitle += " Outburst inside-out from phase \u22120.5";
    }
    s += "<text x=\"" + fixed(kLeft, 0) + "\" y=\"64\" font-size=\"16\" fill=\"#444\">" + subtitle +
         "</text>\n";

    // Grid and ticks.
    s += "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
    const int magTicks = static_cast<int>(std::lround((magBottom - magTop) / magStep));
    for (int k = 0; k <= magTicks; ++k) {
        const double m = magTop + k * magStep;
        s += "<line x1=\"" + fixed(kLeft, 1) + "\" y1=\"" + fixed(y(m), 1) + "\" x2=\"" +
             fixed(kRight, 1) + "\" y2=\"" + fixed(y(m), 1) + "\"/>\n";
    }
    const long firstTick = std::lround(std::ceil(firstPhase / phaseStep - 1e-9));
    const long lastTick = std::lround(std::floor(lastPhase / phaseStep + 1e-9));
    for (long k = firstTick; k <= lastTick; ++k) {
        const double p = k * phaseStep;
        s += "<line x1=\"" + fixed(x(p), 1) + "\" y1=\"" + fixed(kTop, 1) + "\" x2=\"" +
             fixed(x(p), 1) + "\" y2=\"" + fixed(kBottom, 1) + "\"/>\n";
    }
    s += "</g>\n";
    // Mid-eclipse at each whole phase.
    s += "<g stroke=\"#999\" stroke-width=\"1.5\" stroke-dasharray=\"6 5\">\n";
    for (double p = std::ceil(firstPhase); p <= lastPhase + 1e-9; p += 1.0) {
        s += "<line x1=\"" + fixed(x(p), 1) + "\" y1=\"" + fixed(kTop, 1) + "\" x2=\"" +
             fixed(x(p), 1) + "\" y2=\"" + fixed(kBottom, 1) + "\"/>\n";
    }
    s += "</g>\n";
    s += "<rect x=\"" + fixed(kLeft, 1) + "\" y=\"" + fixed(kTop, 1) + "\" width=\"" +
         fixed(kRight - kLeft, 1) + "\" height=\"" + fixed(kBottom - kTop, 1) +
         "\" fill=\"none\" stroke=\"black\" stroke-width=\"1.5\"/>\n";
    const int magDecimals = magStep >= 1.0 ? 0 : (magStep >= 0.1 ? 1 : 2);
    s += "<g font-size=\"17\" text-anchor=\"end\">\n";
    for (int k = 0; k <= magTicks; ++k) {
        const double m = magTop + k * magStep;
        s += "<text x=\"" + fixed(kLeft - 10, 1) + "\" y=\"" + fixed(y(m) + 6, 1) + "\">" +
             fixed(m, magDecimals) + "</text>\n";
    }
    s += "</g>\n";
    const int phaseDecimals = phaseStep >= 1.0 ? 0 : (phaseStep >= 0.1 ? 1 : 2);
    s += "<g font-size=\"17\" text-anchor=\"middle\">\n";
    for (long k = firstTick; k <= lastTick; ++k) {
        const double p = k * phaseStep;
        std::string label = fixed(p, phaseDecimals);
        if (label[0] == '-') {
            label = "\u2212" + label.substr(1);
        }
        s += "<text x=\"" + fixed(x(p), 1) + "\" y=\"" + fixed(kBottom + 26, 1) + "\">" + label +
             "</text>\n";
    }
    s += "</g>\n";
    s += "<text x=\"" + fixed((kLeft + kRight) / 2, 1) + "\" y=\"" + fixed(kBottom + 62, 1) +
         "\" font-size=\"19\" text-anchor=\"middle\">orbital phase</text>\n";
    s += "<text transform=\"translate(30 " + fixed((kTop + kBottom) / 2, 1) +
         ") rotate(-90)\" font-size=\"19\" text-anchor=\"middle\">magnitude</text>\n";

    // The curve.
    s += "<polyline fill=\"none\" stroke=\"#1f4fb4\" stroke-width=\"2.5\" "
         "stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (i > 0) {
            s += ' ';
        }
        s += fixed(x(curve[i].phase), 1) + "," + fixed(y(curve[i].brightness.magnitude()), 1);
    }
    s += "\"/>\n</svg>\n";
    return s;
}

int runLightCurveExport(const LightCurveOptions& options, std::ostream& err) {
    const SystemSettings settings = settingsFor(options);
    const std::vector<LightCurvePoint> curve =
        lightCurve(settings, options.orbits, options.outburst);
    const std::string output = options.output;
    std::string ending = output.size() >= 4 ? output.substr(output.size() - 4) : output;
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const bool svg = ending == ".svg";
    const std::string text =
        svg ? lightCurveSvg(curve, settings, options.outburst) : lightCurveCsv(curve);
    const std::string error = lyran::writeWholeFile(
        output,
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        options.force);
    if (!error.empty()) {
        err << "accretor: " << lyran::printableText(error) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace accretor
