// Painting a frame into the SDL2 window's own surface, the way without a
// renderer: nearest-pixel scaling to the 4:3 area, and of a frame like the one
// shown before only the rows' changed spans, the window sent only the box
// around them.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "sdl_window.h"

namespace display::sdl {

namespace {

// The first index where the rows differ (width when they are the same), and
// one past the last, compared eight bytes at a time.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t width) {
    std::size_t i = 0;
    for (; i + 8 <= width; i += 8) {
        std::uint64_t wa = 0;
        std::uint64_t wb = 0;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa != wb) {
            break;
        }
    }
    while (i < width && a[i] == b[i]) {
        ++i;
    }
    return i;
}

std::size_t endOfDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t left,
                            std::size_t width) {
    std::size_t end = width;
    for (; end >= left + 8; end -= 8) {
        std::uint64_t wa = 0;
        std::uint64_t wb = 0;
        std::memcpy(&wa, a + end - 8, 8);
        std::memcpy(&wb, b + end - 8, 8);
        if (wa != wb) {
            break;
        }
    }
    while (end > left && a[end - 1] == b[end - 1]) {
        --end;
    }
    return end;
}
// Sixteen bytes compared at once where the processor can (GCC's vectors).
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

// Of a row as wide as the area: compared with the row shown in blocks of 64
// bytes, then in words of 8, only the changed words are converted (the pixels
// in between still show what they showed). Returns the span of those words,
// empty when the row did not change.
std::pair<std::size_t, std::size_t> paintChangedWords(const std::uint8_t* src,
                                                      const std::uint8_t* old,
                                                      std::size_t width, Uint32* out,
                                                      const std::array<Uint32, 16>& colours) {
    constexpr std::size_t kBlock = 64;
    std::size_t left = width;
    std::size_t right = 0;
    std::size_t x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        Bytes16 differs{};
        for (std::size_t k = x; k < x + kBlock; k += 16) {
            Bytes16 now;
            Bytes16 before;
            std::memcpy(&now, src + k, 16);
            std::memcpy(&before, old + k, 16);
            differs |= now ^ before;
        }
        std::uint64_t halves[2] = {0, 0};
        std::memcpy(halves, &differs, 16);
        if ((halves[0] | halves[1]) == 0) {
            continue;
        }
        for (std::size_t k = x; k < x + kBlock; k += 8) {
            std::uint64_t now = 0;
            std::uint64_t before = 0;
            std::memcpy(&now, src + k, 8);
            std::memcpy(&before, old + k, 8);
            if (now == before) {
                continue;
            }
            for (std::size_t i = k; i < k + 8; ++i) {
                out[i] = colours[src[i] & 15u];
            }
            left = std::min(left, k);
            right = k + 8;
        }
    }
    for (; x < width; ++x) {
        if (src[x] != old[x]) {
            out[x] = colours[src[x] & 15u];
            left = std::min(left, x);
            right = x + 1;
        }
    }
    return {left, right};
}

}  // namespace

void SdlBackend::layoutSurface(const SDL_Surface* target, int width, int height) {
    laidOutFor_ = target;
    laidOutWidth_ = target->w;
    laidOutHeight_ = target->h;
    laidOutFrameWidth_ = width;
    laidOutFrameHeight_ = height;
    // The largest 4:3 area that fits, centred, as the renderer's logical size
    // gives it.
    const long long w = target->w;
    const long long h = target->h;
    area_ = {0, 0, target->w, target->h};
    if (w * kLogicalHeight > h * kLogicalWidth) {
        area_.w = static_cast<int>(h * kLogicalWidth / kLogicalHeight);
        area_.x = (target->w - area_.w) / 2;
    } else {
        area_.h = static_cast<int>(w * kLogicalHeight / kLogicalWidth);
        area_.y = (target->h - area_.h) / 2;
    }
    // Each area pixel shows the frame pixel under its centre.
    const auto mapping = [](int areaSize, int frameSize, std::vector<int>* source,
                            std::vector<int>& first) {
        first.assign(static_cast<std::size_t>(frameSize) + 1, areaSize);
        if (source != nullptr) {
            source->assign(static_cast<std::size_t>(std::max(areaSize, 0)), 0);
        }
        for (int i = areaSize - 1; i >= 0; --i) {
            const auto from = static_cast<int>((2LL * i + 1) * frameSize / (2LL * areaSize));
            if (source != nullptr) {
                (*source)[static_cast<std::size_t>(i)] = from;
            }
            for (int f = from; f >= 0 && first[static_cast<std::size_t>(f)] > i; --f) {
                first[static_cast<std::size_t>(f)] = i;
            }
        }
    };
    mapping(area_.w, width, &sourceColumn_, firstColumn_);
    mapping(area_.h, height, nullptr, firstRow_);
}
bool SdlBackend::surfaceLaidOut(const SDL_Surface* target) const {
    return target != nullptr && target == laidOutFor_ && target->w == laidOutWidth_ &&
           target->h == laidOutHeight_ && frameWidth_ == laidOutFrameWidth_ &&
           frameHeight_ == laidOutFrameHeight_;
}

