// modplay as a person runs it: where a render goes and what is left when it fails, the rate a
// WAV file states, the cards and modes it offers, its options, and its messages and exit codes.
#include "command_run.h"
#include "module_files.h"
#include "tools/module_writers/s3m_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

using ToolRun = testing_support::CommandRun;

// Runs a shell command line with modplay as its first word; standard error is kept.
ToolRun run(const std::string& commandLine) {
    // The appended 2>&1 belongs to the last command of the line. For a plain call that is modplay,
    // so its messages land in the output; after a pipe it applies to the command behind the pipe
    // instead.
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + commandLine + " 2>&1");
}

// Reads the file in binary mode, byte for byte. A file that cannot be opened gives an empty
// vector, so the tests that index into the result assert its size first.
std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian 32-bit value at `at`: the bytes 44 AC 00 00 give 0xAC44, which is 44100. The top
// byte is widened before its shift, because as a promoted int a value of 0x80 or more would be
// moved into the sign bit. There is no bounds check, so at + 3 must lie inside b.
uint32_t field32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

// One pattern playing one sample.
s3m_writer::Song oneSampleS3m() {
    s3m_writer::Song s;
    s3m_writer::Pattern p;
    p.at(0, 0) = {s3m_writer::note(4, 0), 1, 40, 0, 0};
    s.patterns.push_back(p);
    s3m_writer::Sample sample;
    // A sawtooth from -128 to 126 in steps of 2 that starts over every 128 points: i = 127 gives
    // 126, i = 128 gives -128 again.
    for (int i = 0; i < 1000; ++i) sample.points.push_back(int16_t((i * 2) % 256 - 128));
    s.samples.push_back(sample);
    return s;
}

