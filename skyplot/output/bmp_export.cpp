#include "skyplot/output/bmp_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/temp_file.h"
#include "chart/file_replace.h"

namespace skyplot {

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 480;
constexpr std::uint32_t kPixelDataOffset = 118;  // 14 file header + 40 info header + 64 palette

// Palette of the file (red, green, blue). Entry 7 is the darker grey and entry
// 8 the lighter one; the colour map leaves screen colours 7 and 8 on them.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {128, 128, 128},
    {192, 192, 192},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Reads one pixel for the file and marks it on the screen when it is black.
std::uint8_t takePixel(SkyplotState& s, int x, int y) {
    const int colour = s.screen.getPixel(x, y);
    if (colour == 0) {
        s.screen.setPixel(x, y, 8);
    }
    if (colour < 0 || colour > 15) {
        return 0;
    }
    return s.bmpColourMap[static_cast<std::size_t>(colour)];
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

void makeBmpColourMap(SkyplotState& s) {
    // The file's palette has red and blue in the opposite bits to the screen's
    // colour index: exchange bits 0 and 2.
    for (int c = 0; c < 16; ++c) {
        const int swapped = (c & 0b1010) | ((c & 1) << 2) | ((c & 4) >> 2);
        s.bmpColourMap[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(swapped);
    }
}

const std::array<std::array<std::uint8_t, 3>, 16>& bmpPalette() {
    return kPalette;
}

std::vector<std::uint8_t> capturePaletteIndices(SkyplotState& s, int& width) {
    width = std::clamp<int>(s.plotRight, 0, 640);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * kRows);
    // Bottom row first, as the file is written and the grey area grows.
    std::uint8_t* page =
        s.screen.width() == 640 && s.screen.height() == kRows ? s.screen.wholeDrawnPage() : nullptr;
    for (int y = kRows - 1; y >= 0; --y) {
        std::uint8_t* out = indices.data() + static_cast<std::ptrdiff_t>(y) * width;
        if (page == nullptr) {
            for (int x = 0; x < width; ++x) {
                out[x] = takePixel(s, x, y);
            }
            continue;
        }
        // The page itself: the pixels takePixel would read and mark.
        std::uint8_t* row = page + static_cast<std::ptrdiff_t>(y) * 640;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t colour = row[x];
            out[x] = colour < 16 ? s.bmpColourMap[colour] : 0;
            row[x] = colour == 0 ? 8 : colour;
        }
    }
    return indices;
}

std::vector<std::uint8_t> captureBmp(SkyplotState& s) {
    int width = 0;
    const std::vector<std::uint8_t> indices = capturePaletteIndices(s, width);
    const int width8 = (width + 7) / 8 * 8;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(kRows * width8 / 2);

    std::vector<std::uint8_t> out;
    out.reserve(kPixelDataOffset + dataSize);
    out.push_back('B');
    out.push_back('M');
    put32(out, kPixelDataOffset + dataSize);  // file size
    put32(out, 0);                            // reserved
    put32(out, kPixelDataOffset);
    put32(out, 40);  // information header size
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, kRows);  // positive height: bottom row first
    put16(out, 1);      // colour planes
    put16(out, 4);      // bits per pixel
    put32(out, 0);      // no compression
    put32(out, dataSize);
    put32(out, 0);   // horizontal resolution
    put32(out, 0);   // vertical resolution
    put32(out, 16);  // colours used
    put32(out, 16);  // important colours
    for (const auto& rgb : kPalette) {
        out.push_back(rgb[2]);
        out.push_back(rgb[1]);
        out.push_back(rgb[0]);
        out.push_back(0);
    }

    out.resize(kPixelDataOffset + dataSize, 0);
    std::uint8_t* pixel = out.data() + kPixelDataOffset;
    for (int y = kRows - 1; y >= 0; --y) {
        const std::uint8_t* row = indices.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; x += 2) {
            const std::uint8_t right = x + 1 < width ? row[x + 1] : 0;
            pixel[x / 2] = static_cast<std::uint8_t>(row[x] << 4 | right);
        }
        pixel += width8 / 2;
    }
    return out;
}

bool exportBmp(SkyplotState& s, const std::string& fileName) {
    const std::vector<std::uint8_t> image = captureBmp(s);

    // A name that is a symbolic link stays one: the file it points to is
    // replaced. Only a regular file is ever replaced; a folder, device or pipe
    // under the name is left alone.
    std::error_code ec;
    const fs::path target = chart::finalLinkTarget(fileName, ec);
    if (ec) {
        return false;
    }
    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return false;
    }

    // The picture goes under a temporary name beside the file and is renamed
    // over it once it is whole, so a failure (a full disk) leaves a file that
    // was there as it was, and no half picture anywhere.
    // The temporary file is locked up to its rename and marked as ours, so a
    // later run removes it when a kill leaves it behind.
    const lyran::OwnTempFile made = lyran::createOutputTemp(target);
    if (made.fd < 0) {
        return false;
    }
    const fs::path& temp = made.path;
    const int fd = made.fd;
    if (exists) {
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        lyran::giveNewFileMode(fd);
    }
    bool ok = writeAll(fd, image) && ::fsync(fd) == 0;
    const int pin = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ok = ::close(fd) == 0 && ok && pin >= 0;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    } else {
        lyran::unmarkOwnTemp(pin);
    }
    if (pin >= 0) {
        ::close(pin);
    }
    if (!ok) {
        return false;
    }
    chart::syncFolderOf(target);
    return true;
}

}  // namespace skyplot
