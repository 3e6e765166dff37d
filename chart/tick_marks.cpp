#include "chart/tick_marks.h"

#include <cmath>

#include "base/numbers.h"

namespace chart {

namespace {

// True when a and b are non-zero floats of one sign and one binary exponent:
// between them every float is a multiple of the same unit in the last place.
bool sameBinade(float a, float b) {
    if (a == 0.0f || b == 0.0f || std::signbit(a) != std::signbit(b)) {
        return false;
    }
    int ea = 0;
    int eb = 0;
    std::frexp(a, &ea);
    std::frexp(b, &eb);
    return ea == eb;
}

}  // namespace

// Where ticks are far closer than a pixel the sum would take up to 2^24 steps.
// Within one binary exponent a float sum of a constant step adds a constant
// increment (once the first sum in it has been rounded there, which settles a
// tie between two neighbours on the even one), so the steps up to the end of
// that exponent are taken at once; at less than a quarter pixel per step the
// offsets they reach are all those between the first and the last, each given.
void forEachTickOffset(float chartScale, float viewScale, const std::function<void(int)>& tick) {
    const float step = 60.0f / chartScale;
    const float scale = viewScale;
    const double pixelStep = static_cast<double>(step) * static_cast<double>(scale);
    auto offsetOf = [scale](float t) { return num::roundToInt32(static_cast<double>(t * scale)); };

    float t = 0.0f;
    int offset = 0;
    tick(0);
    // A float sum of equal steps stops growing below 2^26 steps, so a pixel
    // step this small, or one that is not a number, never moves d off 0.
    if (!(std::fabs(pixelStep) * 67108864.0 >= 0.5)) {
        return;
    }
    while (true) {
        const float next = t + step;
        if (std::isnan(next) || next == t) {
            return;
        }
        const float after = next + step;
        const double increment = static_cast<double>(after) - static_cast<double>(next);
        if (sameBinade(t, next) && sameBinade(next, after) && increment != 0.0 &&
            std::fabs(increment * static_cast<double>(scale)) <= 0.25) {
            // From next on each step adds the increment while the sum stays
            // below the top of next's exponent; after is one such step.
            int exponent = 0;
            std::frexp(next, &exponent);
            const double room = std::ldexp(1.0, exponent) - std::fabs(static_cast<double>(next));
            const double steps = std::ceil(room / std::fabs(increment)) - 1.0;
            const float last = static_cast<float>(static_cast<double>(next) + steps * increment);
            const int target = offsetOf(last);
            const int direction = target >= offset ? 1 : -1;
            while (offset != target) {
                offset += direction;
                if (offset > kTickHighest || offset < kTickLowest) {
                    return;
                }
                tick(offset);
            }
            t = last;
            continue;
        }
        t = next;
        const int nextOffset = offsetOf(t);
        if (nextOffset > kTickHighest || nextOffset < kTickLowest) {
            return;
        }
        if (nextOffset != offset) {
            tick(nextOffset);
            offset = nextOffset;
        }
    }
}

}  // namespace chart
