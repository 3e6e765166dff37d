#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "base/printable_text.h"
#include "display/display.h"
#include "display/window_module.h"
#include "skyplot/desktop/batch_export.h"
#include "skyplot/desktop/chart_folder.h"
#include "skyplot/desktop/cli.h"
#include "skyplot/desktop/config.h"
#include "skyplot/desktop/paper_size.h"
#include "skyplot/desktop/print_command.h"
#include "skyplot/output/cups_channel.h"
#include "skyplot/screens/startup.h"

namespace {

// The folder of the running executable, where the build puts lyralph.bin.
std::filesystem::path programDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

int runWindow(const skyplot::CommandLine& line) {
    const std::filesystem::path home = skyplot::homeFolder();
    const skyplot::Config config =
        skyplot::readConfigFile(skyplot::configFilePath(home), home, std::cerr);

    // The folder to work in is entered before the window opens, so a bad folder
    // is reported on the terminal alone. The font of the installation is found
    // from the executable's own folder.
    std::vector<std::filesystem::path> fontDirs = skyplot::installedFontDirs(programDir());
    if (line.userFolder) {
        const std::filesystem::path folder = skyplot::userChartFolder(config, home);
        const std::string error = skyplot::prepareUserChartFolder(
            folder, skyplot::installedSampleDirs(programDir()), std::cerr);
        if (!error.empty()) {
            std::cerr << "skyplot: " << lyran::printableText(error) << "\n";
            return 1;
        }
        const std::string entered = skyplot::enterFolder(folder);
        if (!entered.empty()) {
            std::cerr << "skyplot: " << lyran::printableText(entered) << "\n";
            return 1;
        }
    } else if (!line.folder.empty()) {
        const std::string entered = skyplot::enterFolder(line.folder);
        if (!entered.empty()) {
            std::cerr << "skyplot: " << lyran::printableText(entered) << "\n";
            return 2;
        }
    }

    auto backend = display::openWindowBackend("skyplot");
    display::Display screen(*backend);
    skyplot::SkyplotState state(screen);
    state.fontSearchDirs = std::move(fontDirs);
    state.errorLog = &std::cerr;
    const std::string queue = skyplot::chosenPrinterQueue(config);
    state.openPrinter = skyplot::printerOpenerFor(queue, [&screen] { screen.sleepMs(0); });
    // A queue that may take PDF pages, or a printer configured for them, is
    // asked at each print; otherwise printChart's ESC/P stream goes as ever.
    const skyplot::PrinterFormat format = config.printerFormat;
    if ((!queue.empty() && format != skyplot::PrinterFormat::Escp) ||
        format == skyplot::PrinterFormat::Pdf) {
        skyplot::PagePrintSettings settings =
            skyplot::printSettingsFor(config, skyplot::systemPaperSize());
        settings.idle = [&screen] { screen.sleepMs(0); };
        state.printPage = skyplot::pagePrinterFor(std::move(settings));
    }
    return skyplot::runSkyplot(state);
}

}  // namespace

int main(int argc, char** argv) {
    const skyplot::ParsedCommandLine parsed = skyplot::parseCommandLine(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr << "skyplot: " << lyran::printableText(parsed.error) << "\n";
        return 2;
    }
    const skyplot::CommandLine& line = parsed.line;
    try {
        switch (line.action) {
            case skyplot::CommandLine::Action::Help:
                std::cout << skyplot::helpText();
                return 0;
            case skyplot::CommandLine::Action::Version:
                std::cout << "skyplot " << LYRAN_VERSION << "\n";
                return 0;
            case skyplot::CommandLine::Action::Export:
                return skyplot::runBatchExport(line.exportOptions,
                                               skyplot::installedFontDirs(programDir()), std::cerr);
            case skyplot::CommandLine::Action::Print: {
                const std::filesystem::path home = skyplot::homeFolder();
                const skyplot::Config config =
                    skyplot::readConfigFile(skyplot::configFilePath(home), home, std::cerr);
                const skyplot::ExportOptions& options = line.exportOptions;
                return skyplot::runCommandLinePrint(
                    options,
                    skyplot::printSettingsFor(
                        config, options.paper ? *options.paper : skyplot::systemPaperSize()),
                    skyplot::installedFontDirs(programDir()), std::cerr);
            }
            case skyplot::CommandLine::Action::Run:
                return runWindow(line);
        }
    } catch (const display::QuitRequested&) {
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "skyplot: " << lyran::printableText(e.what()) << "\n";
        return 1;
    }
    return 0;
}