std::string showSong() { return std::string(SKV_DATA_DIR) + "/TRV.XM"; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Names in the folder other than the ones given: a render's leftovers.
std::vector<std::string> othersIn(const std::filesystem::path& folder, std::vector<std::string> known) {
    // Looks at the folder itself, not into its subfolders. The iteration order is unspecified, so
    // the result suits a comparison with an empty list but not with a list of several names.
    std::vector<std::string> others;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

// Each case aims a failing run at an old.wav that holds known bytes. The first two pass --force
// and fail because of their input, so permission to replace the target must not cost its content;
// the third fails because --force is absent.
TEST(ModplayOutput, AFailedRenderLeavesTheTargetAsItWas) {
    testing_support::ModuleMachine m;
    m.put("song.xm", xm_writer::writeXm(testing_support::smallSong()));
    // The extension says XM but the content is plain text, so the refusal has to come from the
    // bytes and not from the name.
    m.put("text.xm", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    const struct {
        const char* arguments;  // the target is old.wav in the folder
        const char* says;
    } cases[] = {
        {"--force text.xm", "not a module this player knows"},
        {"--force missing.xm", "no such file"},
        {"song.xm", "exists (use --force to replace it)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.arguments);
        // Written anew for each case, so that damage done by one case cannot show up in the next.
        m.put("old.wav", std::vector<uint8_t>{'g', 'o', 'o', 'd'});
        // Run from the folder, with the names as a user types them.
        ToolRun r = run("--version >/dev/null; cd " + m.folder.string() + " && " + SKV_BIN_DIR +
                        "/modplay -o old.wav " + k.arguments + " --seconds 1");
        // run() puts a modplay call in front of the line, which the throwaway --version takes up.
        // The exit code is that of the list after the semicolon, so it comes from the render once
        // cd has succeeded.
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(contains(r.output, k.says)) << r.output;
        EXPECT_EQ(bytesOf(m.folder / "old.wav"), (std::vector<uint8_t>{'g', 'o', 'o', 'd'}));
        // A partly written temporary file beside the target would show up here. missing.xm is not
        // in the known names because nothing may create it.
        EXPECT_EQ(othersIn(m.folder, {"song.xm", "text.xm", "old.wav"}), std::vector<std::string>{});
    }
}

// On Linux /dev/full can be opened, but writes to it fail as if the disk were full. The error
// therefore appears only while data is written or flushed, after the target was opened, and it
// must still reach the exit code and name the target.
TEST(ModplayOutput, AWriteErrorFailsTheRun) {
    ToolRun r = run("--force -o /dev/full --seconds 1 " + showSong());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "/dev/full")) << r.output;
}

TEST(ModplayOutput, AReplacedFileIsComplete) {
    testing_support::ModuleMachine m;
    // Ten bytes are fewer than a WAV header has, so nothing of the old content can pass for a
    // finished render.
    m.put("old.wav", std::vector<uint8_t>(10, 'x'));
    ToolRun r = run("--force -o " + (m.folder / "old.wav").string() + " --seconds 1 " + showSong());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<uint8_t> b = bytesOf(m.folder / "old.wav");
    // Guards the unsigned subtractions and the header reads below, which need at least 44 bytes.
    ASSERT_GT(b.size(), 44u);
    // One second is 44100 frames of 4 bytes, two channels of 16 bits, or 176400 bytes. The
    // tolerance is one block of 16 frames, 64 bytes.
    EXPECT_NEAR(double(b.size() - 44), 44100.0 * 4, 16 * 4);
    // The data size at offset 40 counts the samples alone, and the RIFF size at offset 4 counts
    // everything after its own first 8 bytes. With 176400 bytes of samples these are 176400 and
    // 176436.
    EXPECT_EQ(field32(b, 40), b.size() - 44);
    EXPECT_EQ(field32(b, 4), b.size() - 8);
    EXPECT_EQ(othersIn(m.folder, {"old.wav"}), std::vector<std::string>{});
}

// Standard output: a stream's header states the render's length, known before it starts from
// a run of the song's sequencer, and holds that many frames; a regular file behind
// /dev/stdout gets its sizes at the end.
TEST(ModplayOutput, StandardOutput) {
    testing_support::ModuleMachine m;
    const std::string out = (m.folder / "out.wav").string();
    const struct {
        const char* target;
        const char* redirect;
    } cases[] = {
        {"-", " | cat > "},
        {"/dev/stdout", " | cat > "},
        {"-", " > "},
        {"/dev/stdout", " > "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.target) + k.redirect);
        std::string command = std::string(SKV_BIN_DIR) + "/modplay -o " + k.target + " --seconds 1 " + showSong() +
                              " 2>/dev/null" + k.redirect + out;
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::vector<uint8_t> b = bytesOf(out);
        ASSERT_GT(b.size(), 44u);
        EXPECT_EQ(b.size() - 44, 44100u * 4);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(field32(b, 24), 44100u);
        EXPECT_EQ(field32(b, 4), b.size() - 8);
        EXPECT_EQ(field32(b, 40), b.size() - 44);
    }
}

// The README's own line: a whole song streamed into sox, which warns of a length that does
// not match ("Premature EOF") and of nothing else; the stream holds the song's frames, to the
// few of its last block.
TEST(ModplayOutput, AStreamedSongIsReadBySoxWithoutAWarning) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    testing_support::ModuleMachine m;
    const std::string file = (m.folder / "file.wav").string(), flac = (m.folder / "stream.flac").string();
    ASSERT_EQ(run("-o " + file + " " + showSong()).exitCode, 0);
    for (const char* options : {"", "--rate 48000 ", "--start 20 ", "--format wav-float "}) {
        SCOPED_TRACE(options);
        const ToolRun r = testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay -o - " + options +
                                                      showSong() + " | sox -t wav - " + flac + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }
    const ToolRun whole = testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay -o - " + showSong() +
                                                      " | sox -t wav - -t wav - 2>&1 | wc -c");
    EXPECT_NEAR(std::stod(whole.output), double(bytesOf(file).size()), 16 * 4);
}

