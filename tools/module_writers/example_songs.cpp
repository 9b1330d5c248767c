#include "tools/module_writers/example_songs.h"

#include "tools/module_writers/mod_writer.h"
#include "tools/module_writers/mtm_writer.h"
#include "tools/module_writers/s3m_writer.h"
#include "tools/module_writers/writer_669.h"

#include <array>
#include <cmath>

namespace module_writers {

namespace {

// One period of a square wave, as 8-bit points.
std::vector<int16_t> square(int points, int amplitude) {
    std::vector<int16_t> v;
    for (int i = 0; i < points; ++i) v.push_back(int16_t(i < points / 2 ? amplitude : -amplitude));
    return v;
}

// One period of a sine, scaled to `amplitude`.
std::vector<int16_t> sine(int points, int amplitude) {
    std::vector<int16_t> v;
    for (int i = 0; i < points; ++i) v.push_back(int16_t(std::lround(amplitude * std::sin(2 * M_PI * i / points))));
    return v;
}

// Decaying noise from a fixed linear congruential sequence.
std::vector<int16_t> drum(int points, int amplitude) {
    std::vector<int16_t> v;
    uint32_t seed = 12345;
    for (int i = 0; i < points; ++i) {
        seed = seed * 1103515245u + 12345u;
        int noise = int((seed >> 16) & 0xFF) - 128;
        v.push_back(int16_t(noise * amplitude / 128 * (points - i) / points));
    }
    return v;
}

std::vector<int8_t> bytes(const std::vector<int16_t>& v) { return std::vector<int8_t>(v.begin(), v.end()); }

// Repeats a period so that a sample is long enough to hear its first notes before the loop.
std::vector<int16_t> repeated(const std::vector<int16_t>& period, int times) {
    std::vector<int16_t> v;
    for (int i = 0; i < times; ++i) v.insert(v.end(), period.begin(), period.end());
    return v;
}

// The tune's bass and lead lines as semitones from C, one entry per 4 rows.
constexpr int kBass[16] = {0, 0, 7, 7, 5, 5, 3, 7, 0, 0, 7, 7, 10, 10, 7, 7};
constexpr int kLead[16] = {12, 15, 19, 15, 17, 15, 14, 12, 12, 15, 19, 22, 24, 22, 19, 17};

}  // namespace

std::vector<uint8_t> exampleS3m() {
    using namespace s3m_writer;
    Song s;
    s.name = "skv example";
    s.orders = {0, 1, 0xFE, 2, 0xFF, 0xFF};
    Sample lead;
    lead.name = "square lead";
    lead.points = repeated(square(32, 90), 32);
    lead.loop = true;
    lead.loopBegin = 0;
    lead.loopEnd = 1024;
    lead.volume = 40;
    Sample bass;
    bass.name = "16-bit bass";
    bass.sixteenBit = true;
    bass.points = repeated(sine(64, 24000), 16);
    bass.loop = true;
    bass.loopBegin = 0;
    bass.loopEnd = 1024;
    bass.c2Speed = 8363;
    Sample snare;
    snare.name = "noise drum";
    snare.points = drum(3000, 110);
    s.samples = {lead, bass, snare};
    for (int k = 0; k < 3; ++k) {
        Pattern p;
        for (int i = 0; i < 16; ++i) {
            int r = i * 4;
            p.at(r, 1) = {note(3 + kBass[i] / 12, kBass[i] % 12), 2, 48, 0, 0};
            if (i % 2 == 1) p.at(r, 2) = {note(4, 0), 3, kNoVolume, 0, 0};
            if (k > 0) p.at(r, 0) = {note(4 + kLead[i] / 12, kLead[i] % 12), 1, kNoVolume, command('H'), 0x24};
        }
        if (k == 1) {
            p.at(2, 0) = {kNoNote, 0, kNoVolume, command('D'), 0x02};
            p.at(3, 0) = {kNoNote, 0, kNoVolume, command('D'), 0x00};
            p.at(30, 0) = {note(5, 7), 0, kNoVolume, command('G'), 0x20};
            p.at(46, 0) = {kNoNote, 0, kNoVolume, command('F'), 0xF2};
            p.at(50, 2) = {note(4, 0), 3, kNoVolume, command('Q'), 0x03};
            p.at(54, 3) = {note(5, 0), 3, 20, command('S'), 0xD3};
        }
        if (k == 2) {
            p.at(0, 3) = {kNoNote, 0, kNoVolume, command('T'), 0x8C};
            p.at(31, 3) = {kNoNote, 0, kNoVolume, command('C'), 0x00};
        }
        s.patterns.push_back(p);
    }
    return writeS3m(s);
}

namespace {

mod_writer::Song modSong(bool fifteen) {
    using namespace mod_writer;
    Song s;
    s.name = fifteen ? "skv soundtracker" : "skv protracker";
    s.signature = fifteen ? "" : "M.K.";
    s.orders = {0, 1, 0, 2};
    Sample lead;
    lead.name = "square lead";
    lead.points = bytes(repeated(square(32, 90), 32));
    lead.volume = 40;
    lead.loopStartWords = 256;
    lead.loopLengthWords = 256;
    Sample bass;
    bass.name = "sine bass";
    bass.points = bytes(repeated(sine(64, 100), 16));
    bass.loopStartWords = 0;
    bass.loopLengthWords = 512;
    bass.finetune = fifteen ? 0 : 2;
    Sample snare;
    snare.name = "noise drum";
    snare.points = bytes(drum(3000, 110));
    s.samples = {lead, bass, snare};
    for (int k = 0; k < 3; ++k) {
        Pattern p;
        for (int i = 0; i < 16; ++i) {
            int r = i * 4;
            p.at(r, 1, 4) = {period(1 + kBass[i] / 12, kBass[i] % 12), 2, 0, 0};
            if (i % 2 == 1) p.at(r, 2, 4) = {period(2, 0), 3, 0, 0};
            if (k > 0) p.at(r, 0, 4) = {period(1 + kLead[i] / 12, kLead[i] % 12), 1, 0, 0};
        }
        if (k == 0) p.at(0, 3, 4) = {0, 0, 0xF, 0x05};
        if (k == 1) {
            p.at(1, 0, 4) = {0, 0, 0x0, 0x37};                   // arpeggio
            p.at(5, 0, 4) = {0, 0, uint8_t(fifteen ? 0x1 : 0xA), 0x02};  // slide up / volume down
            p.at(9, 0, 4) = {0, 0, 0xC, 0x20};
            if (!fifteen) {
                p.at(13, 0, 4) = {period(3, 7), 0, 0x3, 0x10};   // tone portamento
                p.at(17, 0, 4) = {0, 0, 0x4, 0x46};              // vibrato
            }
        }
        if (k == 2) p.at(31, 3, 4) = {0, 0, uint8_t(fifteen ? 0xF : 0xD), uint8_t(fifteen ? 0x03 : 0x00)};
        s.patterns.push_back(p);
    }
    return s;
}

}  // namespace

std::vector<uint8_t> exampleMod() { return mod_writer::writeMod(modSong(false)); }

std::vector<uint8_t> exampleModVariant(const std::string& signature, int channels) {
    mod_writer::Song s = modSong(false);
    s.signature = signature;
    if (mod_writer::isTrackSignature(signature)) {
        // One track per channel of each order position's pattern.
        for (uint8_t order : s.orders) {
            std::array<uint8_t, 4> position{};
            for (int ch = 0; ch < 4; ++ch) {
                std::vector<mod_writer::Cell> track;
                for (int row = 0; row < 64; ++row) track.push_back(s.patterns[order].at(row, ch, 4));
                position[size_t(ch)] = uint8_t(s.tracks.size());
                s.tracks.push_back(track);
            }
            s.positions.push_back(position);
        }
        return mod_writer::writeMod(s);
    }
    for (mod_writer::Pattern& p : s.patterns) {
        mod_writer::Pattern wide;
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < channels; ++ch) wide.at(row, ch, channels) = p.at(row, ch % 4, 4);
        }
        p = wide;
    }
    s.channels = channels;
    return mod_writer::writeMod(s);
}
std::vector<uint8_t> exampleModFifteen() { return mod_writer::writeMod(modSong(true)); }

