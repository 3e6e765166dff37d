// The light curve as a strip of pixels under the exported picture: one orbit
// of the curve for the disc as the frame shows it, the frame's phase marked.
#pragma once

#include <cstdint>
#include <vector>

#include "light_curve_model.h"
#include "model.h"

namespace accretor {

constexpr int kStripHeight = 120;

// The disc state a frame was drawn with, read from the state after the frame
// cycle has finished the frame: a key or the idle rule may already have started
// the next outburst, which the drawn frame did not show yet.
DiscState drawnDiscState(const AccretorState& state);

// The orbital phase, -0.5 to 0.5, of the frame just finished.
double drawnPhase(const AccretorState& state);

class LightCurveStrip {
  public:
    // `discs`: the disc states the frames will show, which fix the strip's
    // magnitude scale for the whole animation.
    LightCurveStrip(const SystemSettings& settings, int width, const std::vector<DiscState>& discs);

    // The strip for one frame, width x kStripHeight colour indices.
    const std::vector<std::uint8_t>& draw(const DiscState& disc, double phase);

    int width() const { return width_; }

  private:
    void drawCurve(const DiscState& disc);
    void line(int x0, int y0, int x1, int y1, std::uint8_t colour);
    void text(int x, int y, const char* s, std::uint8_t colour);
    int xOf(double phase) const;
    int yOf(double magnitude) const;

    LightCurveModel model_;
    int width_;
    double brightest_ = 0;
    double faintest_ = 1;
    DiscState cachedDisc_;
    bool cached_ = false;
    std::vector<LightCurvePoint> curve_;
    std::vector<std::uint8_t> background_;  // axes and curve, without the marker
    std::vector<std::uint8_t> pixels_;
};

}  // namespace accretor
