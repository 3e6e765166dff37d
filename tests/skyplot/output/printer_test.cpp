// The printer output, checked by decoding the ESC/P byte stream back into a
// picture and comparing it with the screen turned a quarter turn clockwise.
#include "skyplot/output/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "chart/chart_file.h"
#include "skyplot/output/bmp_export.h"
#include "skyplot/screens/chart_render.h"
#include "skyplot/support/chart_fixture.h"
#include "skyplot/support/output_fixture.h"

namespace skyplot::testing {
namespace {

// A byte sink standing in for the printer: it records every byte offered and
// accepts only the first `acceptLimit` of them.
struct SinkLog {
    bool opens = true;
    std::size_t acceptLimit = SIZE_MAX;
    std::vector<std::uint8_t> offered;
    int opened = 0;
    int closed = 0;
};

class SinkChannel : public PrinterChannel {
  public:
    explicit SinkChannel(SinkLog& log) : log_(log) {}
    bool open() override {
        ++log_.opened;
        return log_.opens;
    }
    bool write(std::span<const std::uint8_t> bytes) override {
        bool all = true;
        for (std::uint8_t b : bytes) {
            log_.offered.push_back(b);
            all = all && log_.offered.size() <= log_.acceptLimit;
        }
        return all;
    }
    void close() override { ++log_.closed; }

  private:
    SinkLog& log_;
};

// The paper as an Epson 24-pin printer would mark it, decoded from the bytes:
// ESC @ resets, ESC 3 n sets the line spacing to n/180 inch, ESC s n the
// speed, ESC * 39 nL nH is followed by n columns of three bytes (pins 0-23,
// the top pin in the top bit of the first byte) at 180 dots per inch, and a
// line feed moves the paper on by the line spacing. Dots are 1/180 inch.
struct Paper {
    std::set<std::pair<int, int>> dots;  // (row, column), row 0 at the top
    int resets = 0;
    int lineSpacing = -1;
    int speed = -1;
    int lines = 0;                       // graphics commands
    std::vector<std::size_t> lineBytes;  // bytes from ESC * to its line feed
    int columnsPerLine = -1;
    std::string error;
};

Paper decode(const std::vector<std::uint8_t>& bytes) {
    Paper paper;
    std::size_t pos = 0;
    int row = 0;
    std::size_t lineStart = 0;
    bool inLine = false;
    auto need = [&](std::size_t n) { return pos + n <= bytes.size(); };
    while (pos < bytes.size() && paper.error.empty()) {
        const std::uint8_t b = bytes[pos];
        if (b == 10) {
            row += paper.lineSpacing;
            ++pos;
            if (inLine) {
                paper.lineBytes.push_back(pos - lineStart);
                inLine = false;
            }
            continue;
        }
        if (b != 27 || !need(2)) {
            paper.error = "unexpected byte " + std::to_string(b) + " at " + std::to_string(pos);
            break;
        }
        const std::uint8_t command = bytes[pos + 1];
        if (command == '@') {
            ++paper.resets;
            pos += 2;
        } else if (command == '3' && need(3)) {
            paper.lineSpacing = bytes[pos + 2];
            pos += 3;
        } else if (command == 's' && need(3)) {
            paper.speed = bytes[pos + 2];
            pos += 3;
        } else if (command == '*' && need(5) && bytes[pos + 2] == 39) {
            const int columns = bytes[pos + 3] + 256 * bytes[pos + 4];
            lineStart = pos;
            inLine = true;
            pos += 5;
            if (!need(static_cast<std::size_t>(3 * columns))) {
                paper.error = "graphics data cut short";
                break;
            }
            for (int c = 0; c < columns; ++c) {
                for (int pin = 0; pin < 24; ++pin) {
                    const std::uint8_t data = bytes[pos + static_cast<std::size_t>(pin / 8)];
                    if ((data >> (7 - pin % 8)) & 1) {
                        paper.dots.insert({row + pin, c});
                    }
                }
                pos += 3;
            }
            paper.columnsPerLine = columns;
            ++paper.lines;
        } else {
            paper.error = "unknown command ESC " + std::to_string(command);
        }
    }
    return paper;
}

class PrinterTest : public OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        state.openPrinter = [this] { return std::make_unique<SinkChannel>(sink); };
    }

