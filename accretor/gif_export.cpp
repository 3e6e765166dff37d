#include "gif_export.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>

#include "animation.h"
#include "base/numbers.h"
#include "base/output_file.h"
#include "base/printable_text.h"
#include "demo_screen.h"
#include "display/display.h"
#include "display/headless.h"
#include "light_curve_strip.h"
#include "model.h"

namespace accretor {

namespace {

constexpr int kScreenWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kViewportLeft = 140;  // the panel and the bar lie left of it
constexpr int kStartSpeed = 11;
// giflib hands its output on in pieces of at most 255 bytes; they are written
// in blocks of this size.
constexpr std::size_t kWriteBlock = 1 << 16;

struct EnoughFrames {};

// Hands every frame the frame cycle shows on; ends the cycle when it has enough.
class FrameRecorder : public display::HeadlessBackend {
  public:
    using Take = std::function<void(const ShownFrame&, const AccretorState&)>;
    FrameRecorder(const Take& take, const AccretorState& state, int wanted)
        : take_(take), state_(state), wanted_(wanted) {}

    // From now on the frame cycle runs.
    void start() { started_ = true; }

    void present(const display::Frame& frame, bool force) override {
        HeadlessBackend::present(frame, force);
        // The cycle shows each finished frame forced; the presents that are
        // not forced show the page before it again.
        if (!started_ || !force || frame.pixels == nullptr || frame.palette == nullptr) {
            return;
        }
        shown_.width = frame.width;
        shown_.height = frame.height;
        shown_.pixels.assign(frame.pixels,
                             frame.pixels + static_cast<std::size_t>(frame.width) *
                                                static_cast<std::size_t>(frame.height));
        shown_.palette = *frame.palette;
        take_(shown_, state_);
        if (++count_ >= wanted_) {
            throw EnoughFrames();
        }
    }

  private:
    const Take& take_;
    const AccretorState& state_;
    int wanted_;
    int count_ = 0;
    bool started_ = false;
    ShownFrame shown_;  // one frame's buffer, used again for the next
};

ColorMapObject* colourMap(const std::array<std::uint32_t, 16>& palette) {
    std::array<GifColorType, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i].Red = static_cast<GifByteType>((palette[i] >> 16) & 0xFF);
        colours[i].Green = static_cast<GifByteType>((palette[i] >> 8) & 0xFF);
        colours[i].Blue = static_cast<GifByteType>(palette[i] & 0xFF);
    }
    return GifMakeMapObject(16, colours.data());
}

// An animated GIF encoded frame by frame into an output file.
class GifStream {
  public:
    GifStream(lyran::OutputFile& out, PictureSize size, bool noKeys, int delayCs)
        : out_(out), size_(size), noKeys_(noKeys), delayCs_(delayCs) {
        buffer_.reserve(kWriteBlock);
        row_.assign(static_cast<std::size_t>(size.width), 0);
        int error = 0;
        gif_ = EGifOpen(this, &GifStream::append, &error);
        ok_ = gif_ != nullptr;
        if (ok_) {
            EGifSetGifVersion(gif_, true);
        }
    }
    ~GifStream() {
        if (gif_ != nullptr) {
            int error = 0;
            EGifCloseFile(gif_, &error);
        }
    }
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    // One frame: the page stretched, and the strip's rows under it when given.
    void add(const ShownFrame& frame, const std::vector<std::uint8_t>* strip) {
        if (!ok_) {
            return;
        }
        if (first_) {
            first_ = false;
            palette_ = frame.palette;
            ok_ = begin();
            if (!ok_) {
                return;
            }
        }
        ok_ = putFrame(frame, strip);
    }

    // Ends the GIF; false when anything failed on the way.
    bool finish() {
        int error = 0;
        const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
        gif_ = nullptr;
        return ok_ && !first_ && closed && flush() && !failedWrite_;
    }

  private:
    static int append(GifFileType* gif, const GifByteType* data, int length) {
        auto* self = static_cast<GifStream*>(gif->UserData);
        self->buffer_.insert(self->buffer_.end(), data, data + length);
        if (self->buffer_.size() >= kWriteBlock && !self->flush()) {
            return 0;
        }
        return length;
    }

    bool flush() {
        if (!buffer_.empty()) {
            if (!out_.write(buffer_)) {
                failedWrite_ = true;
            }
            buffer_.clear();
        }
        return !failedWrite_;
    }

