#include "makechart/catalogues/hip_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>

#include "base/output_file.h"

namespace makechart {

namespace {

constexpr std::int32_t kLastHip = 120416;
constexpr char kMagic[16] = "LYRAN HIP IDX 2";
// Lines are found a bucket of numbers at a time.
constexpr int kBucketShift = 8;
constexpr std::size_t kBuckets = (static_cast<std::size_t>(kLastHip) >> kBucketShift) + 1;
// The table is read in pieces of this size.
constexpr std::size_t kChunkBytes = 4096;

// The cache file: this header, the first line of each bucket and the end
// (kBuckets + 1 numbers), then count lines by number.
struct Header {
    char magic[16] = {};
    std::uint64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t count = 0;
};
static_assert(sizeof(Header) == 64 && sizeof(HipLineIndex::Line) == 12);
constexpr std::size_t kBucketTableBytes = (kBuckets + 1) * sizeof(std::uint32_t);
constexpr std::size_t kLinesAt = sizeof(Header) + kBucketTableBytes;

Header tagOf(const struct stat& info) {
    Header h;
    std::memcpy(h.magic, kMagic, sizeof h.magic);
    h.size = static_cast<std::uint64_t>(info.st_size);
    h.mtimeSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    h.mtimeNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    h.device = static_cast<std::uint64_t>(info.st_dev);
    h.inode = static_cast<std::uint64_t>(info.st_ino);
    return h;
}

bool sameTag(const Header& a, const Header& b) {
    return std::memcmp(a.magic, b.magic, sizeof a.magic) == 0 && a.size == b.size &&
           a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds &&
           a.device == b.device && a.inode == b.inode;
}

// Up to n bytes from offset; fewer only where the file ends or a read fails.
std::size_t readAt(int fd, void* into, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, static_cast<char*>(into) + done, n - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// The cache file's name: the table's name and a digest of its full path, so
// tables of the same name in different folders keep apart.
std::filesystem::path cacheFileOf(const std::filesystem::path& table,
                                  const std::filesystem::path& cacheDir) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(table, ec);
    if (ec) {
        full = table;
    }
    char digest[17] = {};
    std::snprintf(digest, sizeof digest, "%016zx", std::hash<std::string>{}(full.string()));
    return cacheDir / ("hip-index-" + table.filename().string() + "-" + digest + ".bin");
}

// The leading number of a line as the table scan reads it: up to seven
// digits, not followed by another digit; 0 when there is none.
std::int32_t leadingHip(const char* text, std::size_t length) {
    std::int32_t hip = 0;
    std::size_t digits = 0;
    while (digits < length && digits < 7 && text[digits] >= '0' && text[digits] <= '9') {
        hip = hip * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || (digits < length && text[digits] >= '0' && text[digits] <= '9')) {
        return 0;
    }
    return hip;
}

std::size_t bucketOf(std::int32_t hip) {
    return static_cast<std::size_t>(hip) >> kBucketShift;
}

}  // namespace

std::filesystem::path userCacheDir() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "lyran";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache" / "lyran";
    }
    return {};
}

