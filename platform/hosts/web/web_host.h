// The browser backend of the WebAssembly build. The page's canvas shows the picture (the
// 320x200 graphics screen, or the text screen drawn as the VGA shows it with the console font);
// keys come from the page; the sound card is pulled by the page, which hands the frames on to
// its audio output a little ahead of it; time is the page's clock. The program's waits suspend
// the main line (ASYNCIFY), so the page's events and its pulls of the card run between them on
// the one thread there is.
//
// In virtual time (the page's ?virtual) it runs like the headless backend: only the program's
// waits advance the clock, keys come from the script, the card plays in step with the clock,
// and the main line yields to the page now and then so that it stays responsive. Refreshes
// named for capture are drawn and read back from the canvas for a test to compare.
//
// The page reaches the one live web host through running() (programs/web/web_api.cpp).
//
// Not modelled: page keys in virtual time (they would make the run differ from the script's),
// key releases, a page that is hidden (the browser slows its timers, so the show falls behind
// and catches up in jumps).
#pragma once

#include "platform/capture/picture/screen_picture.h"
#include "platform/hosts/shared/audio_resampler.h"
#include "platform/hosts/shared/key_script.h"
#include "platform/hosts/shared/scripted_keys.h"
#include "platform/machine/host.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace platform {

class WebHost : public Host {
public:
    struct Options {
        bool virtualTime = false;
        std::vector<ScriptedKey> keys;       // real time too: pressed when the clock passes them
        std::set<uint64_t> captures;         // refresh numbers, counted from 0 as --frames does
        std::filesystem::path fontFile;      // an unpacked 8x16 PSF font; empty: no picture
        // Virtual time: takes the card's output as it is played.
        std::function<void(const int16_t*, size_t, SoundFormat)> soundSink;
    };

    // The card's and the page's counters, for the page to show and a test to read.
    struct Statistics {
        uint64_t refreshes = 0;
        uint64_t soundFrames = 0;       // frames the card played (virtual time) or the page pulled
        uint32_t soundHash = 2166136261u;  // virtual time: FNV-1a of the played samples' bytes
        uint64_t cardBlocks = 0, cardLateBlocks = 0;
    };

    // Throws HostStop when the font cannot be read.
    explicit WebHost(Options options);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // The live web host (the last made), or null; and the counters of the last one that went.
    static WebHost* running();
    static Statistics lastStatistics();

    void attach(Machine& machine) override;
    bool realTime() const override { return !options_.virtualTime; }
    int64_t clock() override;
    void sleepFor(int64_t nanos) override;
    void pollEvents() override;
    void idleForKey() override;
    void refresh(int64_t when) override;
    void videoModeSet(uint8_t mode) override;
    bool attachSound(SoundSource& source) override;
    void detachSound() override;
    void soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) override;
    OutputsEnd programEnded(int exitCode) override;
    void textCleared() override {}
    void textWritten(char, uint8_t) override {}

    // From the page: a key word for the BIOS buffer (ignored in virtual time).
    void pressKey(uint16_t key);
    // From the page's pull of the card: `frames` stereo frames at `rate`; silence before the
    // card is attached or after it is gone.
    void renderAudio(int16_t* out, size_t frames, uint32_t rate);
    Statistics statistics() const;

private:
    // Draws the picture on the display now into the canvas.
    void present(uint64_t refresh);
    void yieldToPage();

    Options options_;
    Machine* machine_ = nullptr;
    int64_t start_ = 0;        // the page's clock at the start, nanoseconds
    int64_t lastYield_ = 0;    // the page's clock, nanoseconds
    ScriptedKeys keys_{options_.keys};
    bool graphics_ = false;
    uint64_t refreshes_ = 0;
    std::unique_ptr<ScreenPicture> screen_;  // null without a font: no picture
    std::vector<uint8_t> rgba_;
    SoundSource* sound_ = nullptr;
    std::unique_ptr<AudioResampler> resampler_;
    Statistics statistics_;
};

}  // namespace platform