// A WAV file has the rate asked for: the card mixes at the nearest rate it plays, and a rate
// the card does not play is resampled to. Without --rate the file has the card's own rate.
// The card's range is a note for --verbose.
TEST(ModplayOutput, TheRateIsTheOneAskedFor) {
    testing_support::ModuleMachine m;
    const std::string out = (m.folder / "rate.wav").string();
    const struct {
        const char* arguments;
        uint32_t rate;
        uint16_t channels;
        const char* note;  // on standard error; empty: none
    } cases[] = {
        {"--rate 44100", 44100, 2, ""},
        {"--rate 22050", 22050, 2, ""},
        {"--rate 48000", 48000, 2, ""},
        {"--rate 96000", 96000, 2, ""},
        {"--rate 192000", 192000, 2, ""},
        {"--rate 8000", 8000, 2, ""},
        {"--verbose --rate 48000", 48000, 2, "the sound card plays 8000 to 45000 Hz in this mode; mixing at 44100 Hz"},
        {"--card sbpro --mode 0", 21739, 2, ""},
        {"--card sbpro --mode 0 --rate 44100", 44100, 2, ""},
        {"--card sbpro --mode 0 --verbose --rate 44100", 44100, 2, "plays 8000 to 21740 Hz in this mode"},
        {"--card sbpro --mode 2 --rate 22050", 22050, 1, ""},
        {"--card sbpro --mode 2 --verbose --rate 22050", 22050, 1, "the card's nearest rate to 22050 Hz is 21739 Hz"},
        {"--mode 3 --rate 32000", 32000, 1, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.arguments);
        ToolRun r = run("--force -o " + out + " --seconds 1 " + k.arguments + " " + showSong());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<uint8_t> b = bytesOf(out);
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(field32(b, 24), k.rate);
        EXPECT_EQ(b[22], k.channels);
        // One second of the song at the stated rate, to the card's block of 16 frames.
        EXPECT_NEAR(double(field32(b, 40)) / (2.0 * k.channels), double(k.rate), 16.0 * k.rate / 8000);
        if (*k.note) {
            EXPECT_TRUE(contains(r.output, k.note)) << r.output;
        } else {
            EXPECT_FALSE(contains(r.output, "note:")) << r.output;
        }
    }
}

// A sound file as libsndfile reads it: its format, rate and channels, and its samples as
// 16-bit values and as floats.
struct Decoded {
    int format = 0, rate = 0, channels = 0;
    std::vector<int16_t> shorts;
    std::vector<float> floats;
};

Decoded decode(const std::string& path) {
    Decoded d;
    // The file is opened once per sample type, so that both passes start at its first sample. The
    // header fields are simply set again to the same values in the second pass.
    for (bool asFloat : {false, true}) {
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        // The fields keep their defaults when the file cannot be opened; a format of 0 then fails
        // the caller's format check.
        if (!f) return d;
        d.format = info.format;
        d.rate = info.samplerate;
        d.channels = info.channels;
        std::vector<int16_t> shorts(4096);
        std::vector<float> floats(4096);
        // A streamed FLAC file does not say its length: read to its end.
        for (;;) {
            // These calls count single samples, not frames, and want a multiple of the channel
            // count. 4096 fits both mono and stereo.
            sf_count_t n = asFloat ? sf_read_float(f, floats.data(), sf_count_t(floats.size()))
                                   : sf_read_short(f, shorts.data(), sf_count_t(shorts.size()));
            if (n <= 0) break;
            // Only the n samples just read are appended; the rest of the buffer may still hold
            // older ones after a short last read.
            if (asFloat) d.floats.insert(d.floats.end(), floats.begin(), floats.begin() + n);
            else d.shorts.insert(d.shorts.end(), shorts.begin(), shorts.begin() + n);
        }
        sf_close(f);
    }
    return d;
}