void SdlBackend::paintSurface(const std::uint8_t* next, bool send) {
    // With a next frame the kept one is what the surface shows now.
    const std::uint8_t* previous = next != nullptr ? shownPixels_.data() : nullptr;
    // Where the frame is not painted by changes, it is kept whole at once.
    const auto keepWhole = [&] {
        if (next != nullptr) {
            std::copy(next, next + shownPixels_.size(), shownPixels_.begin());
            next = nullptr;
        }
        previous = nullptr;
    };
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr || target->format->BytesPerPixel != 4 || frameWidth_ <= 0 ||
        frameHeight_ <= 0 || shownPixels_.empty()) {
        keepWhole();
        unsent_ = {0, 0, 0, 0};
        if (target != nullptr) {
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window_);
        }
        return;
    }
    if (!surfaceLaidOut(target)) {
        layoutSurface(target, frameWidth_, frameHeight_);
        keepWhole();
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        keepWhole();
        return;
    }
    if (previous == nullptr) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    }
    std::array<Uint32, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t rgb = shownPalette_[i];
        colours[i] = SDL_MapRGB(target->format, static_cast<Uint8>(rgb >> 16),
                                static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
    }
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const auto areaRow = [&](int row) {
        return reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(area_.y + row) *
                                                    target->pitch) +
               area_.x;
    };
    const auto width = static_cast<std::size_t>(frameWidth_);
    // The box of the area painted, the only part the window is sent.
    int top = area_.h;
    int bottom = 0;
    int leftmost = area_.w;
    int rightmost = 0;
    for (int y = 0; y < frameHeight_; ++y) {
        const int rowFrom = firstRow_[static_cast<std::size_t>(y)];
        const int rowTo = firstRow_[static_cast<std::size_t>(y) + 1];
        if (rowFrom >= rowTo) {
            continue;  // a row the scaling leaves out
        }
        const std::size_t rowStart = static_cast<std::size_t>(y) * width;
        const std::uint8_t* src = (next != nullptr ? next : shownPixels_.data()) + rowStart;
        // Only the span of the row that changed since the frame shown before.
        std::size_t left = 0;
        std::size_t right = width;
        Uint32* out = areaRow(rowFrom);
        if (previous != nullptr && area_.w == frameWidth_) {
            std::tie(left, right) =
                paintChangedWords(src, previous + rowStart, width, out, colours);
            if (left >= right) {
                continue;
            }
        } else {
            if (previous != nullptr) {
                const std::uint8_t* old = previous + rowStart;
                left = firstDifference(src, old, width);
                if (left == width) {
                    continue;
                }
                right = endOfDifference(src, old, left, width);
            }
            const int from = firstColumn_[left];
            const int to = firstColumn_[right];
            if (area_.w == frameWidth_) {
                for (int x = from; x < to; ++x) {
                    out[x] = colours[src[x] & 15u];
                }
            } else {
                for (int x = from; x < to; ++x) {
                    out[x] = colours[src[sourceColumn_[static_cast<std::size_t>(x)]] & 15u];
                }
            }
        }
        const int from = firstColumn_[left];
        const int to = firstColumn_[right];
        for (int row = rowFrom + 1; row < rowTo; ++row) {
            std::memcpy(areaRow(row) + from, out + from,
                        static_cast<std::size_t>(to - from) * sizeof(Uint32));
        }
        top = std::min(top, rowFrom);
        bottom = std::max(bottom, rowTo);
        leftmost = std::min(leftmost, from);
        rightmost = std::max(rightmost, to);
        if (next != nullptr) {
            std::memcpy(shownPixels_.data() + rowStart + left, src + left, right - left);
        }
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    if (previous == nullptr) {
        unsent_ = {0, 0, 0, 0};
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (bottom > top && rightmost > leftmost) {
        SDL_Rect changed{area_.x + leftmost, area_.y + top, rightmost - leftmost, bottom - top};
        if (unsent_.w > 0) {
            SDL_UnionRect(&unsent_, &changed, &changed);
        }
        unsent_ = changed;
    }
    if (send && unsent_.w > 0) {
        SDL_UpdateWindowSurfaceRects(window_, &unsent_, 1);
        unsent_ = {0, 0, 0, 0};
    }
}

}  // namespace display::sdl