std::vector<uint8_t> exampleMtm() {
    using namespace mtm_writer;
    Song s;
    s.name = "skv multitracker";
    s.channels = 4;
    s.orders = {0, 1, 0, 1};
    Sample lead;
    lead.name = "square lead";
    lead.points = repeated(square(32, 90), 32);
    lead.loopStart = 0;
    lead.loopEnd = 1024;
    lead.volume = 40;
    Sample bass;
    bass.name = "sine bass";
    bass.points = repeated(sine(64, 100), 16);
    bass.loopStart = 0;
    bass.loopEnd = 1024;
    Sample snare;
    snare.name = "noise drum";
    snare.points = drum(3000, 110);
    s.samples = {lead, bass, snare};
    s.comment = "Tracks of the bass and drums are shared by both patterns.";
    for (int k = 0; k < 2; ++k) {
        std::vector<Cell> cells(64 * 4);
        for (int i = 0; i < 16; ++i) {
            int r = i * 4;
            cells[size_t(r * 4 + 1)] = {uint8_t(13 + kBass[i]), 2, 0, 0};
            if (i % 2 == 1) cells[size_t(r * 4 + 2)] = {25, 3, 0, 0};
            if (k == 1) cells[size_t(r * 4 + 0)] = {uint8_t(25 + kLead[i]), 1, i == 0 ? uint8_t(0xF) : uint8_t(0), i == 0 ? uint8_t(4) : uint8_t(0)};
        }
        s.addPattern(cells);
    }
    return writeMtm(s);
}

std::vector<uint8_t> example669() {
    using namespace writer_669;
    Song s;
    s.message = "skv composer 669 example";
    s.orders = {0, 1, 0, 2};
    Sample lead;
    lead.fileName = "LEAD.SMP";
    lead.points = bytes(repeated(square(32, 90), 32));
    lead.loopStart = 0;
    lead.loopEnd = 1024;
    Sample bass;
    bass.fileName = "BASS.SMP";
    bass.points = bytes(repeated(sine(64, 100), 16));
    bass.loopStart = 0;
    bass.loopEnd = 1024;
    Sample snare;
    snare.fileName = "DRUM.SMP";
    snare.points = bytes(drum(3000, 110));
    s.samples = {lead, bass, snare};
    for (int k = 0; k < 3; ++k) {
        Pattern p;
        p.tempo = uint8_t(k == 2 ? 3 : 4);
        p.breakRow = uint8_t(k == 2 ? 31 : 63);
        for (int i = 0; i < 16; ++i) {
            int r = i * 4;
            p.at(r, 1) = {1 + kBass[i], 1, 12, kNoCommand, 0};
            if (i % 2 == 1) p.at(r, 2) = {25, 2, 15, kNoCommand, 0};
            if (k > 0) p.at(r, 0) = {25 + kLead[i], 0, 10, uint8_t(i == 3 ? 4 : kNoCommand), 3};
        }
        if (k == 1) p.at(20, 0) = {-1, 0, 6, 3, 2};  // frequency adjust, a volume alone
        s.patterns.push_back(p);
    }
    return write669(s);
}

}  // namespace module_writers
