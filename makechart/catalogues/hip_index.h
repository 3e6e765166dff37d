// An index of a table keyed by Hipparcos number (cross-id.dat, hip_pm.dat,
// gcvs_hip_part.dat): where each number's lines are, so a chart reads only the
// lines of its own stars. The package's tables are not in number order, so no
// search of the table itself can find a line; the index is made by one scan of
// the table and kept in the user's cache folder, tagged with the table's size,
// modification time, device and inode, and made again when the tag no longer
// matches.
//
// A cached index is read as it is asked: its lines a bucket of 256 numbers at
// a time, the table's text a few kilobytes at a time, each piece once. A
// field's stars have neighbouring numbers (the numbers follow right
// ascension), so a chart reads a few small pieces of each file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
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

    // The lines whose leading number is hip, in file order (valid while the
    // index lives).
    std::pair<const Line*, const Line*> linesOf(std::int32_t hip) const;
    // The text of a line (without its line end), at most limit + 1 bytes.
    std::string_view text(const Line& line, std::size_t limit) const;
    // The first bytes of a line up to its end, at most keep of them, and
    // whether a line end follows somewhere in the table.
    struct Start {
        std::string_view text;
        bool ended = false;
    };
    Start lineStart(const Line& line, std::size_t keep) const;
    // Reads ahead what linesOf and text of these numbers' lines need (their
    // buckets and the table's pieces where the lines start), each run of
    // neighbouring pieces in one read. Nothing for an index made by a scan.
    void prepare(const std::vector<std::int32_t>& hips) const;
    // Lines of the table (for tests and measuring).
    std::size_t size() const;
    // Whether the index came from the cache file rather than a scan.
    bool fromCache() const { return fromCache_; }

  private:
    HipLineIndex() = default;
    // count bytes of the table from offset (fewer where it ends), read once
    // and kept while the index lives.
    std::string_view tableBytes(std::uint32_t offset, std::size_t count) const;
    // Reads the cache's buckets firstBucket to lastBucket in one read.
    void readBuckets(std::size_t firstBucket, std::size_t lastBucket) const;
    // The bytes from offset to the end of its 4 KB piece, at most count.
    std::string_view chunkBytes(std::uint32_t offset, std::size_t count) const;
    // A line's bytes from offset: up to count, or fewer when a line end is
    // among them (all its text is then there).
    std::string_view lineBytes(std::uint32_t offset, std::size_t count) const;

    int tableFd_ = -1;
    std::size_t tableBytes_ = 0;
    std::string wholeTable_;  // the table, when the index was made by a scan
    int cacheFd_ = -1;        // the cache file, when read from it
    // The first line of each bucket of 256 numbers, and the end.
    std::vector<std::uint32_t> bucketStart_;
    std::size_t count_ = 0;
    std::vector<Line> built_;  // every line, when made by a scan
    // The buckets of lines read from the cache so far.
    mutable std::map<std::uint32_t, std::vector<Line>> buckets_;
    // The pieces of the table read so far: 4 KB ones by their number, and
    // the reads that cross their ends.
    mutable std::map<std::uint32_t, std::string> chunks_;
    mutable std::vector<std::unique_ptr<std::string>> longReads_;
    bool fromCache_ = false;
};

}  // namespace makechart
