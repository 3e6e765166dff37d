#include "chart/chart_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "chart/chart_text.h"

namespace chart {

namespace {

constexpr char kDosEndOfFile = 26;
constexpr std::size_t kKeptLeadingSpaces = 16;

}  // namespace

ChartLines::ChartLines(const std::string& fileName, std::function<void()> poll)
    : poll_(std::move(poll)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) {
        return;
    }
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // A small file needs no large block (a file that grows is read in more).
    constexpr std::size_t kSmallestBlock = 4096;
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    blockSize_ =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, kSmallestBlock, kBlockBytes));
    block_.reset(new char[blockSize_]);  // default-initialised: not zeroed
}

ChartLines::~ChartLines() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ChartLines::fill() {
    if (fd_ < 0 || textEnded_) {
        return false;
    }
    if (sincePoll_ >= kPollBytes) {
        sincePoll_ = 0;
        if (poll_) {
            poll_();
        }
    }
    ssize_t got = 0;
    do {
        got = ::read(fd_, block_.get(), blockSize_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The end of the file; a failing read ends the text as well.
        textEnded_ = true;
        return false;
    }
    sincePoll_ += static_cast<std::uint64_t>(got);
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    const void* mark = std::memchr(block_.get(), kDosEndOfFile, end_);
    if (mark != nullptr) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - block_.get());
        textEnded_ = true;
    }
    return end_ > 0;
}

bool ChartLines::read(ChartLine& line) {
    line_.clear();
    pendingReturn_ = false;
    cut_ = false;
    droppedLeading_ = 0;
    bool any = false;
    while (pos_ < end_ || fill()) {
        any = true;
        const char* start = block_.get() + pos_;
        const std::size_t available = end_ - pos_;
        const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t n =
            lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : available;
        pos_ += lineFeed != nullptr ? n + 1 : n;
        if (lineFeed != nullptr && line_.empty() && !pendingReturn_ && !cut_) {
            // The whole line lies in the block: no copy.
            std::size_t length = n;
            if (length > 0 && start[length - 1] == '\r') {
                --length;
            }
            line = ChartLine{};
            line.text = std::string_view(start, length);
            return true;
        }
        append(start, n);
        if (lineFeed != nullptr) {
            finish(line);
            return true;
        }
    }
    if (!any) {
        return false;
    }
    finish(line);
    return true;
}

bool ChartLines::readPieces(const std::function<void(std::string_view)>& sink) {
    bool any = false;
    bool pendingReturn = false;
    while (pos_ < end_ || fill()) {
        any = true;
        const char* start = block_.get() + pos_;
        const std::size_t available = end_ - pos_;
        const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t n =
            lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : available;
        pos_ += lineFeed != nullptr ? n + 1 : n;
        std::string_view piece(start, n);
        if (!piece.empty()) {
            if (pendingReturn) {
                sink("\r");
            }
            // A carriage return at the end of a piece waits: the line end
            // (or the end of the text) right after it drops it.
            pendingReturn = piece.back() == '\r';
            if (pendingReturn) {
                piece.remove_suffix(1);
            }
            sink(piece);
        }
        if (lineFeed != nullptr) {
            return true;
        }
    }
    return any;
}

// A carriage return at the end of a piece is held back: it is dropped when
// the line ends right after it.
void ChartLines::append(const char* data, std::size_t n) {
    if (n == 0) {
        return;
    }
    if (pendingReturn_) {
        pendingReturn_ = false;
        appendRaw("\r", 1);
    }
    if (data[n - 1] == '\r') {
        pendingReturn_ = true;
        --n;
    }
    appendRaw(data, n);
}

void ChartLines::appendRaw(const char* data, std::size_t n) {
    if (cut_) {
        feedPastHead(data, n);
        return;
    }
    if (line_.size() + n <= kLineHeadBytes) {
        line_.append(data, n);
        return;
    }
    if (line_.find_first_not_of(' ') == std::string::npos) {
        // Only leading spaces so far, and more than the head holds: every use
        // of a line trims it or reduces its runs of spaces, so 16 stand for all.
        if (line_.size() > kKeptLeadingSpaces) {
            droppedLeading_ += line_.size() - kKeptLeadingSpaces;
            line_.resize(kKeptLeadingSpaces);
        }
        std::size_t lead = 0;
        while (lead < n && data[lead] == ' ') {
            ++lead;
        }
        const std::size_t keep = std::min(lead, kKeptLeadingSpaces - line_.size());
        line_.append(keep, ' ');
        droppedLeading_ += lead - keep;
        data += lead;
        n -= lead;
        if (line_.size() + n <= kLineHeadBytes) {
            line_.append(data, n);
            return;
        }
    }
    const std::size_t room = kLineHeadBytes - line_.size();
    line_.append(data, room);
    startCut();
    feedPastHead(data + room, n - room);
}

