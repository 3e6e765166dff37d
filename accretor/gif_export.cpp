#include "gif_export.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <system_error>

#include "animation.h"
#include "base/numbers.h"
#include "base/output_file.h"
#include "base/printable_text.h"
#include "demo_screen.h"
#include "display/display.h"
#include "display/headless.h"
#include "model.h"

namespace accretor {

namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kStartSpeed = 11;

struct EnoughFrames {};

// Keeps every frame the frame cycle shows; ends the cycle when it has enough.
class FrameRecorder : public display::HeadlessBackend {
  public:
    FrameRecorder(std::vector<ShownFrame>& frames, int wanted) : frames_(frames), wanted_(wanted) {}

    // From now on the frame cycle runs.
    void start() { started_ = true; }

    void present(const display::Frame& frame, bool force) override {
        HeadlessBackend::present(frame, force);
        // The cycle shows each finished frame forced; the presents that are
        // not forced show the page before it again.
        if (!started_ || !force || frame.pixels == nullptr || frame.palette == nullptr) {
            return;
        }
        ShownFrame shown;
        shown.width = frame.width;
        shown.height = frame.height;
        shown.pixels.assign(frame.pixels,
                            frame.pixels + static_cast<std::size_t>(frame.width) *
                                               static_cast<std::size_t>(frame.height));
        shown.palette = *frame.palette;
        frames_.push_back(std::move(shown));
        if (static_cast<int>(frames_.size()) >= wanted_) {
            throw EnoughFrames();
        }
    }

  private:
    std::vector<ShownFrame>& frames_;
    int wanted_;
    bool started_ = false;
};

// Collects giflib's output in memory.
int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

ColorMapObject* colourMap(const std::array<std::uint32_t, 16>& palette) {
    std::array<GifColorType, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i].Red = static_cast<GifByteType>((palette[i] >> 16) & 0xFF);
        colours[i].Green = static_cast<GifByteType>((palette[i] >> 8) & 0xFF);
        colours[i].Blue = static_cast<GifByteType>(palette[i] & 0xFF);
    }
    return GifMakeMapObject(16, colours.data());
}

bool writeFrames(GifFileType* gif, const std::vector<ShownFrame>& frames, int delayCs) {
    // Plays in a loop for ever (the application extension of Netscape 2.0).
    static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoopName, kLoopName) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK) {
        return false;
    }
    std::vector<GifPixelType> row(kPictureWidth, 0);
    for (const ShownFrame& frame : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delayCs;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4] = {0, 0, 0, 0};
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) {
            return false;
        }
        // A frame whose colours differ from the first one's carries its own map.
        ColorMapObject* own = nullptr;
        if (frame.palette != frames.front().palette) {
            own = colourMap(frame.palette);
            if (own == nullptr) {
                return false;
            }
        }
        const bool placed =
            EGifPutImageDesc(gif, 0, 0, kPictureWidth, kPictureHeight, false, own) == GIF_OK;
        GifFreeMapObject(own);
        if (!placed) {
            return false;
        }
        for (int y = 0; y < kPictureHeight; ++y) {
            const int from = stretchedSourceRow(y, frame.height);
            const std::uint8_t* source =
                frame.pixels.data() + static_cast<std::size_t>(from) * frame.width;
            for (int x = 0; x < kPictureWidth; ++x) {
                row[static_cast<std::size_t>(x)] = x < frame.width ? source[x] & 15u : 0;
            }
            if (EGifPutLine(gif, row.data(), kPictureWidth) != GIF_OK) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::vector<ShownFrame> recordFrames(const ExportOptions& options) {
    std::vector<ShownFrame> frames;
    FrameRecorder backend(frames, options.frames);
    display::Display screen(backend);
    AccretorState state;
    startModel(state);
    // The settings as their keys leave them: each key recomputes what follows
    // from the value it changes.
    if (options.systemType) {
        state.systemType = static_cast<std::int16_t>(*options.systemType);
    }
    if (options.massRatioTenths) {
        state.massRatioTenths = static_cast<std::int16_t>(*options.massRatioTenths);
        computeSizes(state);
    }
    if (options.inclinationDeg) {
        state.inclinationDeg = static_cast<std::int16_t>(*options.inclinationDeg);
        updateInclination(state);
    }
    startDemoScreen(screen, state);
    backend.start();
    try {
        runDemo(screen, state);
    } catch (const EnoughFrames&) {
    }
    return frames;
}

int gifDelayCentiseconds() {
    return num::roundToInt32(framePauseMs(kStartSpeed) / 10.0);
}

int stretchedSourceRow(int y, int height) {
    return static_cast<int>((2LL * y + 1) * height / (2LL * kPictureHeight));
}

std::vector<std::uint8_t> encodeGif(const std::vector<ShownFrame>& frames, int delayCs) {
    std::vector<std::uint8_t> bytes;
    if (frames.empty()) {
        return bytes;
    }
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendBytes, &error);
    if (gif == nullptr) {
        return {};
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = colourMap(frames.front().palette);
    bool ok = map != nullptr &&
              EGifPutScreenDesc(gif, kPictureWidth, kPictureHeight, 4, 0, map) == GIF_OK &&
              writeFrames(gif, frames, delayCs);
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        ok = false;
    }
    if (!ok) {
        return {};
    }
    return bytes;
}

int runGifExport(const ExportOptions& options, std::ostream& err) {
    struct stat info {};
    if (!options.force && ::lstat(options.output.c_str(), &info) == 0) {
        err << "accretor: " << lyran::printableText(options.output) << ": exists (--force replaces it)\n";
        return 1;
    }
    const std::vector<std::uint8_t> bytes =
        encodeGif(recordFrames(options), gifDelayCentiseconds());
    if (bytes.empty()) {
        err << "accretor: " << lyran::printableText(options.output) << ": the GIF image could not be made\n";
        return 1;
    }
    const std::string error = lyran::writeWholeFile(options.output, bytes, options.force);
    if (!error.empty()) {
        err << "accretor: " << lyran::printableText(error) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace accretor
