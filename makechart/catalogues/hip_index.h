// An index of a table keyed by Hipparcos number (cross-id.dat, hip_pm.dat):
// where each number's lines are, so a chart reads only the lines of its own
// stars. The package's tables are not in number order, so no search of the
// table itself can find a line; the index is made by one scan of the table and
// kept in the user's cache folder, tagged with the table's size, modification
// time, device and inode, and made again when the tag no longer matches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace makechart {

// $XDG_CACHE_HOME/lyran, else $HOME/.cache/lyran; empty without either.
std::filesystem::path userCacheDir();

class HipLineIndex {
  public:
    struct Line {
        std::int32_t hip = 0;
        std::int32_t number = 0;  // 1-based line number in the table
        std::uint32_t offset = 0;  // the line's first byte
    };

    // The index of the table at path: read from cacheDir when it is there and
    // its tag matches, else made by scanning the table and then stored there
    // (a cache that cannot be written is passed over). Null when the table
    // cannot be opened or is too large for the index, so the caller scans it.
    static std::unique_ptr<HipLineIndex> open(const std::filesystem::path& path,
                                              const std::filesystem::path& cacheDir);
    ~HipLineIndex();
    HipLineIndex(const HipLineIndex&) = delete;
    HipLineIndex& operator=(const HipLineIndex&) = delete;

    // The lines whose leading number is hip, in file order.
    std::pair<const Line*, const Line*> linesOf(std::int32_t hip) const;
    // The text of a line (without its line end) from the mapped table, at
    // most limit + 1 bytes.
    std::string_view text(const Line& line, std::size_t limit) const;
    // Up to count bytes of the table from a line's first, as they stand.
    std::string_view bytes(const Line& line, std::size_t count) const;
    // Lines of the table (for tests and measuring).
    std::size_t size() const;
    // Whether the index came from the cache file rather than a scan.
    bool fromCache() const { return fromCache_; }

  private:
    HipLineIndex() = default;

    const char* table_ = nullptr;  // the mapped table
    std::size_t tableBytes_ = 0;
    const void* cacheMap_ = nullptr;  // the mapped cache file, when read from it
    std::size_t cacheBytes_ = 0;
    const Line* lines_ = nullptr;
    std::size_t count_ = 0;
    std::vector<Line> built_;  // the lines, when made by a scan
    bool fromCache_ = false;
};

}  // namespace makechart