    // A picture without symmetry in several colours, dark grey included, with
    // pixels at the corners and on band edges.
    void paintPicture() {
        const int colours[] = {15, 8, 12, 1, 7, 14};
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if ((x * 7 + y * 11 + x * y / 13) % 17 == 0) {
                    screen.setPixel(x, y, colours[(x + y) % 6]);
                }
            }
        }
        // An "F" near the top left, so a mirrored or rotated print shows.
        screen.drawLine(20, 20, 20, 120, 8);
        screen.drawLine(20, 20, 80, 20, 9);
        screen.drawLine(20, 70, 60, 70, 2);
        for (auto [x, y] : {std::pair{0, 0},
                            {0, 479},
                            {639, 0},
                            {639, 479},
                            {383, 200},
                            {384, 201},
                            {623, 100},
                            {624, 101},
                            {635, 102},
                            {636, 103}}) {
            screen.setPixel(x, y, 15);
        }
    }

    SinkLog sink;
};

struct PrintCase {
    int plotRight;
    int mode;
    int lines;
    std::size_t lineBytes;
    int printedColumns;  // screen columns that reach the paper
};

// The rebuilt picture is the screen's lit pixels turned a quarter turn
// clockwise, each pixel 2 x 2 dots in large print and 3 x 3 in small print;
// every lit pixel of the printed columns turns light grey on the screen.
TEST_F(PrinterTest, PrintoutIsTheScreenTurnedClockwise) {
    const PrintCase cases[] = {
        {380, 0, 33, 2886, 396},  // W 384; the last band starts at W
        {380, 1, 49, 4326, 392},
        {640, 0, 53, 2886, 636},
        {640, 1, 81, 4326, 640},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE("plotRight " + std::to_string(c.plotRight) + " mode " +
                     std::to_string(c.mode));
        screen.setScreenMode(display::ScreenMode::Chart);
        paintPicture();
        const std::vector<std::uint8_t> before = pageCopy();
        sink = SinkLog{};
        state.plotRight = static_cast<std::int16_t>(c.plotRight);

        EXPECT_EQ(printChart(state, c.mode), 0);
        EXPECT_EQ(state.errorFlag, 0);
        EXPECT_EQ(sink.opened, 1);
        EXPECT_EQ(sink.closed, 1);

        const std::vector<std::uint8_t> init(sink.offered.begin(), sink.offered.begin() + 8);
        EXPECT_EQ(init, (std::vector<std::uint8_t>{27, 64, 27, 51, 24, 27, 115, 1}));
        const Paper paper = decode(sink.offered);
        ASSERT_EQ(paper.error, "");
        EXPECT_EQ(paper.resets, 1);
        EXPECT_EQ(paper.lineSpacing, 24);
        EXPECT_EQ(paper.speed, 1);
        EXPECT_EQ(paper.lines, c.lines);
        EXPECT_EQ(paper.columnsPerLine, c.mode == 0 ? 960 : 1440);
        EXPECT_EQ(paper.lineBytes,
                  std::vector<std::size_t>(static_cast<std::size_t>(c.lines), c.lineBytes));
        EXPECT_EQ(sink.offered.size(), 8 + static_cast<std::size_t>(c.lines) * c.lineBytes);

        const int dotsPerPixel = c.mode == 0 ? 2 : 3;
        std::set<std::pair<int, int>> expected;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < c.printedColumns; ++x) {
                if (before[static_cast<std::size_t>(y * 640 + x)] == 0) {
                    continue;
                }
                for (int i = 0; i < dotsPerPixel; ++i) {
                    for (int k = 0; k < dotsPerPixel; ++k) {
                        expected.insert({x * dotsPerPixel + i, (479 - y) * dotsPerPixel + k});
                    }
                }
            }
        }
        EXPECT_EQ(paper.dots.size(), expected.size());
        EXPECT_TRUE(paper.dots == expected) << "the printout differs from the screen";

        const std::vector<std::uint8_t>& after = screen.page(0);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * 640 + x);
                const int want = (x < c.printedColumns && before[i] != 0) ? 7 : before[i];
                ASSERT_EQ(after[i], want) << "screen pixel (" << x << ", " << y << ")";
            }
        }
    }
}

