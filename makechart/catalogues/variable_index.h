// What a whole pass over a variable star catalogue leaves behind: where the
// line of each entry starts, by position and by name, so that later charts
// read only the lines they need. An index is kept for the rest of the run and
// in the user's cache folder ($XDG_CACHE_HOME/lyran, default ~/.cache/lyran),
// and used only while the catalogue is the file it was made of (same file,
// size and modification time); a changed catalogue is read whole again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace makechart {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970

    bool operator==(const FileIdentity&) const = default;
};

// The identity of a regular file; nothing for any other or a missing one.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

struct VariableIndex {
    FileIdentity identity;
    // The variables (not constant stars, not duplicates) with a position, by
    // declination; 12 bytes an entry.
    struct Place {
        float decDeg;
        float raDeg;
        std::uint32_t offset;
    };
    std::vector<Place> places;
    // Every entry under a hash of its name's key (nameHash), by hash; 8 bytes
    // an entry.
    struct Name {
        std::uint32_t key;
        std::uint32_t offset;
    };
    std::vector<Name> names;
    // The lines that do not fit the layout, by offset, with their numbers.
    struct Misfit {
        std::uint32_t offset;
        std::uint32_t line;
    };
    std::vector<Misfit> misfits;

    // The number of the misfit line at offset; 0 for any other line.
    int misfitLine(std::uint32_t offset) const;
};

// Offsets are kept in 32 bits: a larger catalogue is read through each time.
constexpr std::uint64_t kLargestIndexedFile = 0xffffffffULL;

// The hash of a name's key (as nameKey and catalogueNameKey give it), the same
// in every run.
std::uint32_t nameHash(std::string_view key);

// The catalogue's index when one is known for the file as it is now: made
// earlier in this run or found in the cache folder.
std::shared_ptr<const VariableIndex> indexOf(const std::filesystem::path& catalogue);

// Keeps an index made by a whole pass (its identity that of the catalogue as
// read) for the run and in the cache folder; sorts it first. A cache that
// cannot be written is passed over.
void keepIndex(const std::filesystem::path& catalogue, VariableIndex index);

// Forgets the indexes of this run (for tests: the next look-up goes to the
// cache folder).
void forgetRunIndexes();

}  // namespace makechart
