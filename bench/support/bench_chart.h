// The benchmark chart shared by the drawing benchmarks: a field of stars in
// the home view from a fixed generator, one star in five with a legend, glyphs
// of a simple test font, dots filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "skyplot/screens/chart_render.h"
#include "chart/star_table.h"

namespace bench {

inline void makeChart(skyplot::SkyplotState& s, int count) {
    std::uint32_t seed = 2024;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    chart::createStarTable(s, static_cast<std::int16_t>(count));
    for (int i = 1; i <= count; ++i) {
        skyplot::StarRecord r;
        r.x = 10000 + next(40000);
        r.y = 10000 + next(45000);
        r.mag = static_cast<std::int16_t>(80 + next(80));
        const std::string legend = i % 5 == 0 ? "GSC " + std::to_string(i) : "";
        chart::storeStar(s, i, r, std::to_string(r.mag), legend);
    }
    chart::orderStars(s);
    chart::computeHomeView(s);
    for (std::size_t at = 0; at < skyplot::kGlyphTableBytes; at += skyplot::kGlyphBlockBytes) {
        s.glyphTable[at] = 6;
        s.glyphTable[at + 2] = 7;
        for (std::size_t row = 0; row < 7; ++row) {
            s.glyphTable[at + 4 + row * 4] = static_cast<std::uint8_t>(0x84 | (at >> 2));
            s.glyphTable[at + 7 + row * 4] = 0x80;
        }
    }
    s.epochLine = "BENCH FIELD";
    s.frameLine = "frame 10' x 10'";
    s.frameNextLine = "SCALE 0.02";
    s.dotFill = true;
}

}  // namespace bench