// A chart whose epoch heading is 100 characters long is 800 columns wide: the
// small print takes all of it (its last 20 lines blank), the large print and
// the BMP stop at their own widths.
TEST_F(PrinterTest, HeadingWiderThanTheScreenWidensTheSmallPrintOnly) {
    fillTestGlyphs(state);
    buildStarTable(state, {{1000, 1000, 90, "90", "NEAR THE EDGE"}, {5000, 9000, 120}});
    state.magLimit = state.magFaintest;
    state.displayMode = 3;
    state.epochLine = std::string(100, 'E');
    state.frameLine = "frame";
    state.frameNextLine = "SCALE 0.02";
    auto redraw = [this] {
        computeRadiusPerMag(state);
        drawChart(state);
        ASSERT_EQ(state.plotRight, 800);
    };

    redraw();
    const std::vector<std::uint8_t> picture = pageCopy();
    std::size_t lit = 0;
    for (std::uint8_t v : picture) {
        lit += v != 0 ? 1 : 0;
    }
    sink = SinkLog{};
    ASSERT_EQ(printChart(state, 1), 0);
    Paper paper = decode(sink.offered);
    ASSERT_EQ(paper.error, "");
    EXPECT_EQ(paper.lines, 101);
    EXPECT_EQ(sink.offered.size(), 8u + 101u * 4326u);
    EXPECT_EQ(paper.dots.size(), lit * 9);
    // Lines 81 to 100 (columns 640 to 807) hold no dot.
    for (const auto& [row, column] : paper.dots) {
        ASSERT_LT(row, 80 * 24) << column;
    }

    redraw();
    EXPECT_EQ(pageCopy(), picture);
    sink = SinkLog{};
    ASSERT_EQ(printChart(state, 0), 0);
    paper = decode(sink.offered);
    EXPECT_EQ(paper.lines, 53);
    EXPECT_EQ(sink.offered.size(), 8u + 53u * 2886u);

    redraw();
    const std::vector<std::uint8_t> bmp = captureBmp(state);
    ASSERT_EQ(bmp.size(), 153718u);
    EXPECT_EQ(bmp[18] | (bmp[19] << 8), 640);
}

// A comparison letter is a label like any other: a lettering field of 300
// characters widens the picture by 8 pixels a character, and the small print
// takes all of it (the field used to be cut to 256 characters on loading, and
// the print to 307 lines where the rule gives 351).
TEST_F(PrinterTest, LongLetteringFieldWidensTheSmallPrintByItsWholeLength) {
    fillTestGlyphs(state);
    auto smallPrintOf = [this](std::size_t fieldBytes, int& plotRight) {
        const std::string field(fieldBytes, 'Q');
        std::ofstream("LONG.CHT", std::ios::binary)
            << "A long lettering\r\nframe\r\nSCALE 0.5\r\n1000 1000 85 1\r\n1400 1300 95 2\r\n"
            << "reletter=" << field << "=B=@2\r\n";
        EXPECT_EQ(chart::loadChartFile(state, "LONG.CHT"), 2);
        EXPECT_EQ(state.starLetter.at(1), field);
        state.displayMode = 4;
        state.magLimit = state.magFaintest;
        computeRadiusPerMag(state);
        drawChart(state);
        plotRight = state.plotRight;
        sink = SinkLog{};
        EXPECT_EQ(printChart(state, 1), 0);
        const Paper paper = decode(sink.offered);
        EXPECT_EQ(paper.error, "");
        return paper.lines;
    };
    int shorterRight = 0;
    int longRight = 0;
    smallPrintOf(200, shorterRight);
    const int lines = smallPrintOf(300, longRight);
    EXPECT_EQ(longRight, shorterRight + 100 * 8);
    // W rounded up to whole bands of 8 columns, and one line more.
    EXPECT_EQ(lines, (longRight + 7) / 8 + 1);
    EXPECT_EQ(lines, 351);
}

struct PixelCase {
    int mode;
    int x;
    int y;
    int line;                          // the printed line that holds the pixel
    std::size_t firstColumn;           // its first dot column in that line
    std::vector<std::uint8_t> column;  // the three bytes of each of its columns
};

