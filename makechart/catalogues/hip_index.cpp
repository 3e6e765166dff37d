#include "makechart/catalogues/hip_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>

#include "base/output_file.h"

namespace makechart {

namespace {

constexpr std::int32_t kLastHip = 120416;
constexpr char kMagic[16] = "LYRAN HIP IDX 1";

// The cache file: this header, then count lines.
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

// A read-only map of a whole file; null for an empty one.
const void* mapFile(int fd, std::size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    void* at = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    return at == MAP_FAILED ? nullptr : at;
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFu) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<HipLineIndex> index(new HipLineIndex());
    index->tableBytes_ = static_cast<std::size_t>(info.st_size);
    index->table_ = static_cast<const char*>(mapFile(fd, index->tableBytes_));
    ::close(fd);
    if (index->tableBytes_ > 0 && index->table_ == nullptr) {
        return nullptr;
    }
    Header tag = tagOf(info);

    // The cached index, when its tag is the table's.
    const std::filesystem::path cacheFile =
        cacheDir.empty() ? std::filesystem::path() : cacheFileOf(path, cacheDir);
    if (!cacheFile.empty()) {
        const int cfd = ::open(cacheFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat cinfo {};
        if (cfd >= 0 && ::fstat(cfd, &cinfo) == 0 && S_ISREG(cinfo.st_mode) &&
            static_cast<std::size_t>(cinfo.st_size) >= sizeof(Header)) {
            const auto bytes = static_cast<std::size_t>(cinfo.st_size);
            const void* map = mapFile(cfd, bytes);
            Header cached;
            if (map != nullptr) {
                std::memcpy(&cached, map, sizeof cached);
            }
            if (map != nullptr && sameTag(cached, tag) &&
                cached.count == (bytes - sizeof(Header)) / sizeof(Line) &&
                (bytes - sizeof(Header)) % sizeof(Line) == 0) {
                index->cacheMap_ = map;
                index->cacheBytes_ = bytes;
                index->lines_ = reinterpret_cast<const Line*>(static_cast<const char*>(map) +
                                                               sizeof(Header));
                index->count_ = static_cast<std::size_t>(cached.count);
                index->fromCache_ = true;
                ::close(cfd);
                return index;
            }
            if (map != nullptr) {
                ::munmap(const_cast<void*>(map), bytes);
            }
        }
        if (cfd >= 0) {
            ::close(cfd);
        }
    }

    // One scan of the table: every line with a Hipparcos number, then ordered
    // by number, keeping file order within a number (a counting sort).
    std::vector<Line> found;
    std::int32_t number = 0;
    for (std::size_t start = 0; start < index->tableBytes_;) {
        const char* from = index->table_ + start;
        const void* end = std::memchr(from, '\n', index->tableBytes_ - start);
        const std::size_t length = end == nullptr ? index->tableBytes_ - start
                                                  : static_cast<const char*>(end) - from;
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
    index->built_.resize(found.size());
    for (const Line& l : found) {
        index->built_[first[static_cast<std::size_t>(l.hip)]++] = l;
    }
    index->lines_ = index->built_.data();
    index->count_ = index->built_.size();

    if (!cacheFile.empty()) {
        tag.count = index->count_;
        std::vector<std::uint8_t> bytes(sizeof(Header) + index->count_ * sizeof(Line));
        std::memcpy(bytes.data(), &tag, sizeof tag);
        if (index->count_ > 0) {
            std::memcpy(bytes.data() + sizeof tag, index->lines_, index->count_ * sizeof(Line));
        }
        std::error_code ec;
        std::filesystem::create_directories(cacheDir, ec);
        // A cache that cannot be written costs only the next run's scan.
        (void)lyran::writeWholeFile(cacheFile, bytes, true);
    }
    return index;
}

HipLineIndex::~HipLineIndex() {
    if (table_ != nullptr) {
        ::munmap(const_cast<char*>(table_), tableBytes_);
    }
    if (cacheMap_ != nullptr) {
        ::munmap(const_cast<void*>(cacheMap_), cacheBytes_);
    }
}

std::pair<const HipLineIndex::Line*, const HipLineIndex::Line*> HipLineIndex::linesOf(
    std::int32_t hip) const {
    const Line* begin = lines_;
    const Line* end = lines_ + count_;
    const auto byHip = [](const Line& l, std::int32_t h) { return l.hip < h; };
    const Line* first = std::lower_bound(begin, end, hip, byHip);
    const Line* last = first;
    while (last != end && last->hip == hip) {
        ++last;
    }
    return {first, last};
}

std::string_view HipLineIndex::text(const Line& line, std::size_t limit) const {
    if (line.offset >= tableBytes_) {
        return {};
    }
    const char* from = table_ + line.offset;
    const std::size_t left = tableBytes_ - line.offset;
    const std::size_t look = std::min(left, limit + 1);
    const void* end = std::memchr(from, '\n', look);
    std::size_t length = end == nullptr ? look : static_cast<const char*>(end) - from;
    if (length <= limit && length > 0 && from[length - 1] == '\r') {
        --length;
    }
    return {from, length};
}

std::string_view HipLineIndex::bytes(const Line& line, std::size_t count) const {
    if (line.offset >= tableBytes_) {
        return {};
    }
    return {table_ + line.offset, std::min(count, tableBytes_ - line.offset)};
}

std::size_t HipLineIndex::size() const {
    return count_;
}

}  // namespace makechart
