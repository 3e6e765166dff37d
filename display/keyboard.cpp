// The keyboard queue, the bell, presenting the shown page and the pauses:
// the Display members that talk to the backend as time passes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/numbers.h"
#include "display.h"

namespace display {

std::int16_t keyCode(std::string_view keystroke, bool upperCase) {
    if (keystroke.empty()) {
        return 0;
    }
    if (keystroke.size() >= 2) {
        return static_cast<std::int16_t>(-static_cast<std::uint8_t>(keystroke[1]));
    }
    auto c = static_cast<std::uint8_t>(keystroke[0]);
    if (upperCase && c >= 'a' && c <= 'z') {
        c = static_cast<std::uint8_t>(c - 'a' + 'A');
    }
    return static_cast<std::int16_t>(c);
}

namespace {

// The longest sleep between two looks at the host's events during a pause: the
// window still answers promptly, and a slow animation wakes rarely.
constexpr std::uint64_t kNapUs = 10000;

}  // namespace

void Display::pump() {
    const bool running = backend_->pumpKeys(keys_);
    // The buffer holds kKeyBufferSize keystrokes, an extended key (0 and its
    // scan code) counting as one; keystrokes that find it full are lost, so a
    // held key cannot queue up work that goes on long after it is let go.
    if (keys_.size() > kKeyBufferSize) {
        std::size_t at = 0;
        std::size_t strokes = 0;
        while (at < keys_.size() && strokes < kKeyBufferSize) {
            at += keys_[at] == 0 && at + 1 < keys_.size() ? 2 : 1;
            ++strokes;
        }
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at), keys_.end());
    }
    if (!running) {
        throw QuitRequested();
    }
}

std::string Display::takeKeystroke() {
    std::string out;
    if (keys_.empty()) {
        return out;
    }
    out.push_back(static_cast<char>(keys_.front()));
    keys_.pop_front();
    if (out[0] == '\0' && !keys_.empty()) {
        out.push_back(static_cast<char>(keys_.front()));
        keys_.pop_front();
    }
    return out;
}

void Display::pumpIfDue(std::uint64_t nowUs) {
    if (pumpDue_ || nowUs - lastPumpUs_ >= backend_->pumpIntervalUs()) {
        pumpDue_ = false;
        lastPumpUs_ = nowUs;
        pump();
    }
}

std::string Display::pollKey() {
    // A drawing polls once per star: one clock read serves both throttles.
    std::uint64_t now = backend_->ticksUs();
    if (pendingPauseUs_ != 0) {
        // After a pause not yet slept, the throttles are asked at the time the
        // poll would have come; where either falls due, the pause is slept first.
        const std::uint64_t then = now + pendingPauseUs_;
        if (!presented_ || then - lastPresentUs_ >= backend_->presentIntervalUs() || pumpDue_ ||
            then - lastPumpUs_ >= backend_->pumpIntervalUs()) {
            settlePause();
            now = backend_->ticksUs();
        }
    }
    presentAt(now, false);
    pumpIfDue(now);
    return takeKeystroke();
}

char Display::waitKey() {
    present(true);
    pump();
    while (keys_.empty()) {
        backend_->waitForInput(10);
        pump();
    }
    char c = static_cast<char>(keys_.front());
    keys_.pop_front();
    return c;
}

std::string Display::awaitKey() {
    present(true);
    while (true) {
        std::string k = pollKey();
        if (!k.empty()) {
            return k;
        }
        backend_->waitForInput(10);
        pumpDue_ = true;  // input may have arrived: fetch it at once
    }
}

void Display::beep() {
    settlePause();
    backend_->beep();
}

void Display::present(bool force) {
    std::uint64_t now = backend_->ticksUs();
    if (pendingPauseUs_ != 0 &&
        (force || !presented_ ||
         now + pendingPauseUs_ - lastPresentUs_ >= backend_->presentIntervalUs())) {
        settlePause();
        now = backend_->ticksUs();
    }
    presentAt(now, force);
}

std::uint64_t Display::ticksMs() {
    settlePause();
    return backend_->ticksUs() / 1000;
}

void Display::settlePause() {
    if (pendingPauseUs_ == 0) {
        return;
    }
    // Shorter than a pump interval, so no host events were due during it.
    const std::uint64_t pause = pendingPauseUs_;
    pendingPauseUs_ = 0;
    backend_->sleepUs(static_cast<std::int64_t>(pause));
}

