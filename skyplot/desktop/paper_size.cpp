#include "skyplot/desktop/paper_size.h"

#include <paper.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/regular_file.h"

namespace skyplot {

namespace {

constexpr const char* kDefaultPaperFile = "/etc/papersize";
constexpr std::size_t kMaxPaperFileBytes = 64 * 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The start of a regular file, at most kMaxPaperFileBytes; empty for anything
// else. Opened without waiting, so a pipe or a terminal never blocks.
std::string regularFileStart(const char* path) {
    const int fd = lyran::openRegularFile(path);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    while (text.size() < kMaxPaperFileBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text.substr(0, kMaxPaperFileBytes);
}

// libpaper's reading of the file: "#" starts a comment to the line's end; the
// first word outside one is the name.
std::string firstWord(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '#') {
            const std::size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (isBlank(text[i])) {
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && !isBlank(text[end])) {
                ++end;
            }
            return text.substr(i, end - i);
        }
    }
    return {};
}

}  // namespace

std::string systemPaperName() {
    if (const char* named = std::getenv("PAPERSIZE"); named != nullptr) {
        return named;
    }
    const char* file = std::getenv("PAPERCONF");
    return firstWord(regularFileStart(file != nullptr ? file : kDefaultPaperFile));
}

PaperSize systemPaperSize() {
    constexpr double kMmPerPoint = 25.4 / 72.0;
    PaperSize result = a4Paper();
    const std::string name = systemPaperName();
    if (name.empty()) {
        return result;
    }
    if (const std::optional<PaperSize> known = paperNamed(name)) {
        return *known;
    }
    // libpaper only for its table of sizes; the name was read above, so it
    // reads no file here.
    if (paperinit() != 0) {
        return result;
    }
    if (const struct paper* info = paperinfo(name.c_str()); info != nullptr) {
        // Another size libpaper knows (legal, a5...): taken when the page has
        // room for a readable chart, portrait or not.
        const double width = paperpswidth(info) * kMmPerPoint;
        const double height = paperpsheight(info) * kMmPerPoint;
        if (width >= 120.0 && height >= 160.0 && width <= 600.0 && height <= 900.0) {
            result = {name, width, height};
        }
    }
    paperdone();
    return result;
}

}  // namespace skyplot
