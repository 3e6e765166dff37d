#include "makechart/catalogues/hipparcos_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/hip_index.h"

namespace makechart {

namespace {

constexpr std::int32_t kLastHip = 120416;
// The tables are read this many bytes at a time.
constexpr std::size_t kBlockBytes = 64 * 1024;

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& why) {
    throw DataError(path.string() + ": " + why);
}

// A field as a number; an empty field is 0.
template <typename Number>
bool readNumber(std::string_view field, Number& value) {
    value = Number{};
    if (field.empty()) {
        return true;
    }
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

// The fields of a tab-separated line; false when it has not exactly count.
template <std::size_t count>
bool splitTabs(std::string_view line, std::array<std::string_view, count>& fields) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = line.find('\t', start);
        if ((end == std::string_view::npos) != (i + 1 == count)) {
            return false;
        }
        fields[i] = line.substr(start, end == std::string_view::npos ? end : end - start);
        start = end + 1;
    }
    return true;
}

// Calls each(line, number) for every line of a table keyed by Hipparcos
// number whose leading number is one of wanted, until each returns false. The
// file is read a block at a time; of the other lines only the leading digits
// are looked at, in place, and comment lines (#) are passed over.
template <typename Each>
void scanHipLines(const std::filesystem::path& path, const std::vector<std::int32_t>& wanted,
                  Each each) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(path, "cannot be opened");
    }
    std::vector<bool> isWanted(static_cast<std::size_t>(kLastHip) + 1, false);
    for (std::int32_t hip : wanted) {
        if (hip > 0 && hip <= kLastHip) {
            isWanted[static_cast<std::size_t>(hip)] = true;
        }
    }
    constexpr std::size_t kLongestLine = 1024;
    int number = 0;
    bool going = true;
    auto finish = [&](std::string_view text, bool overlong) {
        ++number;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        std::size_t hip = 0;
        std::size_t digits = 0;
        while (digits < text.size() && digits < 7 && text[digits] >= '0' && text[digits] <= '9') {
            hip = hip * 10 + static_cast<std::size_t>(text[digits] - '0');
            ++digits;
        }
        if (digits == 0 || hip >= isWanted.size() || !isWanted[hip] ||
            (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')) {
            return;
        }
        if (overlong) {
            refuse(path, "line " + std::to_string(number) + " is longer than " +
                             std::to_string(kLongestLine) + " characters");
        }
        going = each(text, number);
    };
    std::vector<char> block(kBlockBytes);
    std::string carried;    // the start of a line that runs on into the next block
    bool overlong = false;  // that line is longer than kLongestLine
    bool carrying = false;
    while (going && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        std::size_t start = 0;
        while (going && start < got) {
            const char* end =
                static_cast<const char*>(std::memchr(block.data() + start, '\n', got - start));
            const std::size_t stop =
                end == nullptr ? got : static_cast<std::size_t>(end - block.data());
            if (end != nullptr && !carrying) {
                finish(std::string_view(block.data() + start, stop - start),
                       stop - start > kLongestLine);
            } else {
                const std::size_t room =
                    kLongestLine + 1 - std::min(kLongestLine + 1, carried.size());
                carried.append(block.data() + start, std::min(room, stop - start));
                overlong = overlong || carried.size() > kLongestLine;
                carrying = true;
                if (end != nullptr) {
                    finish(carried, overlong);
                    carried.clear();
                    overlong = false;
                    carrying = false;
                }
            }
            start = stop + 1;
        }
    }
    if (going && carrying) {
        finish(carried, overlong);
    }
    if (in.bad()) {
        refuse(path, "cannot be read");
    }
}

// As scanHipLines, through the table's index when there is one: only the
// wanted numbers' lines are read, number by number, each number's lines in
// file order. An index whose lines do not start with their numbers (a table
// changed under the same tag) is passed over for the scan.
template <typename Each>
void forHipLines(const std::filesystem::path& path, const std::vector<std::int32_t>& wanted,
                 const HipLineIndex* index, Each each) {
    constexpr std::size_t kLongestLine = 1024;
    if (index != nullptr) {
        struct Found {
            std::string_view text;
            int number = 0;
        };
        std::vector<Found> lines;
        bool sound = true;
        index->prepare(wanted);
        for (std::int32_t hip : wanted) {
            const auto [first, last] = index->linesOf(hip);
            char digits[16];
            const std::string_view h(
                digits,
                static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, hip).ptr -
                                         digits));
            for (const HipLineIndex::Line* l = first; l != last && sound; ++l) {
                const std::string_view text = index->text(*l, kLongestLine);
                sound = text.substr(0, h.size()) == h &&
                        (text.size() == h.size() || text[h.size()] < '0' ||
                         text[h.size()] > '9');
                lines.push_back({text, l->number});
            }
        }
        if (sound) {
            for (const Found& f : lines) {
                if (f.text.size() > kLongestLine) {
                    refuse(path, "line " + std::to_string(f.number) + " is longer than " +
                                     std::to_string(kLongestLine) + " characters");
                }
                if (!each(f.text, f.number)) {
                    break;
                }
            }
            return;
        }
    }
    scanHipLines(path, wanted, each);
}

