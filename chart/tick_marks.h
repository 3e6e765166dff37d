// The tick marks of the plot frame: the pixel offsets from the frame's
// bottom-left corner at which ticks stand, for the screen and every export.
#pragma once

#include <functional>

namespace chart {

// The highest offset drawn, and the lowest (ticks running away below and left
// of the screen).
constexpr int kTickHighest = 410;
constexpr int kTickLowest = -640;

// Calls tick(d) for each distinct offset d = round(t * viewScale), t the sum of
// steps of 60 / chartScale chart units taken in single precision, starting with
// 0. Only the set of distinct offsets shows, so an offset repeated by ticks
// closer than half a pixel is given once. The ticks end with the first d past
// kTickHighest or kTickLowest, or when t no longer grows (its step is lost in
// float precision, or is not a number).
void forEachTickOffset(float chartScale, float viewScale, const std::function<void(int)>& tick);

}  // namespace chart
