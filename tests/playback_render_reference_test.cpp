// Whole renders on the virtual card compared with fingerprints of their output: every mixer
// variant (stereo and mono, 8- and 16-bit, linear, segment and EMS addressing, plain,
// interpolating (ramps and linear interpolation) and surround voices, voices that end), whole
// and fine volume steps, the smoothing filter and the song clock at several rates. A change
// to how the player computes its output that changes a single byte shows here.
#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "playback_songs.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"

#include <gtest/gtest.h>


namespace {

using namespace playback_testing;

// The headless host, fingerprinting what the card plays (FNV-1a over the samples, low byte first).
class FingerprintHost : public platform::HeadlessHost {
public:
    FingerprintHost() : HeadlessHost(quietOptions()) {}
    void soundPlayed(const int16_t* samples, size_t frames, platform::SoundFormat format) override {
        for (size_t i = 0; i < frames * format.channels; ++i) {
            uint16_t v = uint16_t(samples[i]);
            hash_ = (hash_ ^ (v & 0xFF)) * 0x100000001B3ull;
            hash_ = (hash_ ^ (v >> 8)) * 0x100000001B3ull;
        }
        frames_ += frames;
        rate_ = format.rate;
        channels_ = format.channels;
    }
    uint64_t hash() const { return hash_; }
    uint64_t frames() const { return frames_; }
    uint32_t rate() const { return rate_; }
    int channels() const { return channels_; }

private:
    static Options quietOptions() {
        Options o;
        o.echoText = false;
        return o;
    }
    uint64_t hash_ = 0xCBF29CE484222325ull;
    uint64_t frames_ = 0;
    uint32_t rate_ = 0;
    int channels_ = 0;
};

// The demo song with more forms in it: channel 1 in surround, channel 3 high enough to step
// past whole sample points, and channel 5 playing a sample without a loop, which ends.
xm_writer::Song referenceSong() {
    xm_writer::Song song = demoSong(8, 2);
    xm_writer::Instrument shot;
    xm_writer::Sample s;
    for (int i = 0; i < 700; ++i) s.points.push_back(int16_t((i * 37) % 200 - 100));
    shot.samples.push_back(s);
    song.instruments.push_back(shot);
    for (xm_writer::Pattern& p : song.patterns) {
        p.at(0, 1, 8).effect = 0x8;
        p.at(0, 1, 8).parameter = 0xA4;
        for (int r = 3; r < 64; r += 8) {
            xm_writer::Cell& high = p.at(r, 3, 8);
            high = {};
            high.note = uint8_t(80 + r % 16);
            high.instrument = 1;
        }
        for (int r = 1; r < 64; r += 16) {
            xm_writer::Cell& one = p.at(r, 5, 8);
            one = {};
            one.note = uint8_t(40 + r % 24);
            one.instrument = 3;
        }
    }
    return song;
}

struct RenderCase {
    const char* name;
    const char* card;
    uint8_t mode;
    uint32_t xmsKilobytes, emsKilobytes;
    uint16_t rate;
    uint8_t interpolation, smoothing, amplification;
    bool fine;  // fine volume steps (modplay's), else whole steps (the show's)
    uint64_t frames;
    uint64_t hash;
    bool linear = false;  // linear interpolation (modplay's), else the ramps (the show's)
    bool fades = false;   // note fades and volume ramps (modplay's), else none (the show's)
};

struct Fingerprint {
    uint64_t frames, hash;
};

Fingerprint render(const std::filesystem::path& dir, const RenderCase& rc) {
    platform::MachineConfig config;
    config.dataDirectory = dir;
    config.extendedKilobytes = rc.xmsKilobytes;
    config.expandedKilobytes = rc.emsKilobytes;
    config.soundCard = rc.card;
    FingerprintHost host;
    platform::Machine machine(host, config);
    platform::MachineScope scope(machine);
    using namespace playback;
    initSound();
    loadModule("REF.XM");
    EXPECT_EQ(player::playerError(), player::LoadError::None) << player::loadMessage();
    PlayerOptions o;
    o.outputMode = rc.mode;
    o.rate = rc.rate;
    o.interpolation = rc.interpolation != 0;
    o.amplification = rc.amplification;
    o.smoothingPasses = rc.smoothing;
    o.volumeResolution = rc.fine ? VolumeResolution::Fine : VolumeResolution::Whole;
    o.interpolationForm = rc.linear ? InterpolationForm::Linear : InterpolationForm::Ramps;
    o.noteFades = rc.fades;
    EXPECT_EQ(applyPlayerOptions(o).outputMode, rc.mode);
    startPlayback();
    machine.wait(3'000'000'000);
    stopPlayback();
    removeSound();
    return {host.frames(), host.hash()};
}

TEST(PlayerRender, WholeRendersKeepTheirFingerprints) {
    ScratchDirectory dir("reference");
    ASSERT_TRUE(xm_writer::writeXmFile(referenceSong(), (dir.path / "REF.XM").string()));
    // clang-format off
    const RenderCase cases[] = {
        {"stereo 16, XMS, interpolating, smoothed", "sb16", 1, 16384, 4096, 44100, 1, 1, 50, false, 135680, 0x2E96D6A972280145ull},
        {"mono 16, XMS, interpolating", "sb16", 3, 16384, 4096, 44100, 1, 0, 50, false, 136192, 0x4172F7FF4C4AD064ull},
        {"stereo 16, EMS, interpolating", "sb16", 1, 0, 4096, 44100, 1, 0, 31, false, 135680, 0x510CBD8252CE5AACull},
        {"stereo 16, conventional, plain, smoothed twice", "sb16", 1, 0, 0, 32000, 0, 2, 80, false, 98816, 0x6A52D5712970B772ull},
        {"mono 16, conventional, interpolating, smoothed thrice", "sb16", 3, 0, 0, 22050, 1, 3, 50, false, 68608, 0x57BC635015D47C46ull},
        {"mono 16, EMS, plain", "sb16", 3, 0, 4096, 11025, 0, 0, 200, false, 34816, 0x68C46F06B1B79C99ull},
        {"stereo 8, XMS, interpolating", "sbpro", 0, 16384, 4096, 21740, 1, 1, 50, false, 67584, 0x4D82486767D4F6DDull},
        {"mono 8, EMS, interpolating", "sbpro", 2, 0, 4096, 44100, 1, 0, 50, false, 135168, 0x55FD377869D01C72ull},
        {"stereo 8, conventional, plain", "sbpro", 0, 0, 0, 16000, 0, 0, 31, false, 48640, 0xEAFD16BC4DF7B931ull},
        {"stereo 16, XMS, interpolating, smoothed, fine steps", "sb16", 1, 16384, 4096, 44100, 1, 1, 50, true, 135680, 0x85FD681BEEDCBAC0ull},
        {"mono 16, EMS, plain, fine steps", "sb16", 3, 0, 4096, 11025, 0, 0, 200, true, 34816, 0x7F52381EAA1520FAull},
        {"stereo 8, conventional, plain, fine steps", "sbpro", 0, 0, 0, 16000, 0, 0, 31, true, 48640, 0x1A3AC17F95A7822Aull},
        {"stereo 16, XMS, linear, fine steps", "sb16", 1, 16384, 4096, 44100, 1, 0, 50, true, 135680, 0x5600346F2F540B51ull, true},
        {"mono 16, conventional, linear, smoothed", "sb16", 3, 0, 0, 22050, 1, 1, 50, false, 68608, 0xB3B4AD80300AB1Full, true},
        {"stereo 16, EMS, linear, fine steps", "sb16", 1, 0, 4096, 44100, 1, 0, 31, true, 135680, 0x1063F3F59E3E2BE8ull, true},
        {"stereo 16, XMS, linear, fine steps, note fades", "sb16", 1, 16384, 4096, 44100, 1, 0, 50, true, 135680, 0xE6FD2BB17DFA9D21ull, true, true},
        {"mono 16, conventional, plain, fine steps, note fades", "sb16", 3, 0, 0, 22050, 0, 0, 50, true, 68608, 0x697DF21FF1C1310Eull, false, true},
    };
    // clang-format on
    for (const RenderCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        Fingerprint f = render(dir.path, rc);
        EXPECT_EQ(f.frames, rc.frames);
        // A change of the output on purpose: this is the render's new fingerprint.
        EXPECT_EQ(f.hash, rc.hash) << std::hex << std::uppercase << "0x" << f.hash << "ull";
    }
}

}  // namespace
