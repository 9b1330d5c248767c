// Renders in every format and at any rate: Ogg Vorbis and Opus beside WAV and FLAC, with the
// song's tags; an extension that names no format refused with the list; and a render at
// 48000 Hz that is the 44100 Hz one's music, as long and with the same spectrum.
#include "command_run.h"
#include "module_files.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testing_support::CommandRun;

CommandRun run(const std::string& commandLine) {
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + commandLine + " 2>&1");
}

std::string showSong() { return std::string(SKV_DATA_DIR) + "/TRV.XM"; }

struct Sound {
    int format = 0, rate = 0, channels = 0;
    std::vector<float> samples;  // interleaved
    std::string title, software, comment;
};

Sound readSound(const std::string& path) {
    Sound d;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return d;
    d.format = info.format;
    d.rate = info.samplerate;
    d.channels = info.channels;
    for (const auto& [kind, text] : {std::pair{SF_STR_TITLE, &d.title}, std::pair{SF_STR_SOFTWARE, &d.software},
                                     std::pair{SF_STR_COMMENT, &d.comment}})
        if (const char* s = sf_get_string(f, kind)) *text = s;
    std::vector<float> block(8192);
    for (sf_count_t n; (n = sf_read_float(f, block.data(), sf_count_t(block.size()))) > 0;)
        d.samples.insert(d.samples.end(), block.begin(), block.begin() + n);
    sf_close(f);
    return d;
}

TEST(ModplayFormats, OggAndOpusWithTags) {
    testing_support::ModuleMachine m;
    const std::string f = m.folder.string() + "/";
    const struct {
        std::string arguments;
        std::string file;
        int format, rate;
    } cases[] = {
        {"-o " + f + "a.ogg", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
        {"-o " + f + "b.OGA", "b.OGA", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
        {"-o " + f + "c.opus", "c.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        {"--rate 24000 -o " + f + "d.opus", "d.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000},
        {"--format ogg -o " + f + "e.wav", "e.wav", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
        {"--format opus -o - > " + f + "g.opus", "g.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        {"-o " + f + "h.flac", "h.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
    };
    const std::string tracker = "make_music";  // the project's own writer saved TRV.XM
    for (const auto& k : cases) {
        SCOPED_TRACE(k.arguments);
        const CommandRun r = run("--seconds 2 " + showSong() + " " + k.arguments);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const Sound s = readSound(f + k.file);
        EXPECT_EQ(s.format, k.format);
        EXPECT_EQ(s.rate, k.rate);
        EXPECT_NEAR(double(s.samples.size()) / 2 / k.rate, 2.0, 0.02);
        if ((k.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
            EXPECT_EQ(s.title, "TRV: winter lights");
            EXPECT_EQ(s.software.rfind(tracker, 0), 0u) << s.software;
            EXPECT_EQ(s.comment, "TRV.XM");
        } else {
            // libsndfile does not read Ogg's comments back: they are in the file as text. Its
            // Opus writer keeps the title and the software (as ENCODER) and has no comment.
            std::ifstream in(f + k.file, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const bool opus = (k.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
            const std::vector<std::string> tags =
                opus ? std::vector<std::string>{"TITLE=TRV: winter lights", "ENCODER=" + tracker}
                     : std::vector<std::string>{"TITLE=TRV: winter lights", "SOFTWARE=" + tracker, "COMMENT=TRV.XM"};
            for (const std::string& tag : tags)
                EXPECT_NE(bytes.find(tag), std::string::npos) << tag;
        }
    }
}

TEST(ModplayFormats, AnUnknownExtensionIsRefusedWithTheList) {
    testing_support::ModuleMachine m;
    for (const char* target : {"x.mp3", "x", "x.wav.bak"}) {
        SCOPED_TRACE(target);
        const CommandRun r = run("-o " + (m.folder / target).string() + " " + showSong());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(".wav, .flac, .ogg (Vorbis), .opus"), std::string::npos) << r.output;
    }
}

// The power in third-octave bands from 100 Hz to 20 kHz, in dB, averaged over windows of
// 8192 frames of the left channel.
std::vector<double> bandLevels(const Sound& s) {
    constexpr size_t kWindow = 8192;
    std::vector<double> power(kWindow / 2, 0);
    const size_t frames = s.samples.size() / 2;
    std::vector<std::complex<double>> x(kWindow);
    for (size_t start = 0; start + kWindow <= frames; start += kWindow) {
        for (size_t i = 0; i < kWindow; ++i)
            x[i] = s.samples[2 * (start + i)] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / kWindow));
        // In-place radix-2 FFT.
        for (size_t i = 1, j = 0; i < kWindow; ++i) {
            size_t bit = kWindow >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(x[i], x[j]);
        }
        for (size_t len = 2; len <= kWindow; len <<= 1) {
            const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
            for (size_t i = 0; i < kWindow; i += len) {
                std::complex<double> u = 1;
                for (size_t k = 0; k < len / 2; ++k, u *= w) {
                    const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * u;
                    x[i + k] = a + b;
                    x[i + k + len / 2] = a - b;
                }
            }
        }
        for (size_t k = 0; k < kWindow / 2; ++k) power[k] += std::norm(x[k]);
    }
    std::vector<double> bands;
    for (double low = 100; low * std::cbrt(2.0) <= 20000; low *= std::cbrt(2.0)) {
        double sum = 0;
        for (size_t k = 0; k < kWindow / 2; ++k) {
            const double hz = double(k) * s.rate / kWindow;
            if (hz >= low && hz < low * std::cbrt(2.0)) sum += power[k];
        }
        // Per frame of the song, so that two rates compare.
        bands.push_back(10 * std::log10(sum / double(frames) / double(s.rate) + 1e-30));
    }
    return bands;
}

TEST(ModplayFormats, AnotherRateHoldsTheSameMusic) {
    testing_support::ModuleMachine m;
    const std::string at44 = (m.folder / "44.wav").string(), at48 = (m.folder / "48.wav").string();
    ASSERT_EQ(run("-o " + at44 + " " + showSong()).exitCode, 0);
    ASSERT_EQ(run("--rate 48000 -o " + at48 + " " + showSong()).exitCode, 0);
    const Sound a = readSound(at44), b = readSound(at48);
    ASSERT_EQ(b.rate, 48000);
    EXPECT_NEAR(double(b.samples.size()) / 2 / 48000, double(a.samples.size()) / 2 / 44100, 0.001);
    const std::vector<double> bandsA = bandLevels(a), bandsB = bandLevels(b);
    ASSERT_EQ(bandsA.size(), bandsB.size());
    for (size_t i = 0; i < bandsA.size(); ++i)
        EXPECT_NEAR(bandsA[i], bandsB[i], 1.0) << "band " << i << " from " << 100 * std::pow(2.0, double(i) / 3) << " Hz";
}

}  // namespace