void ChartLines::startCut() {
    cut_ = true;
    length_ = droppedLeading_ + line_.size();
    spaces_ =
        droppedLeading_ + static_cast<std::uint64_t>(std::count(line_.begin(), line_.end(), ' '));
    // The head holds a character other than a space (see appendRaw).
    const std::size_t last = line_.find_last_not_of(' ');
    trailingRun_ = line_.size() - 1 - last;
    const std::size_t tailStart = last + 1 > kLineTailBytes ? last + 1 - kLineTailBytes : 0;
    tail_.assign(line_, tailStart, last + 1 - tailStart);
    reducedFirst_.clear();
    reducedLast_.clear();
    reducedLength_ = 0;
    reducedSpace_ = false;
    trimmedAt_ = 0;
    epochCarry_.clear();
    std::fill(std::begin(epochAt_), std::end(epochAt_), 0);
    // The head's leading spaces stand for droppedLeading_ more: a run reduces
    // to one space, and positions count from the first non-space, either way.
    feedWhole(line_.data(), line_.size());
}

// Adds reduced characters: the first kReducedEndBytes are kept, and of the
// rest at least the last kReducedEndBytes.
void ChartLines::keepReduced(const char* data, std::size_t n) {
    reducedLength_ += n;
    if (reducedFirst_.size() < kReducedEndBytes) {
        reducedFirst_.append(data, std::min(n, kReducedEndBytes - reducedFirst_.size()));
    }
    if (n >= kReducedEndBytes) {
        reducedLast_.assign(data + n - kReducedEndBytes, kReducedEndBytes);
        return;
    }
    reducedLast_.append(data, n);
    if (reducedLast_.size() >= 2 * kReducedEndBytes) {
        reducedLast_.erase(0, reducedLast_.size() - kReducedEndBytes);
    }
}

// Feeds a piece of the line, a run at a time: runs of spaces reduce to one
// space, and the first "1950" and "2000" of the trimmed line are found with
// the last characters of the pieces before (a text can span two pieces).
void ChartLines::feedWhole(const char* data, std::size_t n) {
    constexpr std::string_view kEpochTexts[2] = {"1950", "2000"};
    for (std::size_t i = 0; i < n;) {
        const void* space = std::memchr(data + i, ' ', n - i);
        const std::size_t runEnd =
            space == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(space) - data);
        if (runEnd > i) {
            keepReduced(data + i, runEnd - i);
            reducedSpace_ = false;
        }
        std::size_t spacesEnd = runEnd;
        while (spacesEnd < n && data[spacesEnd] == ' ') {
            ++spacesEnd;
        }
        if (spacesEnd > runEnd && !reducedSpace_) {
            keepReduced(" ", 1);
            reducedSpace_ = true;
        }
        i = spacesEnd;
    }

    // The trimmed line starts at the first character other than a space.
    std::size_t start = 0;
    if (trimmedAt_ == 0) {
        while (start < n && data[start] == ' ') {
            ++start;
        }
    }
    const std::string_view piece(data + start, n - start);
    if (piece.empty()) {
        return;
    }
    if (epochAt_[0] == 0 || epochAt_[1] == 0) {
        // epochCarry_ holds the trimmed line's last three characters before
        // this piece: with the piece's first three it holds every text that
        // starts before the piece and ends in it.
        std::string edge = epochCarry_;
        edge.append(piece.substr(0, std::min<std::size_t>(3, piece.size())));
        for (int k = 0; k < 2; ++k) {
            if (epochAt_[k] != 0) {
                continue;
            }
            const std::size_t acrossAt = edge.find(kEpochTexts[k]);
            if (acrossAt != std::string::npos) {
                epochAt_[k] = trimmedAt_ - epochCarry_.size() + 1 + acrossAt;
                continue;
            }
            const std::size_t inAt = piece.find(kEpochTexts[k]);
            if (inAt != std::string_view::npos) {
                epochAt_[k] = trimmedAt_ + 1 + inAt;
            }
        }
        std::string last = epochCarry_;
        last.append(piece.substr(piece.size() - std::min<std::size_t>(3, piece.size())));
        epochCarry_ = last.substr(last.size() - std::min<std::size_t>(3, last.size()));
    }
    trimmedAt_ += piece.size();
}

void ChartLines::feedPastHead(const char* data, std::size_t n) {
    if (n == 0) {
        return;
    }
    feedWhole(data, n);
    length_ += n;
    // Spaces and spaces after a space, counted from the first space on: a
    // piece without one (a file of zeros) costs one search.
    const void* firstSpace = std::memchr(data, ' ', n);
    if (firstSpace != nullptr) {
        const auto from = static_cast<std::size_t>(static_cast<const char*>(firstSpace) - data);
        std::uint64_t spaces = 0;
        std::uint64_t pairs = from == 0 && lastByte_ == ' ' ? 1 : 0;
        for (std::size_t i = from; i < n; ++i) {
            const bool space = data[i] == ' ';
            spaces += space ? 1 : 0;
            pairs += space && i > 0 && data[i - 1] == ' ' ? 1 : 0;
        }
        spaces_ += spaces;
        spacePairs_ += pairs;
    }
    lastByte_ = data[n - 1];

    std::size_t last = n;
    while (last > 0 && data[last - 1] == ' ') {
        --last;
    }
    if (last == 0) {
        trailingRun_ += n;
        return;
    }
    if (last >= kLineTailBytes) {
        tail_.assign(data + last - kLineTailBytes, kLineTailBytes);
    } else {
        tail_.append(
            static_cast<std::size_t>(std::min<std::uint64_t>(trailingRun_, kLineTailBytes)), ' ');
        tail_.append(data, last);
        if (tail_.size() > kLineTailBytes) {
            tail_.erase(0, tail_.size() - kLineTailBytes);
        }
    }
    trailingRun_ = n - last;
}

