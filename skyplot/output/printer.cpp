#include "skyplot/output/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace skyplot {

namespace {

using Clock = std::chrono::steady_clock;

class DevicePrinterChannel : public PrinterChannel {
  public:
    explicit DevicePrinterChannel(DevicePrinterOptions options) : options_(std::move(options)) {}
    ~DevicePrinterChannel() override { close(); }

    bool open() override {
        close();
        failed_ = false;
        for (const std::filesystem::path& path : options_.candidates) {
            // Only a character device will do: a regular file or a pipe under
            // that name is not a printer, and nothing is ever created.
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
                continue;
            }
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) {
                continue;
            }
            if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
                ::close(fd);
                continue;
            }
            fd_ = fd;
            device_ = path.string();
            return true;
        }
        cause_ = "no printer device";
        for (const std::filesystem::path& path : options_.candidates) {
            cause_ += (path == options_.candidates.front() ? " " : " or ") + path.string();
        }
        return false;
    }

    std::string failureCause() const override { return cause_; }

    bool write(std::span<const std::uint8_t> bytes) override {
        if (fd_ < 0 || failed_) {
            return false;
        }
        cause_.clear();
        std::size_t done = 0;
        Clock::time_point stallStart{};
        bool stalled = false;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
                stalled = false;
                continue;
            }
            if (written < 0 && errno == EINTR) {
                continue;
            }
            const bool wouldBlock = written == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
            if (!wouldBlock) {
                cause_ = device_ + ": " + std::strerror(errno);
                failed_ = true;
                return false;
            }
            if (!stalled) {
                stalled = true;
                stallStart = Clock::now();
            }
            if (!waitWritable(stallStart)) {
                if (cause_.empty()) {
                    cause_ = device_ + ": the printer accepted nothing for " +
                             std::to_string(options_.stallTimeout.count() / 1000) + " s";
                }
                failed_ = true;
                return false;
            }
        }
        return true;
    }

    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    // Waits up to 100 ms for the device to take bytes again; false once the
    // stall has lasted longer than the timeout or the device reports an error.
    bool waitWritable(Clock::time_point stallStart) {
        const auto elapsed = Clock::now() - stallStart;
        if (elapsed >= options_.stallTimeout) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(options_.stallTimeout - elapsed);
        const int slice_ms = static_cast<int>(std::clamp<long long>(left.count(), 1, 100));
        pollfd entry{fd_, POLLOUT, 0};
        const Clock::time_point before = Clock::now();
        const int ready = ::poll(&entry, 1, slice_ms);
        if (ready < 0 && errno != EINTR) {
            cause_ = device_ + ": " + std::strerror(errno);
            return false;
        }
        if (ready > 0 && (entry.revents & POLLOUT) == 0) {
            cause_ = device_ + ": the device reports an error";
            return false;  // POLLERR, POLLHUP or POLLNVAL without room to write
        }
        if (ready > 0 && Clock::now() - before < std::chrono::milliseconds(10)) {
            // Some printer drivers report "writable" at once yet refuse the
            // write; pause briefly so the retry loop does not spin.
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
        if (options_.idle) {
            options_.idle();
        }
        return true;
    }

    DevicePrinterOptions options_;
    int fd_ = -1;
    bool failed_ = false;
    std::string device_;
    std::string cause_;
};

// The printer set-up: ESC @ (reset), ESC 3 24 (line spacing 24/180 inch, one
// line of 24 pins), ESC s 1 (half speed).
constexpr std::array<std::uint8_t, 8> kInitialisation = {27, 64, 27, 51, 24, 27, 115, 1};

struct PrintMode {
    int bandWidth = 12;    // screen columns per printed line
    int dotColumns = 960;  // dot columns per printed line
    int repeats = 2;       // dot columns sent per screen row
    int widthLimit = 0;    // largest W before rounding, 0 for none
};

constexpr PrintMode kLargePrint{12, 960, 2, 624};
constexpr PrintMode kSmallPrint{8, 1440, 3, 0};