// FLAC (by the extension or --format, to a file or a stream) holds the WAV's samples; float WAV
// holds each of them exactly as sample / 32768.
TEST(ModplayOutput, FlacAndFloatHoldTheSamples) {
    testing_support::ModuleMachine m;
    // The folder ends in a slash and the shared options begin with a space, so both can be joined
    // directly to a file name.
    const std::string f = m.folder.string() + "/", song = " --seconds 1 --rate 22050 " + showSong();
    ASSERT_EQ(run("-o " + f + "plain.wav" + song).exitCode, 0);
    const Decoded plain = decode(f + "plain.wav");
    ASSERT_EQ(plain.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 22050 stereo frames are 44100 single samples; 32 of them are one block of 16 frames.
    ASSERT_NEAR(double(plain.shorts.size()), 22050.0 * 2, 32);
    // b.FLAC shows that the case of the extension does not matter, and c.wav that --format wins
    // over the extension. The "-" targets have no extension, so --format alone decides there.
    const struct {
        std::string command;  // writes `file`
        const char* file;
        int format;
    } cases[] = {
        {"-o " + f + "a.flac" + song, "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"-o " + f + "b.FLAC" + song, "b.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"--format flac -o " + f + "c.wav" + song, "c.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"--format flac -o -" + song + " | cat > " + f + "d.flac", "d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"--format wav-float -o " + f + "e.wav" + song, "e.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"--format wav-float -o -" + song + " > " + f + "g.wav", "g.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        ToolRun r = run(k.command);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const Decoded d = decode(f + k.file);
        EXPECT_EQ(d.format, k.format);
        EXPECT_EQ(d.rate, 22050);
        EXPECT_EQ(d.channels, 2);
        // The submask keeps the encoding and drops the container. PCM files must give back the
        // same 16-bit values; the float file is compared through its floats.
        if ((k.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
            EXPECT_EQ(d.shorts, plain.shorts);
        } else {
            // The loop indexes plain.shorts by the length of d.floats, so a difference in length
            // has to end the test first.
            ASSERT_EQ(d.floats.size(), plain.shorts.size());
            // Exact comparison works because 32768 is a power of two and a float holds any 16-bit
            // integer: 16384 becomes 0.5 and -32768 becomes -1, without rounding.
            for (size_t i = 0; i < d.floats.size(); ++i)
                ASSERT_EQ(d.floats[i], float(plain.shorts[i]) / 32768.0f) << "sample " << i;
        }
    }
}

// An unknown card is bad usage and ends with 2, whereas a mode the card lacks is replaced and the
// render goes on with exit code 0.
TEST(ModplayOptions, CardsAndModes) {
    ToolRun sb2 = run("--card sb2 " + showSong());
    EXPECT_EQ(sb2.exitCode, 2);
    EXPECT_TRUE(contains(sb2.output, "--card")) << sb2.output;
    testing_support::ModuleMachine m;
    const std::string out = (m.folder / "mode.wav").string();
    // The replacement keeps the channel count and changes the sample width: 0 and 1 are the stereo
    // pair, 2 and 3 the mono pair.
    const struct {
        const char* arguments;
        const char* note;
    } cases[] = {
        {"--mode 0", "this sound card has no stereo 8-bit output; playing stereo 16-bit (mode 1)"},
        {"--mode 2", "this sound card has no mono 8-bit output; playing mono 16-bit (mode 3)"},
        {"--card sbpro --mode 1", "this sound card has no stereo 16-bit output; playing stereo 8-bit (mode 0)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.arguments);
        ToolRun r = run("--force -o " + out + " --seconds 0.5 " + k.arguments + " " + showSong());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(contains(r.output, k.note)) << r.output;
    }
    EXPECT_TRUE(contains(run("--help").output, "the SB16 plays 0 as 1"));
}

// modplay has a module player's options, not the show's host options.
TEST(ModplayOptions, OnlyAPlayersOptions) {
    // The help text is searched for substrings, so a new option whose name merely begins with one
    // of the excluded names would fail this test too.
    ToolRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--headless", "--keys", "--frames", "--wav", "--fullscreen", "--scale", "--data",
                               "--v86"})
        EXPECT_FALSE(contains(help.output, option)) << option;
    for (const char* option : {"--card", "--xms", "--ems", "--verbose", "--output", "--info", "--rate"})
        EXPECT_TRUE(contains(help.output, option)) << option;
    ToolRun headless = run("--headless --wav h.wav " + showSong());
    EXPECT_EQ(headless.exitCode, 2) << headless.output;
}

// What is wrong, in words; exit code 1 when a file fails, 2 for bad usage.
TEST(ModplayMessages, SayWhatIsWrong) {
    testing_support::ModuleMachine m;
    m.put("song.xm", xm_writer::writeXm(testing_support::smallSong()));
    m.put("notes.txt", std::vector<uint8_t>(3000, 'a'));
    std::filesystem::create_directory(m.folder / "folder.xm");
    s3m_writer::Song s3m = oneSampleS3m();
    s3m.samples[0].lengthField = 0x0FFFFFFF;
    m.put("damaged.s3m", s3m_writer::writeS3m(s3m));
    xm_writer::Song old = testing_support::smallSong();
    old.version = 0x0103;
    m.put("old.xm", xm_writer::writeXm(old));
    std::vector<uint8_t> whole = xm_writer::writeXm(testing_support::smallSong());
    m.put("header.xm", std::vector<uint8_t>(whole.begin(), whole.begin() + 200));
    m.put("cut.xm", std::vector<uint8_t>(whole.begin(), whole.end() - 100));
    const std::string f = m.folder.string() + "/";
    const struct {
        std::string arguments;
        int exitCode;
        const char* says;
        bool onlyTheMessage = true;
    } cases[] = {
        {"--info " + f + "folder.xm", 1, "folder.xm: is a directory"},
        {"--info " + f + "notes.txt", 1, "notes.txt: not a module this player knows"},
        {"--info " + f + "missing.xm", 1, "missing.xm: no such file"},
        // Its sample claims more than the file holds: it is cut, and plays what there is.
        {"--info " + f + "damaged.s3m", 0, "damaged.s3m: warning: the file ends inside sample 1; 1 sample is silent",
         false},
        {"--info " + f + "old.xm", 1, "older than version 1.04"},
        {"--info " + f + "header.xm", 1, "header.xm: the file is cut short"},
        {"-o " + f + "cut.wav " + f + "cut.xm", 0, "cut.xm: warning: the file ends inside instrument 2; 1 instrument is silent"},
        {"--info " + f + "song.xm " + f + "missing.xm", 1, "no such file", false},
        {"--seconds abc " + f + "song.xm", 2, "\"abc\" is not a number of seconds"},
        {"--seconds nan " + f + "song.xm", 2, "\"nan\" is not a number of seconds"},
        {"--seconds inf " + f + "song.xm", 2, "\"inf\" is not a number of seconds"},
        {"--seconds 0 " + f + "song.xm", 2, "above 0"},
        {"--seconds -3 " + f + "song.xm", 2, "above 0"},
        {"--no-such-option " + f + "song.xm", 2, "--no-such-option"},
        {"--mute 0 " + f + "song.xm", 2, "--mute: \"0\" is not a list of channels 1 to 32"},
        {"--mute 33 " + f + "song.xm", 2, "not a list of channels"},
        {"--mute 1, " + f + "song.xm", 2, "not a list of channels"},
        {"--solo 4-2 " + f + "song.xm", 2, "--solo: \"4-2\" is not a list"},
        {"--solo 1x " + f + "song.xm", 2, "not a list of channels"},
        {"--seek -1 " + f + "song.xm", 2, "--seek: give a time from 0"},
        {"--seek 1 --start 1 " + f + "song.xm", 2, "excludes"},
        {"--format mp3 -o x.mp3 " + f + "song.xm", 2, "\"mp3\" is not one of wav, wav-float, flac"},
        {"--format flac " + f + "song.xm", 2, "--format goes with -o"},
        {"--start 9 -o " + f + "x.wav " + f + "song.xm", 1, "--start 9: the song's orders are 0 to"},
        {"--seek 999 -o " + f + "x.wav " + f + "song.xm", 1, "--seek 999: the song ends before that"},
        {"", 2, "no module file given"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.arguments);
        ToolRun r = run(k.arguments);
        EXPECT_EQ(r.exitCode, k.exitCode) << r.output;
        EXPECT_TRUE(contains(r.output, k.says)) << r.output;
        if (k.onlyTheMessage) {
            EXPECT_LT(r.output.size(), 400u) << r.output;
        }
        EXPECT_FALSE(contains(r.output, "XMS insufficient")) << r.output;
    }
}

}  // namespace
