#include "chart/lettering_scan.h"

#include <algorithm>

#include "chart/chart_text.h"

namespace chart {

namespace {

// A star line has at least three spaces once trimmed.
constexpr std::size_t kStarLineSpaces = 3;

// The DOS end-of-file mark: DOS programs read a text file up to its first one.
constexpr char kEndOfText = '\x1a';

// The reader keeps a signed 16-bit count of stars: star lines past the 32767th
// are trailing lines to it, and so may hold its lettering line.
constexpr std::size_t kMaxStarLines = 32767;

}  // namespace

bool isStarLine(std::string_view trimmed) {
    return static_cast<std::size_t>(std::count(trimmed.begin(), trimmed.end(), ' ')) >=
           kStarLineSpaces;
}

// ---------------------------------------------------------------- the marker

void MarkerSearch::add(char c) {
    if (found_) {
        return;
    }
    // Knuth-Morris-Pratt: after a mismatch, carry on from the longest start of
    // the marker that the bytes matched so far end with.
    while (matched_ > 0 && c != kMarker[matched_]) {
        matched_ = kBorders[matched_ - 1];
    }
    if (c == kMarker[matched_]) {
        ++matched_;
    }
    found_ = matched_ == kMarker.size();
}

void MarkerSearch::clear() {
    matched_ = 0;
    found_ = false;
}

// ---------------------------------------------------------------- one line

// Inline: the reading below calls it for almost every byte of a chart.
inline void LineFacts::add(char c) {
    if (c == ' ') {
        if (seenNonSpace_) {
            ++pendingSpaces_;
        }
    } else {
        innerSpaces_ += pendingSpaces_;
        pendingSpaces_ = 0;
        seenNonSpace_ = true;
    }
    if (seenNonSpace_ && head_.size() < kHeadBytes) {
        head_ += c;
    }
    marker_.add(c);
}

void LineFacts::clear() {
    seenNonSpace_ = false;
    pendingSpaces_ = 0;
    innerSpaces_ = 0;
    head_.clear();
    marker_.clear();
}

bool LineFacts::isStar() const {
    return innerSpaces_ >= kStarLineSpaces;
}

bool LineFacts::isFrame() const {
    const std::string_view head = head_;
    return head.substr(0, 5) == "frame" || (head.size() > 1 && head.substr(1, 5) == "frame");
}

// ---------------------------------------------------------------- reading

void ChartScanner::feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && !ended_) {
        if (lineOpen_ && lineSettled()) {
            const std::size_t skipped = skipSettledText(bytes.substr(i));
            if (skipped > 0) {
                i += skipped;
                continue;
            }
        }
        take(bytes[i]);
        ++i;
    }
}

// Whether what is known of the line being read already decides everything its
// phase asks of it.
bool ChartScanner::lineSettled() const {
    switch (phase_) {
        case Phase::Heading:
            return facts_.frameTestDecided();
        case Phase::FrameNext:
        case Phase::Done:
            return true;
        case Phase::Stars:
            // A star line needs no more; one that ends the list may still turn
            // out to hold the lettering.
            return facts_.isStar() && starLines_ < kMaxStarLines;
        case Phase::Trailing:
            return facts_.holdsMarker();
        case Phase::AfterLettering:
            return facts_.isStar();
    }
    return false;
}

// Nothing more of a settled line's text matters: goes straight to its end (or
// to an end-of-file mark), however long it is. Returns the bytes passed over.
std::size_t ChartScanner::skipSettledText(std::string_view rest) {
    const std::size_t stop = std::min(rest.find('\n'), rest.find(kEndOfText));
    const std::size_t skipped = std::min(stop, rest.size());
    if (skipped > 0) {
        position_ += skipped;
        lastByte_ = rest[skipped - 1];
        // A carriage return right before the line feed belongs to the line end.
        pendingCr_ = lastByte_ == '\r';
    }
    return skipped;
}

void ChartScanner::take(char c) {
    if (c == kEndOfText) {
        ended_ = true;
        return;
    }
    const std::size_t at = position_++;
    if (c == '\n') {
        takeLineFeed(at);
    } else {
        takeTextByte(c, at);
    }
    lastByte_ = c;
}

void ChartScanner::takeLineFeed(std::size_t at) {
    // The first line end decides the line ends of the lines a save adds.
    if (!seenLineFeed_) {
        seenLineFeed_ = true;
        crLf_ = pendingCr_;
    }
    openLine(at);
    endLine(pendingCr_ ? at - 1 : at, at + 1);
    pendingCr_ = false;
}

