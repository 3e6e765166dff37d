#include "skyplot/desktop/chart_folder.h"

#include <cstring>
#include <system_error>

#include "base/printable_text.h"
#include "chart/chart_listing.h"

namespace skyplot {

std::filesystem::path userChartFolder(const Config& config, const std::filesystem::path& home) {
    if (!config.chartFolder.empty()) {
        return config.chartFolder;
    }
    return home.empty() ? std::filesystem::path() : home / "Charts";
}

std::vector<std::filesystem::path> installedSampleDirs(const std::filesystem::path& programDir) {
    const std::filesystem::path configured = std::filesystem::path(LYRAN_DATA_DIR) / "charts";
    if (programDir.empty()) {
        return {configured};
    }
    return {programDir / "charts", programDir / LYRAN_DATA_FROM_BIN / "charts", configured};
}

std::string prepareUserChartFolder(const std::filesystem::path& folder,
                                   const std::vector<std::filesystem::path>& sampleDirs,
                                   std::ostream& problems) {
    if (folder.empty()) {
        return "no chart folder: HOME is not set";
    }
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(folder, ec);
    if (status.type() != std::filesystem::file_type::not_found) {
        return {};  // there already (or a link): used as it is
    }
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return folder.string() + ": cannot be made: " + ec.message();
    }
    for (const std::filesystem::path& dir : sampleDirs) {
        const std::vector<std::string> samples = chart::listChartFiles(dir);
        if (samples.empty()) {
            continue;
        }
        for (const std::string& name : samples) {
            std::error_code copyError;
            std::filesystem::copy_file(dir / name, folder / name,
                                       std::filesystem::copy_options::skip_existing, copyError);
            if (copyError) {
                problems << "skyplot: sample chart " << lyran::printableText(name) << " not copied into "
                         << lyran::printableText(folder.string()) << ": " << copyError.message()
                         << "\n";
            }
        }
        break;
    }
    return {};
}

std::string enterFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
    if (ec) {
        return folder.string() + ": " + ec.message();
    }
    return {};
}

}  // namespace skyplot