// The bytes of single lit pixels, read straight from the stream.
TEST_F(PrinterTest, SinglePixelBytes) {
    const PixelCase cases[] = {
        {0, 0, 479, 0, 0, {192, 0, 0}},        {1, 0, 479, 0, 0, {224, 0, 0}},
        {1, 2, 479, 0, 0, {3, 128, 0}},     // band column 2 straddles bytes 0 and 1
        {1, 5, 479, 0, 0, {0, 1, 192}},     // band column 5 straddles bytes 1 and 2
        {0, 11, 0, 0, 479 * 2, {0, 0, 3}},  // the last pins of a band, top screen row
        {1, 11, 240, 1, 239 * 3, {0, 112, 0}}, {0, 12, 479, 1, 0, {192, 0, 0}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " pixel " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        screen.setScreenMode(display::ScreenMode::Chart);
        screen.setPixel(c.x, c.y, 8);
        sink = SinkLog{};
        state.plotRight = 380;
        ASSERT_EQ(printChart(state, c.mode), 0);

        const std::size_t repeats = c.mode == 0 ? 2 : 3;
        const std::size_t lineBytes = c.mode == 0 ? 2886 : 4326;
        const std::size_t columns = c.mode == 0 ? 960 : 1440;
        for (std::size_t line = 0; line * lineBytes + 8 < sink.offered.size(); ++line) {
            const std::size_t data = 8 + line * lineBytes + 5;
            for (std::size_t col = 0; col < columns; ++col) {
                const bool mine = static_cast<int>(line) == c.line && col >= c.firstColumn &&
                                  col < c.firstColumn + repeats;
                for (std::size_t k = 0; k < 3; ++k) {
                    const int want = mine ? c.column[k] : 0;
                    ASSERT_EQ(sink.offered[data + col * 3 + k], want)
                        << "line " << line << " dot column " << col << " byte " << k;
                }
            }
        }
    }
}

// The channel fails: at the start, during the set-up, or in the middle of a
// line. Every byte of the set-up or the current line is still offered, no
// further line follows, the channel is closed and the result is -1.
TEST_F(PrinterTest, ChannelFailures) {
    struct FailureCase {
        const char* what;
        bool opens;
        std::size_t acceptLimit;
        std::size_t offered;
        int bandsBuilt;
    };
    const FailureCase cases[] = {
        {"no printer port", false, SIZE_MAX, 0, 0},
        {"printer offline", true, 0, 8, 0},
        {"set-up cut short", true, 3, 8, 0},
        {"fails in line 3", true, 8 + 2 * 2886 + 100, 8 + 3 * 2886, 3},
        {"fails on the last byte of line 1", true, 8 + 2885, 8 + 2886, 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        screen.setScreenMode(display::ScreenMode::Chart);
        screen.drawLine(0, 0, 639, 479, 15, display::LineKind::FilledBox);
        sink = SinkLog{};
        sink.opens = c.opens;
        sink.acceptLimit = c.acceptLimit;
        state.plotRight = 380;
        EXPECT_EQ(printChart(state, 0), -1);
        EXPECT_EQ(state.errorFlag, -1);
        EXPECT_EQ(sink.offered.size(), c.offered);
        EXPECT_EQ(sink.closed, 1);
        // Only the bands that were built are greyed.
        if (c.bandsBuilt > 0) {
            EXPECT_EQ(screen.getPixel(c.bandsBuilt * 12 - 1, 300), 7);
        }
        EXPECT_EQ(screen.getPixel(c.bandsBuilt * 12, 300), 15);
    }

    state.openPrinter = [] { return std::unique_ptr<PrinterChannel>(); };
    EXPECT_EQ(printChart(state, 1), -1);
}

// A key stops the print after the line being sent; the key is consumed and the
// result is 0 without a beep.
TEST_F(PrinterTest, KeyStopsAfterTheCurrentLine) {
    struct StopCase {
        const char* script;
        int lines;
    };
    const StopCase cases[] = {{"x", 1}, {"{wait 2}{F8}", 3}, {"{wait 4}q", 5}};
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.script);
        sink = SinkLog{};
        backend.type(c.script);
        state.plotRight = 640;
        EXPECT_EQ(printChart(state, 1), 0);
        EXPECT_EQ(state.errorFlag, -2);
        const Paper paper = decode(sink.offered);
        EXPECT_EQ(paper.error, "");
        EXPECT_EQ(paper.lines, c.lines);
        EXPECT_EQ(sink.offered.size(), 8 + static_cast<std::size_t>(c.lines) * 4326);
        EXPECT_EQ(sink.offered.back(), 10);
        EXPECT_TRUE(backend.scriptEmpty());
        EXPECT_EQ(screen.keysQueued(), 0u);
        EXPECT_EQ(sink.closed, 1);
    }
    EXPECT_TRUE(backend.beeps().empty());
}