void ChartScanner::takeTextByte(char c, std::size_t at) {
    openLine(at);
    // A carriage return belongs to the text unless a line feed follows.
    if (pendingCr_) {
        facts_.add('\r');
    }
    pendingCr_ = c == '\r';
    if (!pendingCr_) {
        facts_.add(c);
    }
}

void ChartScanner::openLine(std::size_t at) {
    if (!lineOpen_) {
        lineStart_ = at;
        lineOpen_ = true;
    }
}

void ChartScanner::endLine(std::size_t textEnd, std::size_t end) {
    classifyLine(LineSpan{lineStart_, textEnd, end});
    lineOpen_ = false;
    facts_.clear();
}

// What the line just read means for the reading, as the chart reader sees it.
void ChartScanner::classifyLine(const LineSpan& span) {
    switch (phase_) {
        case Phase::Heading:
            if (facts_.isFrame()) {
                phase_ = Phase::FrameNext;
            }
            break;
        case Phase::FrameNext:
            // The line after the frame line, whatever it holds.
            phase_ = Phase::Stars;
            break;
        case Phase::Stars:
            if (facts_.isStar() && starLines_ < kMaxStarLines) {
                ++starLines_;
                break;
            }
            phase_ = Phase::Trailing;
            if (facts_.holdsMarker()) {
                lettering_ = span;
                letteringEndsStars_ = true;
                phase_ = Phase::AfterLettering;
            }
            break;
        case Phase::Trailing:
            if (facts_.holdsMarker()) {
                lettering_ = span;
                phase_ = Phase::AfterLettering;
            }
            break;
        case Phase::AfterLettering:
            nextLineIsStar_ = facts_.isStar();
            phase_ = Phase::Done;
            break;
        case Phase::Done:
            break;
    }
}

// ---------------------------------------------------------------- the change

std::optional<Splice> ChartScanner::finish(const std::string& line, std::int16_t letteringChange) {
    closeLastLine();
    ended_ = true;
    if (lettering_) {
        return changeOfLetteringLine(line, letteringChange);
    }
    if (letteringChange != 1) {
        // Nothing to delete: the chart stays as it is.
        return std::nullopt;
    }
    return addedLettering(line);
}

// A last line without a line feed; a carriage return at its end belongs to
// the line end.
void ChartScanner::closeLastLine() {
    if (lineOpen_) {
        endLine(pendingCr_ ? position_ - 1 : position_, position_);
    }
}

// A lettering line never lands where it would join the star list: one that
// would read as a star line itself (the lines built here never do) goes after
// an empty line.
std::string ChartScanner::asTrailingLine(const std::string& line) const {
    return isStarLine(trimSpaces(line)) ? lineEnd() + line : line;
}

// The lettering line found is replaced (1) or taken out (2).
Splice ChartScanner::changeOfLetteringLine(const std::string& line,
                                           std::int16_t letteringChange) const {
    Splice splice;
    splice.from = lettering_->start;
    if (letteringChange == 1) {
        splice.to = lettering_->textEnd;
        splice.insert = letteringEndsStars_ ? asTrailingLine(line) : line;
    } else if (letteringEndsStars_ && nextLineIsStar_) {
        // The next line would join the star list: an empty line stays in place
        // of the lettering line and still ends it.
        splice.to = lettering_->textEnd;
    } else {
        splice.to = lettering_->end;
    }
    return splice;
}

// No lettering line (also when it went since the load): the line is added at
// the end of the text, before an end-of-file mark. A last line without a line
// end gets one first, so the lettering never joins it; a last line ending in a
// carriage return only needs the line feed.
Splice ChartScanner::addedLettering(const std::string& line) const {
    Splice splice;
    splice.from = position_;
    splice.to = position_;
    if (lastByte_ == '\r') {
        splice.insert.push_back('\n');
    } else if (position_ > 0 && lastByte_ != '\n') {
        splice.insert = lineEnd();
    }
    const bool starsRunToTheEnd =
        phase_ == Phase::Heading || phase_ == Phase::FrameNext || phase_ == Phase::Stars;
    splice.insert += starsRunToTheEnd ? asTrailingLine(line) : line;
    splice.insert += lineEnd();
    return splice;
}

}  // namespace chart
