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

// Of a row as wide as the area: of the blocks of 64 bytes marked in tiles,
// compared with the row shown block by block, then in words of 8, only the changed words are converted (the pixels
// in between still show what they showed). Returns the span of those words,
// empty when the row did not change.
std::pair<std::size_t, std::size_t> paintChangedWords(const std::uint8_t* src,
                                                      const std::uint8_t* old,
                                                      std::size_t width, Uint32* out,
                                                      const std::array<Uint32, 16>& colours,
                                                      std::uint32_t tiles) {
    constexpr std::size_t kBlock = std::size_t{1} << PageChanges::kTileShift;
    std::size_t left = width;
    std::size_t right = 0;
    std::size_t x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        // A block of columns not drawn into since is known to be the same.
        if ((tiles & (1u << std::min<std::size_t>(x / kBlock, 31))) == 0) {
            continue;
        }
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

void SdlBackend::paintSurface(const std::uint8_t* next, bool send, PageChanges* changes) {
    // With a next frame the kept one is what the surface shows now.
    const std::uint8_t* previous = next != nullptr ? shownPixels_.data() : nullptr;
    // Where the frame is not painted by changes, it is kept whole at once: the
    // kept frame is then its page's pixels, and of other pages nothing is known.
    const auto keepWhole = [&] {
        if (next != nullptr) {
            std::copy(next, next + shownPixels_.size(), shownPixels_.begin());
            next = nullptr;
            knownPages_.clear();
            if (changes != nullptr) {
                knownPages_.push_back({changes->page, {}});
                knownPages_.back().differs.reset(frameHeight_);
                changes->clear();
            }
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
    // What is compared: of a page whose pixels the kept frame showed, only
    // the parts drawn since and the parts where the kept frame changed since
    // (a bit per 64 columns of each row); otherwise all.
    const std::vector<std::uint32_t>* drawnRows = nullptr;
    const std::vector<std::uint32_t>* differRows = nullptr;
    if (previous != nullptr && changes != nullptr &&
        changes->rows.size() == static_cast<std::size_t>(frameHeight_)) {
        for (KnownPage& k : knownPages_) {
            if (k.page == changes->page && k.differs.rows.size() == changes->rows.size()) {
                drawnRows = &changes->rows;
                differRows = &k.differs.rows;
            }
        }
    }
    const auto rowTiles = [&](int y) -> std::uint32_t {
        if (drawnRows == nullptr) {
            return ~0u;
        }
        return (*drawnRows)[static_cast<std::size_t>(y)] | (*differRows)[static_cast<std::size_t>(y)];
    };
    // Per row, the tiles where the kept frame changed.
    changedTiles_.assign(static_cast<std::size_t>(frameHeight_), 0u);
    // What the kept frame may differ from in other pages grows by what changed
    // in it; from this page, nothing.
    const auto noteCompared = [&] {
        if (previous == nullptr) {
            return;
        }
        if (changes == nullptr) {
            knownPages_.clear();
            return;
        }
        KnownPage* self = nullptr;
        for (KnownPage& k : knownPages_) {
            if (k.page == changes->page) {
                self = &k;
            }
        }
        for (KnownPage& k : knownPages_) {
            if (&k == self) {
                continue;
            }
            if (k.differs.rows.size() != static_cast<std::size_t>(frameHeight_)) {
                k.differs.reset(frameHeight_);
            }
            for (int y = 0; y < frameHeight_; ++y) {
                k.differs.addTiles(changedTiles_[static_cast<std::size_t>(y)], y, y);
            }
        }
        if (self == nullptr) {
            // A few pages are enough: a program shows one or two in turn.
            if (knownPages_.size() >= 4) {
                knownPages_.erase(knownPages_.begin());
            }
            knownPages_.push_back({changes->page, {}});
            self = &knownPages_.back();
        }
        self->differs.reset(frameHeight_);
        changes->clear();
    };
    for (int y = 0; y < frameHeight_; ++y) {
        const std::uint32_t tiles = rowTiles(y);
        if (tiles == 0) {
            continue;
        }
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
        // The columns of the marked tiles, lowest to highest.
        const std::size_t firstColumn =
            std::min(width, static_cast<std::size_t>(__builtin_ctz(tiles)) << PageChanges::kTileShift);
        const int highTile = 31 - __builtin_clz(tiles);
        const std::size_t endColumn =
            highTile == 31 ? width
                           : std::min(width, static_cast<std::size_t>(highTile + 1)
                                                 << PageChanges::kTileShift);
        const std::size_t span = endColumn - firstColumn;
        if (previous != nullptr && area_.w == frameWidth_) {
            std::tie(left, right) = paintChangedWords(src, previous + rowStart, width, out,
                                                      colours, tiles);
            if (left >= right) {
                continue;
            }
        } else {
            if (previous != nullptr) {
                const std::uint8_t* old = previous + rowStart + firstColumn;
                left = firstDifference(src + firstColumn, old, span);
                if (left == span) {
                    continue;
                }
                right = endOfDifference(src + firstColumn, old, left, span) + firstColumn;
                left += firstColumn;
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
        changedTiles_[static_cast<std::size_t>(y)] =
            PageChanges::tiles(static_cast<int>(left), static_cast<int>(right) - 1);
        top = std::min(top, rowFrom);
        bottom = std::max(bottom, rowTo);
        leftmost = std::min(leftmost, from);
        rightmost = std::max(rightmost, to);
        if (next != nullptr) {
            std::memcpy(shownPixels_.data() + rowStart + left, src + left, right - left);
        }
    }
    noteCompared();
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