Frame Display::shownFrame() {
    Frame frame;
    PageTrack& t = tracks_[static_cast<std::size_t>(shownPage_)];
    if (!t.tracked) {
        t.changes.add(0, 0, width_ - 1, height_ - 1);
    }
    frame.changes = &t.changes;
    frame.pixels = pages_[static_cast<std::size_t>(shownPage_)].data();
    frame.width = width_;
    frame.height = height_;
    frame.palette = &palette_;
    return frame;
}

void Display::presentAt(std::uint64_t nowUs, bool force) {
    if (!force && presented_ && nowUs - lastPresentUs_ < backend_->presentIntervalUs()) {
        return;
    }
    backend_->present(shownFrame(), force);
    presented_ = true;
    lastPresentUs_ = nowUs;
}

void Display::presentFrame() {
    std::uint64_t now = backend_->ticksUs();
    const std::uint64_t interval = backend_->frameIntervalUs();
    if (!framePresented_ || interval == 0) {
        settlePause();
        now = backend_->ticksUs();
    }
    if (framePresented_ && interval > 0) {
        // The wait for the window is at most one frame interval: one sleep,
        // then the host's events when they are due. A pause before the frame
        // not yet slept would have ended pauseEnd: the frame comes no sooner.
        const std::uint64_t due = lastFrameUs_ + interval;
        const std::uint64_t pauseEnd = now + pendingPauseUs_;
        pendingPauseUs_ = 0;
        if (now < std::max(due, pauseEnd)) {
            backend_->prepare(shownFrame());
        }
        if (pauseEnd > due && pauseEnd > now) {
            // No host events fall due in a pause that was left for later.
            backend_->sleepUs(static_cast<std::int64_t>(pauseEnd - now));
            now = backend_->ticksUs();
        }
        while (now < due) {
            backend_->sleepUs(
                static_cast<std::int64_t>(std::min(due - now, std::max(kNapUs, interval))));
            now = backend_->ticksUs();
            pumpIfDue(now);
        }
    }
    presentAt(now, true);
    framePresented_ = true;
    lastFrameUs_ = now;
}

namespace {

// A pause in microseconds: whole milliseconds and the microseconds left over,
// each within 32 bits.
std::uint64_t pauseLengthUs(double ms) {
    const double capped = std::min(ms, 3.6e6);
    const double whole = std::floor(capped);
    return static_cast<std::uint64_t>(num::floorToInt32(whole)) * 1000u +
           static_cast<std::uint64_t>(num::roundToInt32((capped - whole) * 1000.0));
}

}  // namespace

void Display::sleepMs(double ms) {
    settlePause();
    present(false);
    if (!(ms > 0)) {
        pump();
        return;
    }
    pauseUs(pauseLengthUs(ms));
}

void Display::pauseBeforeFrame(double ms) {
    settlePause();
    present(false);
    if (!(ms > 0)) {
        pump();
        return;
    }
    const std::uint64_t total = pauseLengthUs(ms);
    const std::uint64_t end = backend_->ticksUs() + total;
    const std::uint64_t pumpInterval = backend_->pumpIntervalUs();
    const std::uint64_t presentInterval = backend_->presentIntervalUs();
    // Left for later only in an animation paced by the window, and where
    // sleeping it would do nothing but wait: neither the host's events nor an
    // unforced present fall due before it ends.
    if (framePresented_ && backend_->frameIntervalUs() > 0 && !pumpDue_ &&
        end - lastPumpUs_ < pumpInterval && presented_ && end - lastPresentUs_ < presentInterval) {
        pendingPauseUs_ = total;
        return;
    }
    pauseUs(total);
}

void Display::pauseUs(std::uint64_t total) {
    const std::uint64_t start = backend_->ticksUs();
    const std::uint64_t end = start + total;
    // The host's events are fetched when they are due, not at every slice: a
    // short pause in each frame of an animation costs no extra look.
    pumpIfDue(start);
    while (true) {
        std::uint64_t now = backend_->ticksUs();
        if (now >= end) {
            break;
        }
        // Sleep in slices so the window keeps answering while a long pause runs.
        backend_->sleepUs(static_cast<std::int64_t>(std::min(end - now, kNapUs)));
        now = backend_->ticksUs();
        pumpIfDue(now);
        presentAt(now, false);
    }
}

}  // namespace display
