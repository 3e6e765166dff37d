#include "base/shared_object.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/regular_file.h"

namespace lyran {

namespace {

// This program's own kind of ELF file.
using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

bool readAt(int fd, void* into, std::size_t count, off_t offset) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::string checkOpen(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::strerror(errno);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    Header header{};
    if (size < sizeof header || !readAt(fd, &header, sizeof header, 0)) {
        return "cut short: " + std::to_string(size) + " bytes, no whole ELF header";
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return "not an ELF file";
    }
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder ||
        header.e_type != ET_DYN) {
        return "not a shared object for this machine";
    }
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0) {
        return "no program headers";
    }
    // Where the file has to reach: its program headers and every segment the
    // loader maps from it.
    std::uint64_t needed =
        static_cast<std::uint64_t>(header.e_phoff) +
        static_cast<std::uint64_t>(header.e_phnum) * sizeof(ProgramHeader);
    if (needed > size) {
        return "cut short: " + std::to_string(size) + " of at least " + std::to_string(needed) +
               " bytes";
    }
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), segments.size() * sizeof(ProgramHeader),
                static_cast<off_t>(header.e_phoff))) {
        return "cannot be read";
    }
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) {
            continue;
        }
        const std::uint64_t end =
            static_cast<std::uint64_t>(segment.p_offset) + static_cast<std::uint64_t>(segment.p_filesz);
        if (end < segment.p_offset) {
            return "damaged program headers";
        }
        needed = std::max(needed, end);
    }
    if (needed > size) {
        return "cut short: " + std::to_string(size) + " of " + std::to_string(needed) + " bytes";
    }
    return {};
}

}  // namespace

std::string sharedObjectProblem(const std::filesystem::path& file) {
    bool notRegular = false;
    const int fd = openRegularFile(file.c_str(), &notRegular);
    if (fd < 0) {
        return notRegular ? "not a regular file" : std::strerror(errno);
    }
    std::string problem = checkOpen(fd);
    ::close(fd);
    return problem;
}

}  // namespace lyran