// Fills the band buffer for screen columns x0 to x0 + b - 1 and greys the lit
// pixels on the screen to show the progress.
void buildBand(SkyplotState& s, int x0, bool small, int bandWidth) {
    for (int y = 479; y >= 0; --y) {
        std::uint8_t* row = &s.bandBuffer[static_cast<std::size_t>(y) * 3];
        row[0] = 0;
        row[1] = 0;
        row[2] = 0;
        for (int j = 0; j < bandWidth; ++j) {
            const int x = x0 + j;
            if (s.screen.getPixel(x, y) <= 0) {
                continue;  // black, or a column off the screen
            }
            if (small) {
                row[j / 3] |= s.smallPrintMasks[static_cast<std::size_t>(j)];
                if (j / 3 < 2) {
                    row[j / 3 + 1] |= s.smallPrintSpill[static_cast<std::size_t>(j)];
                }
            } else {
                row[j / 4] |= s.largePrintMasks[static_cast<std::size_t>(j % 4)];
            }
            s.screen.setPixel(x, y, 7);
        }
    }
}

}  // namespace

std::unique_ptr<PrinterChannel> makeDevicePrinterChannel(DevicePrinterOptions options) {
    return std::make_unique<DevicePrinterChannel>(std::move(options));
}

void makePrintMasks(SkyplotState& s) {
    // Band column j drives pins p*j to p*j + p - 1 (p pins per screen column);
    // pin q is bit 7 - (q mod 8) of byte q div 8, the top pin in the top bit.
    s.largePrintMasks = {192, 48, 12, 3};
    s.smallPrintMasks = {224, 28, 3, 112, 14, 1, 56, 7};
    // Columns 2 and 5 of a small-print band straddle a byte boundary.
    s.smallPrintSpill = {0, 0, 128, 0, 0, 192, 0, 0};
    s.bandBuffer.fill(0);
}

int printChart(SkyplotState& s, int printMode) {
    const bool small = printMode == 1;
    const PrintMode& mode = small ? kSmallPrint : kLargePrint;

    int width = std::max<int>(s.plotRight, 0);
    if (mode.widthLimit > 0) {
        width = std::min(width, mode.widthLimit);
    }
    width = (width + mode.bandWidth - 1) / mode.bandWidth * mode.bandWidth;

    s.errorFlag = 0;
    std::unique_ptr<PrinterChannel> channel;
    if (s.openPrinter) {
        channel = s.openPrinter();
    } else {
        DevicePrinterOptions options;
        options.idle = [&s] { s.screen.sleepMs(0); };
        channel = makeDevicePrinterChannel(std::move(options));
    }
    s.printerFailure.clear();
    if (!channel || !channel->open()) {
        s.errorFlag = -1;
    } else if (!channel->write(kInitialisation)) {
        s.errorFlag = -1;
    }

    if (s.errorFlag == 0) {
        std::vector<std::uint8_t> line;
        line.reserve(static_cast<std::size_t>(5 + 3 * mode.dotColumns + 1));
        // W / b + 1 bands: the last one begins at W.
        for (int x0 = 0; x0 <= width; x0 += mode.bandWidth) {
            buildBand(s, x0, small, mode.bandWidth);
            // ESC * 39 nL nH: 24-pin graphics at 180 dots per inch, n columns.
            line.assign({27, 42, 39, static_cast<std::uint8_t>(mode.dotColumns % 256),
                         static_cast<std::uint8_t>(mode.dotColumns / 256)});
            for (int y = 479; y >= 0; --y) {
                const std::uint8_t* row = &s.bandBuffer[static_cast<std::size_t>(y) * 3];
                for (int r = 0; r < mode.repeats; ++r) {
                    line.insert(line.end(), row, row + 3);
                }
            }
            line.push_back(10);
            if (!channel->write(line)) {
                s.errorFlag = -1;
            }
            if (s.errorFlag >= 0 && !s.screen.pollKey().empty()) {
                s.errorFlag = -2;  // stopped by the user after this line
            }
            if (s.errorFlag < 0) {
                break;
            }
        }
    }

    if (channel && !channel->finish()) {
        s.errorFlag = -1;
    }
    if (s.errorFlag == -1) {
        s.printerFailure = channel ? channel->failureCause() : std::string();
    }
    return s.errorFlag == -1 ? -1 : 0;
}

}  // namespace skyplot
