// The SDL2 window's bell: a short square-wave tone queued on a sound device
// opened at the first bell; no device means a silent bell.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numbers.h"
#include "base/printable_text.h"
#include "sdl_window.h"

namespace display::sdl {

namespace {

constexpr int kBeepFrequencyHz = 800;
constexpr double kBeepSeconds = 0.15;
constexpr double kBeepVolume = 0.15;  // of full scale

// ALSA reports a missing sound card on stderr, several lines for each device
// it tries. SDL loads the same library when its sound starts: a handler that
// says nothing, set first, keeps a machine without sound quiet.
void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaMessages() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;  // no ALSA: nothing will speak
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    const auto setHandler =
        reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) {
        setHandler(&quietAlsaHandler);
    }
}

}  // namespace

void SdlBackend::openAudio() {
    audioTried_ = true;
    silenceAlsaMessages();
    // No sound device means a silent bell. Only when the user named a sound
    // system (SDL_AUDIODRIVER) and it cannot be had does one line say so.
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    const auto noSound = [&] {
        if (named != nullptr && *named != '\0') {
            // The name is the user's text, SDL's reason may echo it.
            std::fprintf(stderr, "%s: no sound through %s: %s\n", title_.c_str(),
                         lyran::printableText(named).c_str(),
                         lyran::printableText(SDL_GetError()).c_str());
        }
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noSound();
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ == 0) {
        noSound();
        return;
    }
    // A square wave with 5 ms ramps at both ends, so the tone starts and stops
    // without a click.
    const int rate = have.freq > 0 ? have.freq : want.freq;
    const int samples = num::roundToInt32(rate * kBeepSeconds);
    const int ramp = std::max(1, rate / 200);
    const double amplitude = 32767.0 * kBeepVolume;
    tone_.assign(static_cast<std::size_t>(samples), 0);
    for (int i = 0; i < samples; ++i) {
        const double phase = std::fmod(static_cast<double>(i) * kBeepFrequencyHz / rate, 1.0);
        const double envelope = std::min(
            {1.0, static_cast<double>(i) / ramp, static_cast<double>(samples - 1 - i) / ramp});
        const double value = (phase < 0.5 ? amplitude : -amplitude) * envelope;
        tone_[static_cast<std::size_t>(i)] = num::roundToInt16(value);
    }
    SDL_PauseAudioDevice(audio_, 0);
}

void SdlBackend::beep() {
    const HostLibraryCalls hostCalls;
    if (!audioTried_) {
        openAudio();
    }
    if (audio_ == 0 || tone_.empty()) {
        return;
    }
    const Uint32 toneBytes = static_cast<Uint32>(tone_.size() * sizeof(std::int16_t));
    // Bells rung in a burst do not pile up into a long drone.
    if (SDL_GetQueuedAudioSize(audio_) > toneBytes) {
        return;
    }
    SDL_QueueAudio(audio_, tone_.data(), toneBytes);
}

}  // namespace display::sdl