std::unique_ptr<HipLineIndex> HipLineIndex::open(const std::filesystem::path& path,
                                                 const std::filesystem::path& cacheDir) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<HipLineIndex> index(new HipLineIndex());
    index->tableFd_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFu) {
        return nullptr;
    }
    index->tableBytes_ = static_cast<std::size_t>(info.st_size);
    Header tag = tagOf(info);

    // The cached index, when its tag is the table's and its buckets are in
    // order: its header and buckets are read now, its lines when asked for.
    const std::filesystem::path cacheFile =
        cacheDir.empty() ? std::filesystem::path() : cacheFileOf(path, cacheDir);
    if (!cacheFile.empty()) {
        const int cfd = ::open(cacheFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat cinfo {};
        if (cfd >= 0 && ::fstat(cfd, &cinfo) == 0 && S_ISREG(cinfo.st_mode) &&
            static_cast<std::size_t>(cinfo.st_size) >= kLinesAt) {
            const auto bytes = static_cast<std::size_t>(cinfo.st_size);
            std::vector<unsigned char> head(kLinesAt);
            Header cached;
            std::vector<std::uint32_t> buckets(kBuckets + 1);
            bool sound = readAt(cfd, head.data(), head.size(), 0) == head.size();
            if (sound) {
                std::memcpy(&cached, head.data(), sizeof cached);
                std::memcpy(buckets.data(), head.data() + sizeof(Header), kBucketTableBytes);
                sound = sameTag(cached, tag) && (bytes - kLinesAt) % sizeof(Line) == 0 &&
                        cached.count == (bytes - kLinesAt) / sizeof(Line) && buckets[0] == 0 &&
                        buckets[kBuckets] == cached.count &&
                        std::is_sorted(buckets.begin(), buckets.end());
            }
            if (sound) {
                index->cacheFd_ = cfd;
                index->bucketStart_ = std::move(buckets);
                index->count_ = static_cast<std::size_t>(cached.count);
                index->fromCache_ = true;
                return index;
            }
        }
        if (cfd >= 0) {
            ::close(cfd);
        }
    }

    // One scan of the table, read whole: every line with a Hipparcos number,
    // then ordered by number, keeping file order within a number (a counting
    // sort). The text stays for the lines' look-ups.
    std::string& table = index->wholeTable_;
    table.resize(index->tableBytes_);
    table.resize(readAt(fd, table.data(), table.size(), 0));
    index->tableBytes_ = table.size();
    std::vector<Line> found;
    std::int32_t number = 0;
    for (std::size_t start = 0; start < table.size();) {
        const char* from = table.data() + start;
        const void* end = std::memchr(from, '\n', table.size() - start);
        const std::size_t length =
            end == nullptr ? table.size() - start : static_cast<const char*>(end) - from;
        ++number;
        const std::int32_t hip = leadingHip(from, length);
        if (hip > 0 && hip <= kLastHip) {
            found.push_back({hip, number, static_cast<std::uint32_t>(start)});
        }
        start += length + 1;
    }
    std::vector<std::uint32_t> first(static_cast<std::size_t>(kLastHip) + 2, 0);
    for (const Line& l : found) {
        ++first[static_cast<std::size_t>(l.hip) + 1];
    }
    for (std::size_t h = 1; h < first.size(); ++h) {
        first[h] += first[h - 1];
    }
    std::vector<std::uint32_t>& buckets = index->bucketStart_;
    buckets.resize(kBuckets + 1);
    for (std::size_t b = 0; b <= kBuckets; ++b) {
        buckets[b] = first[std::min(b << kBucketShift, first.size() - 1)];
    }
    index->built_.resize(found.size());
    for (const Line& l : found) {
        index->built_[first[static_cast<std::size_t>(l.hip)]++] = l;
    }
    index->count_ = index->built_.size();

    if (!cacheFile.empty()) {
        tag.count = index->count_;
        std::vector<std::uint8_t> bytes(kLinesAt + index->count_ * sizeof(Line));
        std::memcpy(bytes.data(), &tag, sizeof tag);
        std::memcpy(bytes.data() + sizeof tag, buckets.data(), kBucketTableBytes);
        if (index->count_ > 0) {
            std::memcpy(bytes.data() + kLinesAt, index->built_.data(),
                        index->count_ * sizeof(Line));
        }
        std::error_code ec;
        std::filesystem::create_directories(cacheDir, ec);
        // A cache that cannot be written costs only the next run's scan.
        (void)lyran::writeWholeFile(cacheFile, bytes, true);
    }
    return index;
}

HipLineIndex::~HipLineIndex() {
    if (tableFd_ >= 0) {
        ::close(tableFd_);
    }
    if (cacheFd_ >= 0) {
        ::close(cacheFd_);
    }
}

std::pair<const HipLineIndex::Line*, const HipLineIndex::Line*> HipLineIndex::linesOf(
    std::int32_t hip) const {
    if (hip <= 0 || hip > kLastHip) {
        return {nullptr, nullptr};
    }
    const std::size_t b = bucketOf(hip);
    const Line* begin = nullptr;
    const Line* end = nullptr;
    if (!fromCache_) {
        begin = built_.data() + bucketStart_[b];
        end = built_.data() + bucketStart_[b + 1];
    } else {
        auto at = buckets_.find(static_cast<std::uint32_t>(b));
        if (at == buckets_.end()) {
            readBuckets(b, b);
            at = buckets_.find(static_cast<std::uint32_t>(b));
        }
        begin = at->second.data();
        end = begin + at->second.size();
    }
    const auto byHip = [](const Line& l, std::int32_t h) { return l.hip < h; };
    const Line* first = std::lower_bound(begin, end, hip, byHip);
    const Line* last = first;
    while (last != end && last->hip == hip) {
        ++last;
    }
    return {first, last};
}

void HipLineIndex::readBuckets(std::size_t firstBucket, std::size_t lastBucket) const {
    // The buckets lie one after another in the cache: one read for them all.
    const std::size_t from = bucketStart_[firstBucket];
    std::vector<Line> all(bucketStart_[lastBucket + 1] - from);
    const std::size_t got =
        readAt(cacheFd_, all.data(), all.size() * sizeof(Line),
               kLinesAt + std::uint64_t{from} * sizeof(Line)) /
        sizeof(Line);
    for (std::size_t b = firstBucket; b <= lastBucket; ++b) {
        // A bucket's lines, kept only when they were all read and each is of
        // the bucket and in order: a damaged cache finds no lines there.
        const std::size_t begin = bucketStart_[b] - from;
        const std::size_t end = bucketStart_[b + 1] - from;
        bool sound = end <= got;
        for (std::size_t i = begin; sound && i < end; ++i) {
            sound = all[i].hip > 0 && bucketOf(all[i].hip) == b &&
                    (i == begin || all[i - 1].hip <= all[i].hip);
        }
        std::vector<Line> lines;
        if (sound) {
            lines.assign(all.begin() + static_cast<std::ptrdiff_t>(begin),
                         all.begin() + static_cast<std::ptrdiff_t>(end));
        }
        buckets_.emplace(static_cast<std::uint32_t>(b), std::move(lines));
    }
}