std::vector<std::int32_t> sortedUnique(std::vector<std::int32_t> hips) {
    std::sort(hips.begin(), hips.end());
    hips.erase(std::unique(hips.begin(), hips.end()), hips.end());
    return hips;
}

}  // namespace

std::vector<CrossIds> lookUpCrossIds(const std::filesystem::path& path,
                                     const std::vector<std::int32_t>& hips,
                                     const std::filesystem::path& cacheDir) {
    return lookUpCrossIds(path, hips,
                          cacheDir.empty() ? nullptr : HipLineIndex::open(path, cacheDir).get());
}

std::vector<ProperMotion> lookUpHipMotions(const std::filesystem::path& path,
                                           const std::vector<std::int32_t>& hips,
                                           const std::filesystem::path& cacheDir) {
    return lookUpHipMotions(path, hips,
                            cacheDir.empty() ? nullptr : HipLineIndex::open(path, cacheDir).get());
}

std::vector<CrossIds> lookUpCrossIds(const std::filesystem::path& path,
                                     const std::vector<std::int32_t>& hips,
                                     const HipLineIndex* index) {
    const std::vector<std::int32_t> wanted = sortedUnique(hips);
    std::vector<CrossIds> ids;
    if (wanted.empty()) {
        return ids;
    }
    forHipLines(path, wanted, index, [&](std::string_view line, int number) {
        std::array<std::string_view, 5> columns;
        CrossIds c;
        if (!splitTabs(line, columns) || !readNumber(columns[0], c.hip) ||
            !readNumber(columns[2], c.sao) || !readNumber(columns[3], c.hd) ||
            !readNumber(columns[4], c.hr)) {
            refuse(path, "line " + std::to_string(number) +
                             " is not a HIP number, component, SAO, HD and HR");
        }
        if (c.hip <= 0 || c.hip > kLastHip) {
            refuse(path, "line " + std::to_string(number) + ": no Hipparcos number");
        }
        c.component = std::string(columns[1].substr(0, 8));
        ids.push_back(std::move(c));
        // A busy field of a crafted file cannot grow the list past all components.
        return ids.size() < 64 * wanted.size();
    });
    std::stable_sort(ids.begin(), ids.end(),
                     [](const CrossIds& a, const CrossIds& b) { return a.hip < b.hip; });
    return ids;
}

std::vector<ProperMotion> lookUpHipMotions(const std::filesystem::path& path,
                                           const std::vector<std::int32_t>& hips,
                                           const HipLineIndex* index) {
    const std::vector<std::int32_t> wanted = sortedUnique(hips);
    std::vector<ProperMotion> motions;
    if (wanted.empty()) {
        return motions;
    }
    std::vector<bool> found(wanted.size(), false);
    std::size_t left = wanted.size();
    forHipLines(path, wanted, index, [&](std::string_view line, int number) {
        std::array<std::string_view, 3> fields;
        ProperMotion m;
        if (!splitTabs(line, fields) || fields[1].empty() || fields[2].empty() ||
            !readNumber(fields[0], m.hip) || !readNumber(fields[1], m.raMas) ||
            !readNumber(fields[2], m.decMas) || m.hip <= 0 || m.hip > kLastHip ||
            !std::isfinite(m.raMas) || !std::isfinite(m.decMas)) {
            refuse(path,
                   "line " + std::to_string(number) + " is not a Hipparcos number and two motions");
        }
        // The first line of a number counts, as a sorted search would find it.
        const auto at = static_cast<std::size_t>(
            std::lower_bound(wanted.begin(), wanted.end(), m.hip) - wanted.begin());
        if (!found[at]) {
            found[at] = true;
            motions.push_back(m);
            --left;
        }
        return left > 0;
    });
    std::sort(motions.begin(), motions.end(),
              [](const ProperMotion& a, const ProperMotion& b) { return a.hip < b.hip; });
    return motions;
}

std::vector<std::string> readComponentLetters(const std::filesystem::path& path) {
    std::vector<std::string> letters;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return letters;
    }
    struct stat info {};
    std::string line;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char block[4096];
        ssize_t got = 0;
        while (letters.size() < 256 &&
               ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR))) {
            for (ssize_t i = 0; i < got && letters.size() < 256; ++i) {
                if (block[i] == '\n') {
                    letters.push_back(line);
                    line.clear();
                } else if (line.size() < 8) {
                    line += block[i];
                }
            }
        }
    }
    ::close(fd);
    if (!line.empty() && letters.size() < 256) {
        letters.push_back(line);
    }
    return letters;
}

std::string bestIdentifier(std::int32_t hip, const CrossIds* ids) {
    if (ids != nullptr && ids->hd > 0) {
        return "HD " + std::to_string(ids->hd);
    }
    if (ids != nullptr && ids->sao > 0) {
        return "SAO " + std::to_string(ids->sao);
    }
    return hip > 0 ? "HIP " + std::to_string(hip) : std::string();
}

}  // namespace makechart
