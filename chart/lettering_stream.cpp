#include "chart/lettering_stream.h"

#include <algorithm>
#include <utility>

#include "chart/chart_text.h"

namespace chart {

namespace {

// More significant digits than any double's correct rounding needs (767),
// with a last non-zero one standing for every non-zero digit dropped.
constexpr std::size_t kSignificantDigits = 800;
// numberFromText stops growing an exponent once it reaches this.
constexpr std::int64_t kExponentSaturation = 1000000;
// An order this far out reads as an infinity or as 0 whatever the digits.
constexpr std::int64_t kOrderLimit = 1000000000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void NumberScan::feed(char c) {
    switch (state_) {
        case State::Start:
            state_ = State::Mantissa;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                return;
            }
            [[fallthrough]];
        case State::Mantissa:
            if (isDigit(c)) {
                ++digits_;
                if (significant_.empty() && c == '0') {
                    order_ -= afterPoint_ ? 1 : 0;
                } else {
                    order_ += afterPoint_ ? 0 : 1;
                    if (significant_.size() < kSignificantDigits) {
                        significant_.push_back(c);
                    } else if (c != '0') {
                        droppedNonZero_ = true;
                    }
                }
            } else if (c == '.' && !afterPoint_) {
                afterPoint_ = true;
            } else if (digits_ > 0 && (c == 'e' || c == 'E')) {
                state_ = State::ExponentMark;
            } else {
                state_ = State::Ended;
            }
            return;
        case State::ExponentMark:
            if (c == '+' || c == '-') {
                exponentNegative_ = c == '-';
                state_ = State::ExponentSign;
                return;
            }
            [[fallthrough]];
        case State::ExponentSign:
        case State::Exponent:
            if (isDigit(c)) {
                exponentDigits_ = true;
                if (exponent_ < kExponentSaturation) {
                    exponent_ = exponent_ * 10 + (c - '0');
                }
                state_ = State::Exponent;
            } else {
                state_ = State::Ended;
            }
            return;
        case State::Ended:
            return;
    }
}

double NumberScan::value() const {
    if (digits_ == 0) {
        return 0.0;
    }
    if (significant_.empty()) {
        return negative_ ? -0.0 : 0.0;
    }
    // The same value as 0.DIGITS times ten to the order (plus the exponent).
    std::int64_t order = order_;
    if (exponentDigits_) {
        order += exponentNegative_ ? -exponent_ : exponent_;
    }
    order = std::clamp(order, -kOrderLimit, kOrderLimit);
    std::string text = negative_ ? "-0." : "0.";
    text += significant_;
    if (droppedNonZero_) {
        text.push_back('1');
    }
    text += "e" + std::to_string(order);
    return numberFromText(text);
}

void LetteringStream::feed(std::string_view piece) {
    constexpr std::string_view kMarker = "reletter=";
    for (const char c : piece) {
        ++position_;
        if (atSeen_) {
            number_.feed(c);
        } else if (c == '@') {
            atSeen_ = true;
        }
        if (markerAt_ == 0) {
            // The marker has no prefix that is also its suffix.
            markerMatched_ =
                c == kMarker[markerMatched_] ? markerMatched_ + 1 : (c == kMarker[0] ? 1 : 0);
            if (markerMatched_ == kMarker.size()) {
                markerAt_ = position_ - kMarker.size() + 1;
                field_.clear();
            }
            continue;
        }
        if (c == '=') {
            if (fields_.size() < maxFields_) {
                keptBytes_ += field_.size();
                fields_.push_back(std::move(field_));
            }
            field_.clear();
        } else if (fields_.size() < maxFields_ &&
                   (keptBytes_ + field_.size() < lineBytes_ || field_.size() < fieldBytes_)) {
            field_.push_back(c);
        }
    }
}

}  // namespace chart