void ChartLines::finish(ChartLine& line) {
    line = ChartLine{};
    line.text = line_;
    if (!cut_) {
        return;
    }
    line.cut = true;
    line.tail = tail_;
    const std::uint64_t leading = droppedLeading_ + line_.find_first_not_of(' ');
    line.trimmedLength = length_ - leading - trailingRun_;
    line.innerSpaces = spaces_ - leading - trailingRun_;
    line.leadingSpaces = leading;
    line.trailingSpaces = trailingRun_;
    // The head holds a character other than a space, so the leading and the
    // trailing run are apart.
    line.innerSpacePairs =
        spacePairs_ - (leading > 0 ? leading - 1 : 0) - (trailingRun_ > 0 ? trailingRun_ - 1 : 0);
    line.reducedFirst = reducedFirst_;
    line.reducedLast = reducedLast_;
    line.reducedLength = reducedLength_;
    std::copy(std::begin(epochAt_), std::end(epochAt_), std::begin(line.epochAt));
}

std::string_view trimmedStart(const ChartLine& line) {
    if (!line.cut) {
        return trimSpaces(line.text);
    }
    std::string_view text = line.text.substr(line.text.find_first_not_of(' '));
    if (text.size() > line.trimmedLength) {
        text = text.substr(0, static_cast<std::size_t>(line.trimmedLength));
    }
    return text;
}

bool hasStarLineShape(const ChartLine& line) {
    if (line.cut) {
        return line.innerSpaces >= 3;
    }
    // Three spaces with a character other than a space before the first and
    // after the third, in one pass over the line.
    const std::string_view text = line.text;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    int spaces = 0;
    for (; i < text.size(); ++i) {
        if (text[i] != ' ') {
            if (spaces >= 3) {
                return true;
            }
        } else {
            ++spaces;
        }
    }
    return false;
}

std::string echoEquivalent(std::string_view first, std::string_view last, std::uint64_t length,
                           int startColumn, int keepRows) {
    // The first piece fills the cursor's row; every later 80 characters fill a
    // row of their own. When more rows follow than keepRows, the ones between
    // scroll away in any case: leaving whole rows out keeps every later
    // character in its column, and keepRows rows scroll the whole window.
    const std::uint64_t firstPiece = std::min<std::uint64_t>(
        length, static_cast<std::uint64_t>(81 - std::clamp(startColumn, 1, 81)));
    const std::uint64_t rest = length - firstPiece;
    const std::uint64_t rows = (rest + 79) / 80;
    const auto keep = static_cast<std::uint64_t>(std::max(keepRows, 1));
    if (rows <= keep) {
        return std::string(first.substr(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(length, first.size()))));
    }
    const std::uint64_t kept = rest - (rows - keep) * 80;
    std::string out(first.substr(0, static_cast<std::size_t>(firstPiece)));
    const std::size_t fromLast =
        static_cast<std::size_t>(std::min<std::uint64_t>(kept, last.size()));
    out.append(last.substr(last.size() - fromLast));
    return out;
}

namespace {

// 52 rows of 80: 8 pixels a character then pass every 16-bit width.
constexpr std::size_t kWide = 52 * 80;
// Rows kept at the end: twice the chart screen's 30 rows and two more.
constexpr std::size_t kEnd = 62 * 80;

}  // namespace

std::string headingEquivalent(std::string_view text) {
    return headingEquivalent(text, text, text.size());
}

std::string headingEquivalent(std::string_view first, std::string_view last, std::uint64_t length) {
    if (length <= kWide + kEnd + 80) {
        return std::string(first.substr(0, static_cast<std::size_t>(length)));
    }
    const std::uint64_t rest = length - kWide;
    const std::size_t end = kEnd + static_cast<std::size_t>(rest % 80);
    std::string out(first.substr(0, kWide));
    out.append(last.substr(last.size() - end));
    return out;
}

std::string keptHeading(const ChartLine& line, bool trim) {
    if (!line.cut) {
        return headingEquivalent(reduceSpaceRuns(trim ? trimSpaces(line.text) : line.text));
    }
    // The reduced line holds a character other than a space (the head does),
    // so trimming drops at most one space at each end.
    std::string_view first = line.reducedFirst;
    std::string_view last = line.reducedLast;
    std::uint64_t length = line.reducedLength;
    if (trim && first.front() == ' ') {
        first.remove_prefix(1);
        --length;
    }
    if (trim && last.back() == ' ') {
        last.remove_suffix(1);
        --length;
        if (first.size() > length) {
            first.remove_suffix(1);
        }
    }
    return headingEquivalent(first, last, length);
}

}  // namespace chart