    bool begin() {
        ColorMapObject* map = colourMap(palette_);
        const bool placed =
            map != nullptr &&
            EGifPutScreenDesc(gif_, size_.width, size_.height, 4, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        if (!placed) {
            return false;
        }
        // Plays in a loop for ever (the application extension of Netscape 2.0).
        static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType kLoopForever[] = {1, 0, 0};
        return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
               EGifPutExtensionBlock(gif_, sizeof kLoopName, kLoopName) == GIF_OK &&
               EGifPutExtensionBlock(gif_, sizeof kLoopForever, kLoopForever) == GIF_OK &&
               EGifPutExtensionTrailer(gif_) == GIF_OK;
    }

    bool putFrame(const ShownFrame& frame, const std::vector<std::uint8_t>* strip) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delayCs_;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4] = {0, 0, 0, 0};
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) {
            return false;
        }
        // A frame whose colours differ from the first one's carries its own map.
        ColorMapObject* own = nullptr;
        if (frame.palette != palette_) {
            own = colourMap(frame.palette);
            if (own == nullptr) {
                return false;
            }
        }
        const bool placed =
            EGifPutImageDesc(gif_, 0, 0, size_.width, size_.height, false, own) == GIF_OK;
        GifFreeMapObject(own);
        if (!placed) {
            return false;
        }
        const int left = noKeys_ ? kViewportLeft : 0;
        for (int y = 0; y < kPictureHeight; ++y) {
            const int from = stretchedSourceRow(y, frame.height);
            const std::uint8_t* source =
                frame.pixels.data() + static_cast<std::size_t>(from) * frame.width;
            for (int x = 0; x < size_.width; ++x) {
                const int sx = x + left;
                row_[static_cast<std::size_t>(x)] = sx < frame.width ? source[sx] & 15u : 0;
            }
            if (EGifPutLine(gif_, row_.data(), size_.width) != GIF_OK) {
                return false;
            }
        }
        if (strip != nullptr) {
            for (int y = 0; y < kStripHeight; ++y) {
                const std::uint8_t* source = strip->data() + static_cast<std::size_t>(y) * size_.width;
                for (int x = 0; x < size_.width; ++x) {
                    row_[static_cast<std::size_t>(x)] = source[x] & 15u;
                }
                if (EGifPutLine(gif_, row_.data(), size_.width) != GIF_OK) {
                    return false;
                }
            }
        }
        return true;
    }

    lyran::OutputFile& out_;
    PictureSize size_;
    bool noKeys_;
    int delayCs_;
    GifFileType* gif_ = nullptr;
    bool ok_ = false;
    bool first_ = true;
    bool failedWrite_ = false;
    std::array<std::uint32_t, 16> palette_{};
    std::vector<GifByteType> buffer_;
    std::vector<GifPixelType> row_;
};

SystemSettings settingsOf(const ExportOptions& options) {
    SystemSettings settings;
    settings.systemType = options.systemType.value_or(0);
    settings.massRatioTenths = options.massRatioTenths.value_or(20);
    settings.inclinationDeg = options.inclinationDeg.value_or(45);
    return settings;
}

}  // namespace

void playFrames(const ExportOptions& options,
                const std::function<void(const ShownFrame&, const AccretorState&)>& take) {
    AccretorState state;
    FrameRecorder backend(take, state, options.frames);
    display::Display screen(backend);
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
    // An outburst key pressed before the first frame.
    if (options.outburst == OutburstStart::OutsideIn) {
        startOutsideIn(state);
    } else if (options.outburst == OutburstStart::InsideOut) {
        startInsideOut(state);
    }
    backend.start();
    try {
        runDemo(screen, state);
    } catch (const EnoughFrames&) {
    }
}

std::vector<ShownFrame> recordFrames(const ExportOptions& options) {
    std::vector<ShownFrame> frames;
    playFrames(options,
               [&frames](const ShownFrame& frame, const AccretorState&) { frames.push_back(frame); });
    return frames;
}

PictureSize pictureSize(const ExportOptions& options) {
    PictureSize size;
    size.width = options.noKeys ? kScreenWidth - kViewportLeft : kScreenWidth;
    size.height = kPictureHeight + (options.lightCurve ? kStripHeight : 0);
    return size;
}

int gifDelayCentiseconds() {
    return num::roundToInt32(framePauseMs(kStartSpeed) / 10.0);
}

int stretchedSourceRow(int y, int height) {
    return static_cast<int>((2LL * y + 1) * height / (2LL * kPictureHeight));
}

int runGifExport(const ExportOptions& options, std::ostream& err) {
    std::string error;
    lyran::OutputFile out(options.output, options.force, error);
    if (!out.isOpen()) {
        err << "accretor: " << lyran::printableText(error) << "\n";
        return 1;
    }
    const PictureSize size = pictureSize(options);
    std::optional<LightCurveStrip> strip;
    if (options.lightCurve) {
        strip.emplace(settingsOf(options), size.width,
                      frameDiscStates(options.outburst, options.frames));
    }
    GifStream gif(out, size, options.noKeys, gifDelayCentiseconds());
    playFrames(options, [&](const ShownFrame& frame, const AccretorState& state) {
        if (strip) {
            gif.add(frame, &strip->draw(drawnDiscState(state), drawnPhase(state)));
        } else {
            gif.add(frame, nullptr);
        }
    });
    if (!gif.finish()) {
        err << "accretor: " << lyran::printableText(options.output)
            << ": the GIF image could not be made\n";
        return 1;
    }
    error = out.commit();
    if (!error.empty()) {
        err << "accretor: " << lyran::printableText(error) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace accretor
