#include "skyplot/screens/output_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ostream>
#include <string_view>

#include "base/printable_text.h"
#include "skyplot/output/bmp_export.h"
#include "skyplot/output/printer.h"

namespace skyplot {

namespace {

char upperCase(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Whether the name opens for reading as a file; a failure of any kind counts as
// the file not being there, and so does anything that is no regular file (a
// folder, a device, a pipe): there is no file to overwrite then, and the
// export reports that it cannot write the picture. Non-blocking, so a pipe
// under that name cannot hang the program.
bool fileOpensForReading(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

// A failed output: the message at row 27, a beep, and "hit a key" at row 28,
// in white at column 60 over the chart.
void showOutputFailure(SkyplotState& s, std::string_view message) {
    display::Display& d = s.screen;
    d.setTextColor(15);
    d.moveCursor(27, 60);
    d.printText(message, true);
    d.beep();
    d.moveCursor(28, 60);
    d.printText("hit a key", true);
}

}  // namespace

void makeOutputTables(SkyplotState& s) {
    makeBmpColourMap(s);
    makePrintMasks(s);
}

std::string bmpNameFor(const std::string& chartFileName) {
    const std::size_t keep = chartFileName.size() >= 3 ? chartFileName.size() - 3 : 0;
    return chartFileName.substr(0, keep) + "BMP";
}

void runOutputDialog(SkyplotState& s) {
    display::Display& d = s.screen;
    d.drawLine(536, 256, 639, 479, 0, display::LineKind::FilledBox);
    d.setTextColor(15);
    d.moveCursor(20, 60);
    d.printText("BMP file, or...", true);
    d.moveCursor(21, 60);
    d.printText("?Epson compatible?", true);
    d.moveCursor(22, 60);
    d.printText("Large, Small print", true);
    d.moveCursor(23, 60);
    d.printText("     ...or Abandon", true);

    // An extended key arrives as 0 and then its scan code; the 0 is no choice,
    // and the scan code counts as the character with that code.
    constexpr std::string_view choices = "LSBA";
    std::size_t position = std::string_view::npos;
    while (position == std::string_view::npos) {
        const char c = upperCase(d.waitKey());
        position = c == '\0' ? std::string_view::npos : choices.find(c);
    }
    s.outputRequest = static_cast<std::int16_t>(position + 1);
    if (s.outputRequest == 4) {
        s.outputRequest = 0;
        return;
    }
    if (s.outputRequest != 3) {
        return;
    }

    s.bmpFileName = bmpNameFor(s.chartFileName());
    s.errorFlag = 0;
    if (!fileOpensForReading(s.bmpFileName)) {
        s.errorFlag = -1;
    }
    if (s.errorFlag != 0) {
        return;  // no such file: nothing to ask
    }

    d.setTextColor(13);
    d.moveCursor(25, 20);
    d.printText(s.bmpFileName + " exists... Overwrite, or Abandon [O/A] ");
    char answer = '\0';
    while (answer != 'O' && answer != 'A') {
        answer = upperCase(d.waitKey());
    }
    d.printText(std::string(1, answer), true);
    if (answer == 'A') {
        s.outputRequest = 0;
        return;
    }
    // unlink never removes a directory; a file already gone is as good as deleted.
    if (::unlink(s.bmpFileName.c_str()) != 0 && errno != ENOENT) {
        s.outputRequest = 0;
        showOutputFailure(s, "BMP not deleted");
        d.awaitKey();
    }
}

void runOutput(SkyplotState& s) {
    display::Display& d = s.screen;
    if (s.outputRequest == 3) {
        const bool written = exportBmp(s, s.bmpFileName);
        s.outputRequest = 0;
        if (!written) {
            showOutputFailure(s, "BMP file not written");
            d.awaitKey();
        }
        return;
    }
    if (s.outputRequest == 1 || s.outputRequest == 2) {
        const int printMode = s.outputRequest - 1;
        s.outputRequest = static_cast<std::int16_t>(s.printPage ? s.printPage(s, printMode)
                                                                : printChart(s, printMode));
        if (s.outputRequest != 0) {
            // The screen says only "printer error"; the cause goes to the log.
            if (s.errorLog != nullptr) {
                *s.errorLog << "skyplot: printer error: "
                            << (s.printerFailure.empty() ? "the printer failed"
                                                   : lyran::printableText(s.printerFailure))
                            << std::endl;
            }
            showOutputFailure(s, "printer error");
            // The whole keystroke: an extended key's scan code left in the
            // buffer would be taken as a command by the next redraw.
            d.awaitKey();
            s.outputRequest = 0;
        }
    }
}

}  // namespace skyplot
