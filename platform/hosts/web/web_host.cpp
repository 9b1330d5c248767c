#include "platform/hosts/web/web_host.h"

#include "platform/machine/machine.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Real time: the longest the main line runs without letting the page's events and audio
// callback in (a scene that polls the retrace bit waits without sleeping).
constexpr int64_t kRealTimeSliceNanos = 8'000'000;
// Virtual time: how long it runs before the page gets a turn and a picture.
constexpr int64_t kVirtualSliceNanos = 30'000'000;

// The page's side, in show.js: Module.page.
EM_JS(void, skv_page_present, (const uint8_t* rgba, int width, int height), {
    Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, skv_page_capture, (double refresh), { Module.page.capture(refresh); });
EM_JS(void, skv_page_ended, (int code), { Module.page.ended(code); });
// A turn for the page's events without the clamping of nested timeouts.
EM_ASYNC_JS(void, skv_page_yield, (), { await Module.page.yieldSoon(); });

int64_t pageNanos() { return int64_t(emscripten_get_now() * 1e6); }

// The page talks to one host at a time: the program's thread makes them one after another.
WebHost* runningHost = nullptr;
WebHost::Statistics statisticsOfLastHost;

// Where the web build packs the console font.

}  // namespace

WebHost::WebHost(Options options) : options_(std::move(options)) {
    if (!options_.fontFile.empty()) screen_ = std::make_unique<ScreenPicture>(options_.fontFile);
    start_ = lastYield_ = pageNanos();
    runningHost = this;
}

WebHost::~WebHost() {
    if (runningHost != this) return;
    statisticsOfLastHost = statistics();
    runningHost = nullptr;
}

WebHost* WebHost::running() { return runningHost; }

WebHost::Statistics WebHost::lastStatistics() { return statisticsOfLastHost; }

void WebHost::attach(Machine& machine) {
    machine_ = &machine;
    keys_.attach(machine);
}

int64_t WebHost::clock() { return pageNanos() - start_; }

void WebHost::yieldToPage() {
    lastYield_ = pageNanos();
    skv_page_yield();
}

void WebHost::sleepFor(int64_t nanos) {
    lastYield_ = pageNanos();
    emscripten_sleep(unsigned(std::max<int64_t>(1, (nanos + 999'999) / 1'000'000)));
}

void WebHost::pollEvents() {
    if (options_.virtualTime || pageNanos() - lastYield_ < kRealTimeSliceNanos) return;
    yieldToPage();
}

void WebHost::idleForKey() {
    if (options_.virtualTime) {
        keys_.advanceToNext("?keys=");
        return;
    }
    sleepFor(4'000'000);
}

void WebHost::pressKey(uint16_t key) {
    if (machine_ && !options_.virtualTime) machine_->keyboard.push(key);
}

void WebHost::present(uint64_t refresh) {
    if (!screen_) return;
    screen_->take(*machine_, graphics_, refresh);
    const int width = screen_->width(), height = screen_->height();
    const uint8_t* indices = screen_->indices();
    const uint8_t* palette = screen_->palette();
    const size_t pixels = size_t(width) * size_t(height);
    rgba_.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* c = palette + size_t(indices[i]) * 3;
        rgba_[i * 4] = c[0];
        rgba_[i * 4 + 1] = c[1];
        rgba_[i * 4 + 2] = c[2];
        rgba_[i * 4 + 3] = 255;
    }
    skv_page_present(rgba_.data(), width, height);
}

void WebHost::refresh(int64_t) {
    const uint64_t refresh = refreshes_++;
    statistics_.refreshes = refreshes_;
    if (!options_.virtualTime) {
        present(refresh);
        return;
    }
    const bool capture = options_.captures.count(refresh) != 0;
    const bool turn = pageNanos() - lastYield_ >= kVirtualSliceNanos;
    if (capture || turn) present(refresh);
    if (capture) skv_page_capture(double(refresh));
    if (turn) yieldToPage();
}

void WebHost::videoModeSet(uint8_t mode) { graphics_ = mode == video_mode::kGraphics; }

bool WebHost::attachSound(SoundSource& source) {
    if (options_.virtualTime) return false;
    sound_ = &source;
    return true;
}

void WebHost::detachSound() {
    sound_ = nullptr;
    resampler_.reset();
}

void WebHost::renderAudio(int16_t* out, size_t frames, uint32_t rate) {
    if (!sound_) {
        std::fill(out, out + frames * 2, int16_t(0));
        return;
    }
    if (!resampler_) resampler_ = std::make_unique<AudioResampler>(rate);
    resampler_->render(*sound_, out, frames);
    statistics_.soundFrames += frames;
}

void WebHost::soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) {
    if (options_.soundSink) options_.soundSink(samples, frames, format);
    // The same bytes as the data of the headless run's WAV file, little-endian words.
    uint32_t h = statistics_.soundHash;
    for (size_t i = 0; i < frames * format.channels; ++i) {
        const auto word = uint16_t(samples[i]);
        h = (h ^ (word & 0xFF)) * 16777619u;
        h = (h ^ (word >> 8)) * 16777619u;
    }
    statistics_.soundHash = h;
    statistics_.soundFrames += frames;
}

WebHost::Statistics WebHost::statistics() const {
    Statistics s = statistics_;
    if (machine_ && machine_->soundBlaster) {
        const auto card = machine_->soundBlaster->statistics();
        s.cardBlocks = card.blocks;
        s.cardLateBlocks = card.lateBlocks;
    }
    return s;
}

OutputsEnd WebHost::programEnded(int exitCode) {
    statistics_ = statistics();  // the card goes with the machine
    present(refreshes_);
    machine_ = nullptr;
    skv_page_ended(exitCode);
    return {};
}

}  // namespace platform
