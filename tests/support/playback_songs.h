// XM songs written in code for the playback tests and benchmarks.
#pragma once

#include "tools/xm_writer/xm_writer.h"

#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace playback_testing {

// A looping tone: one period of a sine in `length` points.
inline xm_writer::Sample toneSample(int length, int amplitude) {
    xm_writer::Sample s;
    for (int i = 0; i < length; ++i) s.points.push_back(int16_t(std::lround(amplitude * std::sin(6.283185307 * i / length))));
    s.loopType = 1;
    s.loopStart = 0;
    s.loopLength = uint32_t(length);
    return s;
}

// A song of `channels` voices and `patterns` patterns with notes, envelopes and a few
// effects in every channel, looping its order list once through.
inline xm_writer::Song demoSong(int channels, int patterns = 4) {
    xm_writer::Song song;
    song.channels = uint16_t(channels);
    song.speed = 6;
    song.tempo = 125;
    song.orders.clear();
    for (int p = 0; p < patterns; ++p) song.orders.push_back(uint8_t(p));
    xm_writer::Instrument lead;
    lead.samples.push_back(toneSample(64, 100));
    lead.volumeEnvelope.type = 0x03;
    lead.volumeEnvelope.points = {{0, 64}, {8, 48}, {30, 32}, {60, 0}};
    lead.volumeEnvelope.sustainPoint = 2;
    lead.fadeout = 2048;
    xm_writer::Instrument bass;
    bass.samples.push_back(toneSample(200, 120));
    bass.panningEnvelope.type = 0x05;
    bass.panningEnvelope.points = {{0, 16}, {20, 48}, {40, 16}};
    bass.panningEnvelope.loopStartPoint = 0;
    bass.panningEnvelope.loopEndPoint = 2;
    song.instruments = {lead, bass};
    static const uint8_t scale[8] = {49, 51, 53, 54, 56, 58, 60, 61};
    static const uint8_t effects[6][2] = {{0x0, 0x37}, {0x4, 0x46}, {0xA, 0x02}, {0x1, 0x03}, {0x3, 0x20}, {0x7, 0x33}};
    for (int p = 0; p < patterns; ++p) {
        xm_writer::Pattern pat;
        pat.rows = 64;
        for (int r = 0; r < 64; ++r) {
            for (int c = 0; c < channels; ++c) {
                if ((r + c) % 4 != 0) continue;
                xm_writer::Cell& cell = pat.at(r, c, channels);
                cell.note = uint8_t(scale[(r / 4 + c + p) % 8] - 12 * (c % 2));
                cell.instrument = uint8_t(1 + c % 2);
                const uint8_t* e = effects[(r / 4 + c) % 6];
                cell.effect = e[0];
                cell.parameter = e[1];
                if (r % 16 == 8) cell.volume = 0x30;
            }
            if (r % 16 == 12) pat.at(r, 0, channels).note = 97;  // key off: the lead's fadeout
        }
        song.patterns.push_back(pat);
    }
    return song;
}

// A directory of its own for a test's files, removed at the end.
struct ScratchDirectory {
    std::filesystem::path path;
    explicit ScratchDirectory(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("skv_" + name + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace playback_testing
