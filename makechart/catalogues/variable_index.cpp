#include "makechart/catalogues/variable_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/hip_index.h"
#include "makechart/catalogues/input_file.h"

namespace makechart {

namespace {

// The cache file: this header, the catalogue's absolute name, the places and
// the names, in this machine's byte order.
constexpr char kMagic[8] = {'L', 'Y', 'V', 'I', 'D', 'X', '0', '2'};

struct CacheHeader {
    char magic[8];
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t size;
    std::int64_t modified;
    std::uint64_t nameBytes;
    std::uint64_t places;
    std::uint64_t names;
    std::uint64_t misfits;
};
static_assert(sizeof(VariableIndex::Place) == 12 && sizeof(VariableIndex::Name) == 8 &&
              sizeof(VariableIndex::Misfit) == 8);

std::map<std::string, std::shared_ptr<const VariableIndex>>& runIndexes() {
    static std::map<std::string, std::shared_ptr<const VariableIndex>> indexes;
    return indexes;
}

std::string absoluteName(const std::filesystem::path& catalogue) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(catalogue, ec);
    return (ec ? catalogue : absolute).lexically_normal().string();
}

// The cache file of a catalogue: named by a hash of its absolute name, which
// the file repeats (two names of one hash are told apart by it).
std::filesystem::path cacheFile(const std::string& absolute) {
    const std::filesystem::path folder = userCacheDir();
    if (folder.empty()) {
        return {};
    }
    char name[40];
    std::snprintf(name, sizeof name, "variables-%08x.idx", nameHash(absolute));
    return folder / name;
}

// An index read from the cache, when it is whole, sound and made of the
// catalogue as it is now.
std::shared_ptr<const VariableIndex> readCache(const std::string& absolute,
                                               const FileIdentity& now) {
    const std::filesystem::path file = cacheFile(absolute);
    if (file.empty()) {
        return nullptr;
    }
    try {
        const InputFile in(file);
        CacheHeader h{};
        if (in.readAt(&h, sizeof h, 0) != sizeof h ||
            std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 ||
            FileIdentity{h.device, h.inode, h.size, h.modified} != now ||
            h.nameBytes != absolute.size() || h.places > h.names ||
            h.names > static_cast<std::uint64_t>(now.size) ||
            h.misfits > static_cast<std::uint64_t>(now.size) ||
            in.size() != sizeof h + h.nameBytes + h.places * sizeof(VariableIndex::Place) +
                             h.names * sizeof(VariableIndex::Name) +
                             h.misfits * sizeof(VariableIndex::Misfit)) {
            return nullptr;
        }
        std::string name(h.nameBytes, '\0');
        auto index = std::make_shared<VariableIndex>();
        index->identity = now;
        index->places.resize(h.places);
        index->names.resize(h.names);
        index->misfits.resize(h.misfits);
        std::uint64_t at = sizeof h;
        const std::size_t placeBytes = index->places.size() * sizeof(VariableIndex::Place);
        const std::size_t nameBytes = index->names.size() * sizeof(VariableIndex::Name);
        const std::size_t misfitBytes = index->misfits.size() * sizeof(VariableIndex::Misfit);
        if (in.readAt(name.data(), name.size(), at) != name.size() || name != absolute ||
            in.readAt(index->places.data(), placeBytes, at += name.size()) != placeBytes ||
            in.readAt(index->names.data(), nameBytes, at += placeBytes) != nameBytes ||
            in.readAt(index->misfits.data(), misfitBytes, at += nameBytes) != misfitBytes) {
            return nullptr;
        }
        // Sorted, and every line inside the catalogue: a damaged cache is
        // not used.
        const auto size = static_cast<std::uint64_t>(now.size);
        for (std::size_t i = 0; i < index->places.size(); ++i) {
            const VariableIndex::Place& p = index->places[i];
            if (p.offset >= size || !(p.decDeg >= -91.0F && p.decDeg <= 91.0F) ||
                (i > 0 && index->places[i - 1].decDeg > p.decDeg)) {
                return nullptr;
            }
        }
        for (std::size_t i = 0; i < index->names.size(); ++i) {
            const VariableIndex::Name& n = index->names[i];
            if (n.offset >= size || (i > 0 && index->names[i - 1].key > n.key)) {
                return nullptr;
            }
        }
        for (std::size_t i = 0; i < index->misfits.size(); ++i) {
            const VariableIndex::Misfit& m = index->misfits[i];
            if (m.offset >= size || (i > 0 && index->misfits[i - 1].offset >= m.offset)) {
                return nullptr;
            }
        }
        return index;
    } catch (const DataError&) {
        return nullptr;
    }
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the cache through a temporary file renamed into place, so a reader
// never sees half of one.
void writeCache(const std::string& absolute, const VariableIndex& index) {
    const std::filesystem::path file = cacheFile(absolute);
    if (file.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::string temp = file.parent_path().string();
    temp += "/.";
    temp += file.filename().string();
    temp += ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return;
    }
    CacheHeader h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.device = index.identity.device;
    h.inode = index.identity.inode;
    h.size = index.identity.size;
    h.modified = index.identity.modified;
    h.nameBytes = absolute.size();
    h.places = index.places.size();
    h.names = index.names.size();
    h.misfits = index.misfits.size();
    bool ok =
        writeAll(fd, &h, sizeof h) && writeAll(fd, absolute.data(), absolute.size()) &&
        writeAll(fd, index.places.data(), index.places.size() * sizeof(VariableIndex::Place)) &&
        writeAll(fd, index.names.data(), index.names.size() * sizeof(VariableIndex::Name)) &&
        writeAll(fd, index.misfits.data(), index.misfits.size() * sizeof(VariableIndex::Misfit));
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
    }
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

int VariableIndex::misfitLine(std::uint32_t offset) const {
    const auto at = std::lower_bound(misfits.begin(), misfits.end(), offset,
                                     [](const Misfit& m, std::uint32_t o) { return m.offset < o; });
    return at != misfits.end() && at->offset == offset
               ? static_cast<int>(std::min<std::uint32_t>(at->line, INT_MAX))
               : 0;
}

std::uint32_t nameHash(std::string_view key) {
    // FNV-1a: the same in every run and every build, as the cache needs.
    std::uint32_t h = 2166136261u;
    for (const char c : key) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

std::shared_ptr<const VariableIndex> indexOf(const std::filesystem::path& catalogue) {
    const std::optional<FileIdentity> now = identityOf(catalogue);
    if (!now) {
        return nullptr;
    }
    const std::string absolute = absoluteName(catalogue);
    const auto found = runIndexes().find(absolute);
    if (found != runIndexes().end()) {
        if (found->second->identity == *now) {
            return found->second;
        }
        runIndexes().erase(found);  // changed since
    }
    std::shared_ptr<const VariableIndex> cached = readCache(absolute, *now);
    if (cached) {
        runIndexes()[absolute] = cached;
    }
    return cached;
}

void keepIndex(const std::filesystem::path& catalogue, VariableIndex index) {
    std::sort(index.places.begin(), index.places.end(),
              [](const auto& a, const auto& b) { return a.decDeg < b.decDeg; });
    std::sort(index.names.begin(), index.names.end(), [](const auto& a, const auto& b) {
        return a.key != b.key ? a.key < b.key : a.offset < b.offset;
    });
    const std::string absolute = absoluteName(catalogue);
    writeCache(absolute, index);
    runIndexes()[absolute] = std::make_shared<const VariableIndex>(std::move(index));
}

void forgetRunIndexes() {
    runIndexes().clear();
}

}  // namespace makechart
