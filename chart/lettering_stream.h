// The lettering line read as a stream of pieces, so that a line of any length
// gives the fields and the "@" entry that the whole line gives, each field
// kept whole up to a budget for the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chart {

// The number read from the start of a text (numberFromText), fed in pieces:
// digits past those that can change the double are dropped, and runs of
// leading zeros are counted, not kept.
class NumberScan {
  public:
    void feed(char c);
    bool ended() const { return state_ == State::Ended; }
    // The value the whole text fed so far reads as.
    double value() const;

  private:
    enum class State { Start, Mantissa, ExponentMark, ExponentSign, Exponent, Ended };
    State state_ = State::Start;
    bool negative_ = false;
    bool afterPoint_ = false;
    std::uint64_t digits_ = 0;
    std::string significant_;  // from the first non-zero digit, capped
    bool droppedNonZero_ = false;
    std::int64_t order_ = 0;  // decimal order of the first significant digit
    bool exponentNegative_ = false;
    std::int64_t exponent_ = 0;
    bool exponentDigits_ = false;
};

// Fed every byte of one line (without its line end), in pieces of any size.
class LetteringStream {
  public:
    // Fields past maxFields are counted, not kept. A kept field holds its text
    // whole while the kept fields together hold at most lineBytes bytes, and
    // at least its first fieldBytes bytes past that.
    LetteringStream(std::size_t maxFields, std::size_t lineBytes, std::size_t fieldBytes)
        : maxFields_(maxFields), lineBytes_(lineBytes), fieldBytes_(fieldBytes) {}
    void feed(std::string_view piece);

    // The line holds "reletter=".
    bool found() const { return markerAt_ != 0; }
    // Field k (from 1) is fields()[k - 1]: every "=" from the one that ends the
    // marker on that is followed by another "=" opens a field up to it.
    const std::vector<std::string>& fields() const { return fields_; }
    // The line holds "@"; the number read from the text after the first one.
    bool hasVariable() const { return atSeen_; }
    double variableValue() const { return number_.value(); }

  private:
    std::size_t maxFields_;
    std::size_t lineBytes_;
    std::size_t fieldBytes_;
    std::size_t keptBytes_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t markerAt_ = 0;
    std::size_t markerMatched_ = 0;
    std::string field_;
    std::vector<std::string> fields_;
    bool atSeen_ = false;
    NumberScan number_;
};

}  // namespace chart
