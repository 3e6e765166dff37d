#include "skyplot/screens/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <system_error>

#include "base/regular_file.h"
#include "chart/chart_listing.h"
#include "skyplot/screens/glyph_font.h"
#include "skyplot/screens/output_dialog.h"
#include "skyplot/screens/picker.h"

namespace skyplot {

namespace {

constexpr const char* kFontName = "lyralph.bin";

// Something (file, folder or link) named like the font stands at path.
bool entryExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// The font check: the file must open and hold exactly 3463 bytes. Failures of
// the open or the size query leave the size at 0, which the check refuses.
// Only a regular file is opened: opening a pipe would wait for a writer for ever.
bool fontFileIsGood(SkyplotState& s, const std::optional<std::filesystem::path>& file) {
    s.errorFlag = 0;
    std::uintmax_t size = 0;
    if (file) {
        const int fd = lyran::openRegularFile(file->c_str());
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            s.errorFlag = -1;
        } else {
            size = static_cast<std::uintmax_t>(info.st_size);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return size == kFontFileBytes;
}

int fontNotReadable(SkyplotState& s) {
    const char* message = "lyralph.bin not readable";
    s.screen.printText(message, true);
    // The window closes at once, so a user who started the program from a
    // terminal also sees the reason there.
    std::cerr << message << "\n";
    s.screen.present(true);
    return 1;
}

}  // namespace

std::vector<std::filesystem::path> installedFontDirs(const std::filesystem::path& programDir) {
    if (programDir.empty()) {
        return {std::filesystem::path(LYRAN_DATA_DIR)};
    }
    return {programDir, programDir / LYRAN_DATA_FROM_BIN, std::filesystem::path(LYRAN_DATA_DIR)};
}

std::optional<std::filesystem::path> findFontFile(const SkyplotState& s) {
    if (entryExists(kFontName)) {
        return std::filesystem::path(kFontName);
    }
    for (const std::filesystem::path& dir : s.fontSearchDirs) {
        if (!dir.empty() && entryExists(dir / kFontName)) {
            return dir / kFontName;
        }
    }
    return std::nullopt;
}

int runSkyplot(SkyplotState& s) {
    const std::optional<std::filesystem::path> font = findFontFile(s);
    if (!fontFileIsGood(s, font) || !loadGlyphFont(s, *font)) {
        return fontNotReadable(s);
    }
    s.cursorSprite.fill(0);

    s.chartFiles = chart::listChartFiles(".");
    if (s.chartFiles.empty()) {
        s.screen.printText("no *.CHT files... hit a key", true);
        s.screen.waitKey();
        return 0;
    }

    makeOutputTables(s);
    s.selectedChart = 1;
    s.displayMode = 2;
    s.dotFill = true;
    s.flipSign = 1;
    runPicker(s);
    return 0;
}

}  // namespace skyplot