void HipLineIndex::prepare(const std::vector<std::int32_t>& hips) const {
    if (!fromCache_) {
        return;
    }
    // The buckets not read yet, each run of neighbours in one read.
    std::vector<std::size_t> wanted;
    for (const std::int32_t hip : hips) {
        if (hip > 0 && hip <= kLastHip &&
            buckets_.find(static_cast<std::uint32_t>(bucketOf(hip))) == buckets_.end()) {
            wanted.push_back(bucketOf(hip));
        }
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    for (std::size_t i = 0; i < wanted.size();) {
        std::size_t j = i;
        while (j + 1 < wanted.size() && wanted[j + 1] == wanted[j] + 1) {
            ++j;
        }
        readBuckets(wanted[i], wanted[j]);
        i = j + 1;
    }
    // The pieces of the table where the numbers' lines start, not read yet;
    // runs of them a piece apart or less read at once.
    std::vector<std::uint32_t> pieces;
    for (const std::int32_t hip : hips) {
        const auto [first, last] = linesOf(hip);
        for (const Line* l = first; l != last; ++l) {
            if (l->offset < tableBytes_ && chunks_.find(l->offset / kChunkBytes) == chunks_.end()) {
                pieces.push_back(l->offset / kChunkBytes);
            }
        }
    }
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    std::string run;
    for (std::size_t i = 0; i < pieces.size();) {
        std::size_t j = i;
        while (j + 1 < pieces.size() && pieces[j + 1] <= pieces[j] + 2) {
            ++j;
        }
        run.resize((pieces[j] - pieces[i] + 1) * kChunkBytes);
        run.resize(readAt(tableFd_, run.data(), run.size(),
                          std::uint64_t{pieces[i]} * kChunkBytes));
        for (std::uint32_t c = pieces[i]; c <= pieces[j]; ++c) {
            const std::size_t at = std::size_t{c - pieces[i]} * kChunkBytes;
            chunks_.emplace(c, run.substr(std::min(at, run.size()), kChunkBytes));
        }
        i = j + 1;
    }
}

std::string_view HipLineIndex::tableBytes(std::uint32_t offset, std::size_t count) const {
    if (offset >= tableBytes_) {
        return {};
    }
    count = std::min(count, tableBytes_ - offset);
    if (!fromCache_) {
        return std::string_view(wholeTable_).substr(offset, count);
    }
    if (offset % kChunkBytes + count <= kChunkBytes) {
        return chunkBytes(offset, count);
    }
    auto bytes = std::make_unique<std::string>(count, '\0');
    bytes->resize(readAt(tableFd_, bytes->data(), bytes->size(), offset));
    longReads_.push_back(std::move(bytes));
    return *longReads_.back();
}

std::string_view HipLineIndex::chunkBytes(std::uint32_t offset, std::size_t count) const {
    const std::uint32_t chunk = offset / kChunkBytes;
    const std::size_t within = offset % kChunkBytes;
    auto at = chunks_.find(chunk);
    if (at == chunks_.end()) {
        std::string bytes(kChunkBytes, '\0');
        bytes.resize(
            readAt(tableFd_, bytes.data(), bytes.size(), std::uint64_t{chunk} * kChunkBytes));
        at = chunks_.emplace(chunk, std::move(bytes)).first;
    }
    return std::string_view(at->second).substr(std::min(within, at->second.size()), count);
}

std::string_view HipLineIndex::lineBytes(std::uint32_t offset, std::size_t count) const {
    // Most lines end in the piece where they start: that piece alone is read
    // then, not the longest line's bytes across the next piece's start.
    if (fromCache_ && offset < tableBytes_) {
        const std::string_view near =
            chunkBytes(offset, std::min(count, tableBytes_ - offset));
        if (near.find('\n') != std::string_view::npos) {
            return near;
        }
    }
    return tableBytes(offset, count);
}

std::string_view HipLineIndex::text(const Line& line, std::size_t limit) const {
    const std::string_view from = lineBytes(line.offset, limit + 1);
    const std::size_t end = from.find('\n');
    std::size_t length = end == std::string_view::npos ? from.size() : end;
    if (length <= limit && length > 0 && from[length - 1] == '\r') {
        --length;
    }
    return from.substr(0, length);
}

HipLineIndex::Start HipLineIndex::lineStart(const Line& line, std::size_t keep) const {
    const std::string_view from = lineBytes(line.offset, keep + 1);
    const std::size_t end = from.find('\n');
    Start start;
    start.text = from.substr(0, std::min(end, keep));
    start.ended = end != std::string_view::npos;
    // A longer line ends where the next line end is, if anywhere.
    for (std::uint64_t at = line.offset + from.size(); !start.ended && at < tableBytes_;) {
        const std::size_t n = kChunkBytes - at % kChunkBytes;
        start.ended = tableBytes(static_cast<std::uint32_t>(at), n).find('\n') !=
                      std::string_view::npos;
        at += n;
    }
    return start;
}

std::size_t HipLineIndex::size() const {
    return count_;
}

}  // namespace makechart
