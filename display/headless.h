// A scripted machine for tests: keystrokes come from a script, the clock moves
// only when the program sleeps, beeps are logged, and a program that waits for a
// key after the script is used up ends with ScriptEnded.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

namespace display {

struct ScriptEnded : std::runtime_error {
    ScriptEnded()
        : std::runtime_error("the program waited for a key after the end of its script") {}
};

class HeadlessBackend : public Backend {
  public:
    // Appends keystrokes written as text: each character is one keystroke, and
    // names in braces are special keys: {Tab} {Enter} {Esc} {Bksp} {Home} {End}
    // {Up} {Down} {Left} {Right} {PgUp} {PgDn} {Ins} {Del} {CtrlLeft}
    // {CtrlRight} {F1}..{F10}; {wait N} holds the next keystroke back until the
    // program has polled N times without finding a key. "{{" is a brace.
    void type(std::string_view script);
    void addChar(char c);
    void addExtended(std::uint8_t scanCode);
    void addDelay(int polls);

    // Paces the display like a window that takes frameUs to show a frame and
    // is sent unforced presents at most every presentUs (both 0 at start: no limits).
    void setPacing(std::uint64_t presentUs, std::uint64_t frameUs) {
        presentIntervalUs_ = presentUs;
        frameIntervalUs_ = frameUs;
    }
    // One shown picture: when, a digest of its pixels and palette, and whether forced.
    struct ShownPicture {
        std::uint64_t atUs = 0;
        std::uint64_t digest = 0;
        bool forced = false;
    };
    // From now on every present is recorded (off at start: the digest costs time).
    void recordPictures() { recording_ = true; }
    const std::vector<ShownPicture>& pictures() const { return pictures_; }
    static std::uint64_t digest(const Frame& frame);

    bool scriptEmpty() const { return script_.empty(); }
    std::size_t scriptLeft() const { return script_.size(); }
    const std::vector<std::uint64_t>& beeps() const { return beeps_; }
    int presents() const { return presents_; }
    std::uint64_t polls() const { return polls_; }

    void present(const Frame& frame, bool force) override;
    bool pumpKeys(KeyQueue& keys) override;
    std::uint64_t presentIntervalUs() override { return presentIntervalUs_; }
    std::uint64_t frameIntervalUs() override { return frameIntervalUs_; }
    void waitForInput(int timeout_ms) override;
    std::uint64_t ticksUs() override { return clockUs_; }
    void sleepUs(std::int64_t us) override;
    void beep() override { beeps_.push_back(clockUs_); }

  private:
    struct Step {
        std::vector<std::uint8_t> bytes;  // one keystroke
        int delayPolls = 0;
    };
    std::deque<Step> script_;
    int pendingDelay_ = 0;
    std::vector<std::uint64_t> beeps_;
    std::uint64_t clockUs_ = 0;
    std::uint64_t polls_ = 0;
    int presents_ = 0;
    std::uint64_t presentIntervalUs_ = 0;
    std::uint64_t frameIntervalUs_ = 0;
    bool recording_ = false;
    std::vector<ShownPicture> pictures_;
};

}  // namespace display
