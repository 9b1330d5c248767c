// A small song built in code for the playback tests: patterns packed into the heap, samples
// in conventional memory with their guard area, the mixer's tables and a 16-bit output
// buffer, and helpers that run the song clock tick by tick.
#pragma once

#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace playback_testing {

struct Cell {
    uint8_t channel = 0;
    uint8_t note = 0xFF;        // doubled note index, 0xFE key off
    uint8_t instrument = 0xFF;  // doubled
    int volume = -1;            // the volume byte, or none
    int effect = -1;            // effect code, or none
    uint8_t parameter = 0;
};
using Row = std::vector<Cell>;

inline constexpr uint8_t note(int index) { return uint8_t(2 * index); }
inline constexpr uint8_t kC4 = 96;

// The rules the format's loader would set.
inline player::TrackerRules rulesOf(player::SourceFormat format) {
    switch (format) {
    case player::SourceFormat::Xm: return player::kFastTracker2Rules;
    case player::SourceFormat::S3m: return player::kScreamTracker3Rules;
    case player::SourceFormat::Mod: return player::kProTrackerRules;
    case player::SourceFormat::Mtm: return player::kMultiTrackerRules;
    case player::SourceFormat::Format669: return player::kComposer669Rules;
    case player::SourceFormat::None: break;
    }
    return {};
}

struct SongFixture {
    testing_support::TestMachine tm;
    player::Module& m = player::currentModule();

    explicit SongFixture(player::SourceFormat format = player::SourceFormat::Mod, int channels = 4) {
        m.sourceFormat = format;
        m.rules = rulesOf(format);
        m.lastChannel = uint16_t(channels - 1);
        m.initialSpeed = 6;
        m.initialTempo = 125;
        m.globalVolume = 64;
        m.sampleStorage = player::SampleStorage::Conventional;
        for (int n = 0; n < 120; ++n) m.noteValues[n] = uint16_t(player::kPeriodPitchBase - player::kPeriodTable[n]);
        for (int i = 0; i < 768; ++i) m.linearFrequencyTable[i] = player::linearFrequency(i);
    }

    void useLinearFrequencies() {
        m.linearFrequencies = true;
        for (int n = 0; n < 120; ++n) m.noteValues[n] = uint16_t(64 * n);
    }

    // Rows of one pattern; rows beyond the given ones are empty up to `rows`.
    void addPattern(int number, const std::vector<Row>& content, int rows = 64) {
        std::vector<uint8_t> bytes;
        for (int r = 0; r < rows; ++r) {
            if (r < int(content.size())) {
                for (const Cell& c : content[r]) {
                    bool ni = c.note != 0xFF || c.instrument != 0xFF;
                    uint8_t flag = uint8_t(c.channel | (ni ? 0x20 : 0) | (c.volume >= 0 ? 0x40 : 0) | (c.effect >= 0 ? 0x80 : 0));
                    bytes.push_back(flag);
                    if (ni) {
                        bytes.push_back(c.note);
                        bytes.push_back(c.instrument);
                    }
                    if (c.volume >= 0) bytes.push_back(uint8_t(c.volume));
                    if (c.effect >= 0) {
                        bytes.push_back(uint8_t(c.effect));
                        bytes.push_back(c.parameter);
                    }
                }
            }
            bytes.push_back(0);
        }
        platform::FarPtr at = tm.machine.heap.allocate(uint32_t(bytes.size()));
        std::memcpy(tm.machine.heap.host(at), bytes.data(), bytes.size());
        m.patterns[number] = {at, uint16_t(bytes.size())};
        m.patternLastRow[number] = uint8_t(rows - 1);
    }

    void setOrders(const std::vector<int>& orders) {
        m.lastOrderIndex = uint8_t(orders.size() - 1);
        for (size_t i = 0; i < orders.size(); ++i) {
            m.orderList[i] = uint8_t(orders[i]);
            m.orderPatterns[i] = orders[i] >= 0xFE ? platform::FarPtr{} : m.patterns[orders[i]].data;
            m.orderLastRow[i] = orders[i] >= 0xFE ? 63 : m.patternLastRow[orders[i]];
        }
    }

    // A sample in conventional memory: `data` then the guard area.
    void addSample(int index, const std::vector<int8_t>& data, uint16_t volume = 64, uint16_t c4Speed = 8363,
                   uint32_t loopStart = 0, uint32_t loopLength = 0) {
        std::vector<int8_t> stored(data);
        for (int i = 0; i < 512; ++i)
            stored.push_back(loopLength ? data[loopStart + i % loopLength] : int8_t(0));
        platform::FarPtr at = tm.machine.heap.allocate(uint32_t(stored.size()));
        std::memcpy(tm.machine.heap.host(at), stored.data(), stored.size());
        player::Sample& s = m.samples[index];
        s.length = s.storedLength = uint32_t(data.size());
        s.loopStart = loopStart;
        s.loopLength = loopLength;
        s.loops = loopLength ? 1 : 0;
        s.volume = volume;
        s.c4Speed = c4Speed;
        s.dataStart = at.packed();
        uint32_t end = loopLength ? loopStart + loopLength : uint32_t(data.size());
        s.dataEnd = (uint32_t(at.segment) << 16) | uint16_t(at.offset + end);
        s.loopStartAddress = (uint32_t(at.segment) << 16) | uint16_t(at.offset + loopStart);
        m.sampleCount = uint8_t(std::max<int>(m.sampleCount, index + 1));
    }

    // Output settings, tables and a 16-bit buffer; then the song is started.
    void start(uint16_t rate = 1000, uint8_t endMode = 1, uint8_t outputMode = 1) {
        using namespace playback;
        ASSERT_TRUE(allocateMixerTables());
        PlayerSettings& s = settings();
        s.outputMode = outputMode;
        s.amplification = 31;
        s.mixingRate = rate;
        s.endMode = endMode;
        s.masterVolume = 64;
        buildVolumeTable();
        OutputState& o = playerState().output;
        o.sixteenBit = isSixteenBit(outputMode);
        o.bufferSize = o.sixteenBit ? 4096 : 2048;
        o.halfSize = o.bufferSize / 2;
        o.buffer = tm.machine.heap.allocate(o.bufferSize);
        o.bufferHost = tm.machine.heap.host(o.buffer);
        if (!o.sixteenBit) {
            o.staging = tm.machine.heap.allocate(kStagingBytes);
            o.stagingHost = reinterpret_cast<int16_t*>(tm.machine.heap.host(o.staging));
        }
        for (int c = 0; c < 32; ++c) playerState().channels[c].pan = m.channelPanning[c];
        startSongWithoutCard(rate);
    }

    // Runs sub-steps up to and including the next tick.
    void tick() {
        playback::SongState& s = playback::playerState().song;
        uint32_t n = s.subStepsPerTick >= s.subStepCount ? s.subStepsPerTick - s.subStepCount + 1 : 1;
        for (uint32_t i = 0; i < n; ++i) playback::sequencerSubStep();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    playback::Channel& channel(int c) { return playback::playerState().channels[c]; }
    playback::SongState& song() { return playback::playerState().song; }
};

}  // namespace playback_testing
