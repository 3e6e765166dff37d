#include "headless.h"

#include <map>

namespace display {

namespace {

const std::map<std::string, int>& namedKeys() {
    // Positive values are characters, negative ones scan codes of extended keys.
    static const std::map<std::string, int> keys = {
        {"Tab", 9},          {"Enter", 13}, {"Esc", 27},   {"Bksp", 8},    {"Home", -71},
        {"Up", -72},         {"PgUp", -73}, {"Left", -75}, {"Right", -77}, {"End", -79},
        {"Down", -80},       {"PgDn", -81}, {"Ins", -82},  {"Del", -83},   {"CtrlLeft", -115},
        {"CtrlRight", -116}, {"F1", -59},   {"F2", -60},   {"F3", -61},    {"F4", -62},
        {"F5", -63},         {"F6", -64},   {"F7", -65},   {"F8", -66},    {"F9", -67},
        {"F10", -68},
    };
    return keys;
}

}  // namespace

void HeadlessBackend::addChar(char c) {
    script_.push_back({{static_cast<std::uint8_t>(c)}, pendingDelay_});
    pendingDelay_ = 0;
}

void HeadlessBackend::addExtended(std::uint8_t scanCode) {
    script_.push_back({{0, scanCode}, pendingDelay_});
    pendingDelay_ = 0;
}

void HeadlessBackend::addDelay(int polls) {
    pendingDelay_ += polls;
}

void HeadlessBackend::type(std::string_view script) {
    for (std::size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (c == '{' && i + 1 < script.size() && script[i + 1] == '{') {
            addChar('{');
            ++i;
            continue;
        }
        if (c != '{') {
            addChar(c);
            continue;
        }
        std::size_t close = script.find('}', i);
        if (close == std::string_view::npos) {
            throw std::invalid_argument("unclosed key name in script");
        }
        std::string name(script.substr(i + 1, close - i - 1));
        i = close;
        if (name.rfind("wait ", 0) == 0) {
            addDelay(std::stoi(name.substr(5)));
            continue;
        }
        auto found = namedKeys().find(name);
        if (found == namedKeys().end()) {
            throw std::invalid_argument("unknown key name in script: " + name);
        }
        if (found->second > 0) {
            addChar(static_cast<char>(found->second));
        } else {
            addExtended(static_cast<std::uint8_t>(-found->second));
        }
    }
}

// A digest of a picture (FNV-1a over its pixels and palette).
std::uint64_t HeadlessBackend::digest(const Frame& frame) {
    std::uint64_t h = 14695981039346656037ULL;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ULL;
    };
    const std::size_t count =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    for (std::size_t i = 0; i < count; ++i) {
        mix(frame.pixels[i]);
    }
    if (frame.palette != nullptr) {
        for (std::uint32_t colour : *frame.palette) {
            mix(colour);
        }
    }
    return h;
}

void HeadlessBackend::present(const Frame& frame, bool force) {
    ++presents_;
    if (recording_ && frame.pixels != nullptr) {
        pictures_.push_back({clockUs_, digest(frame), force});
    }
}

bool HeadlessBackend::pumpKeys(KeyQueue& keys) {
    ++polls_;
    // One keystroke per pump, and only when the buffer is empty, so a delay
    // counts the polls that found nothing.
    if (!keys.empty() || script_.empty()) {
        return true;
    }
    Step& next = script_.front();
    if (next.delayPolls > 0) {
        --next.delayPolls;
        return true;
    }
    keys.insert(keys.end(), next.bytes.begin(), next.bytes.end());
    script_.pop_front();
    return true;
}

void HeadlessBackend::waitForInput(int) {
    if (script_.empty()) {
        throw ScriptEnded();
    }
    // A program that blocks gets the next keystroke at once.
    script_.front().delayPolls = 0;
}

void HeadlessBackend::sleepUs(std::int64_t us) {
    if (us > 0) {
        clockUs_ += static_cast<std::uint64_t>(us);
    }
}

}  // namespace display