// ---- The printer device channel ----

class DeviceChannelTest : public OutputFixture {};

// Only a character device opens; nothing is ever created under the name.
TEST_F(DeviceChannelTest, OpensOnlyCharacterDevices) {
    const std::filesystem::path missing = folder / "lp0";
    const std::filesystem::path plain = folder / "plain";
    std::ofstream(plain) << "abc";
    const std::filesystem::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    DevicePrinterOptions options;
    options.candidates = {missing, plain, fifo};
    auto channel = makeDevicePrinterChannel(options);
    EXPECT_FALSE(channel->open());
    const std::uint8_t byte = 65;
    EXPECT_FALSE(channel->write({&byte, 1}));
    channel->close();
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::filesystem::file_size(plain), 3u);

    // The first device that opens is used.
    options.candidates = {missing, "/dev/null"};
    channel = makeDevicePrinterChannel(options);
    EXPECT_TRUE(channel->open());
    EXPECT_TRUE(channel->write({&byte, 1}));
    channel->close();
}

// A device that refuses a write fails at once, and stays failed.
TEST_F(DeviceChannelTest, FailedWriteRefusesTheRest) {
    DevicePrinterOptions options;
    options.candidates = {"/dev/full"};
    auto channel = makeDevicePrinterChannel(options);
    ASSERT_TRUE(channel->open());
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_FALSE(channel->write(bytes));
    EXPECT_FALSE(channel->write(bytes));
    channel->close();
}

// A pseudo-terminal in raw mode stands in for a printer on a character device.
struct PseudoTerminal {
    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        termios mode{};
        tcgetattr(master, &mode);
        cfmakeraw(&mode);
        tcsetattr(master, TCSANOW, &mode);
        slave = ptsname(master);
        // Keep the slave side open so the master never sees a hang-up.
        keeper = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        ::close(keeper);
        ::close(master);
    }
    int master = -1;
    int keeper = -1;
    std::string slave;
};

// Every byte reaches the device unchanged.
TEST_F(DeviceChannelTest, BytesReachTheDeviceUnchanged) {
    PseudoTerminal pty;
    std::vector<std::uint8_t> received;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::uint8_t buffer[4096];
        while (true) {
            pollfd entry{pty.master, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) {
                const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
                if (n > 0) {
                    received.insert(received.end(), buffer, buffer + n);
                    continue;
                }
            }
            if (done) {
                break;
            }
        }
    });

    screen.drawLine(30, 40, 200, 300, 12);
    const std::vector<std::uint8_t> picture = pageCopy();
    state.plotRight = 380;
    state.openPrinter = [&] {
        DevicePrinterOptions options;
        options.candidates = {pty.slave};
        return makeDevicePrinterChannel(options);
    };
    EXPECT_EQ(printChart(state, 0), 0);
    done = true;
    reader.join();

    // The same picture printed into a sink gives the reference stream.
    screen.pageForTest(0) = picture;
    SinkLog log;
    state.openPrinter = [&] { return std::make_unique<SinkChannel>(log); };
    EXPECT_EQ(printChart(state, 0), 0);
    EXPECT_EQ(received.size(), log.offered.size());
    EXPECT_TRUE(received == log.offered);
}

// A device that takes nothing more counts as failed after the stall timeout,
// so the print ends with -1 instead of hanging; the window is kept alive
// meanwhile.
TEST_F(DeviceChannelTest, StalledDeviceFails) {
    PseudoTerminal pty;  // nobody reads the master: the device fills up
    int idleCalls = 0;
    state.plotRight = 640;
    state.openPrinter = [&] {
        DevicePrinterOptions options;
        options.candidates = {pty.slave};
        options.stallTimeout = std::chrono::milliseconds(300);
        options.idle = [&] { ++idleCalls; };
        return makeDevicePrinterChannel(options);
    };
    EXPECT_EQ(printChart(state, 1), -1);
    EXPECT_EQ(state.errorFlag, -1);
    EXPECT_GT(idleCalls, 0);
}

}  // namespace
}  // namespace skyplot::testing
