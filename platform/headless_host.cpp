#include "platform/headless_host.h"

#include "platform/key_codes.h"
#include "platform/machine.h"
#include "platform/png_file.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace platform {

std::vector<ScriptedKey> parseKeyScript(const std::string& script) {
    std::vector<ScriptedKey> keys;
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find(',', pos);
        if (end == std::string::npos) end = script.size();
        std::string entry = script.substr(pos, end - pos);
        pos = end + 1;
        size_t at = entry.rfind('@');
        if (at == std::string::npos || at == 0 || at + 1 == entry.size())
            throw std::invalid_argument("key script entry '" + entry + "' is not KEY@SECONDS");
        auto key = keyForName(entry.substr(0, at));
        if (!key) throw std::invalid_argument("unknown key '" + entry.substr(0, at) + "' in the key script");
        std::string secs = entry.substr(at + 1);
        size_t used = 0;
        double s = 0;
        try {
            s = std::stod(secs, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != secs.size() || !(s >= 0) || s > 1e6)
            throw std::invalid_argument("bad time '" + secs + "' in the key script");
        keys.push_back({int64_t(std::llround(s * 1e9)), *key});
    }
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.when < b.when; });
    return keys;
}

HeadlessHost::HeadlessHost(Options options) : options_(std::move(options)) {
    if (!options_.framesDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.framesDir, ec);
        csv_ = std::fopen((options_.framesDir / "frames.csv").c_str(), "w");
        if (!csv_) throw HostStop("cannot write frames into " + options_.framesDir.string(), 1);
        std::fputs("frame,seconds\n", csv_);
    }
    if (!options_.wavFile.empty()) {
        std::string error = wav_.open(options_.wavFile);
        if (!error.empty()) throw HostStop(error, 1);
    }
}

HeadlessHost::~HeadlessHost() {
    if (csv_) std::fclose(csv_);
}

void HeadlessHost::attach(Machine& machine) {
    machine_ = &machine;
    machine.timeline.add(*this);
}

int64_t HeadlessHost::nextEvent() const {
    return nextKey_ < options_.keys.size() ? options_.keys[nextKey_].when : kNever;
}

void HeadlessHost::fire(int64_t) {
    machine_->keyboard.push(options_.keys[nextKey_].key);
    ++nextKey_;
}

void HeadlessHost::idleForKey() {
    if (nextKey_ >= options_.keys.size())
        throw HostStop("the program waits for a key and the key script (--keys) has none left", 3);
    machine_->advanceTo(std::max(machine_->now(), options_.keys[nextKey_].when));
}

void HeadlessHost::refresh(int64_t when) {
    if (!csv_ || !graphics_) return;
    std::vector<uint8_t> rgb(320 * 200 * 3);
    displayRgb(machine_->vga, rgb.data());
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", frameNumber_);
    std::string error = writePng(options_.framesDir / name, rgb.data(), 320, 200);
    if (!error.empty()) throw HostStop(error, 1);
    std::fprintf(csv_, "%" PRIu64 ",%.6f\n", frameNumber_, double(when) / 1e9);
    ++frameNumber_;
}

void HeadlessHost::videoModeSet(uint8_t mode) { graphics_ = mode == 0x13; }

void HeadlessHost::soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) {
    if (options_.soundSink) options_.soundSink(samples, frames, format);
    else wav_.write(samples, frames, format);
}

void HeadlessHost::programEnded(int) {
    std::string error = wav_.finish();
    if (!error.empty()) std::fprintf(stderr, "%s: %s\n", options_.wavFile.c_str(), error.c_str());
    if (csv_) std::fflush(csv_);
    std::fflush(stdout);
}

void HeadlessHost::textCleared() {
    if (!options_.echoText) return;
    if (!atLineStart_) std::fputc('\n', stdout);
    atLineStart_ = true;
}

void HeadlessHost::textWritten(char c, uint8_t) {
    if (!options_.echoText || c == '\r') return;
    std::fputc(c, stdout);
    atLineStart_ = c == '\n';
}

}  // namespace platform
