// Helpers of the S3M, MOD, MTM and 669 loader tests: the converted Patterns read back as rows
// of entries, and small songs of each format written with the module writers.
#pragma once

#include "module_checks.h"
#include "module_files.h"
#include "platform/machine/machine.h"
#include "player/loading/module.h"
#include "tools/module_writers/mod_writer.h"
#include "tools/module_writers/mtm_writer.h"
#include "tools/module_writers/s3m_writer.h"
#include "tools/module_writers/writer_669.h"

#include <cstdint>
#include <vector>

namespace testing_support {

struct Entry {
    int channel = 0;
    bool pair = false, hasVolume = false, hasEffect = false;
    uint8_t note = player::kNoNote, instrument = player::kNoInstrument, volume = 0, effect = 0, parameter = 0;
};
using Row = std::vector<Entry>;

// The rows of a converted Pattern; an entry cut by the end of the block is dropped.
inline std::vector<Row> patternRowsOf(int pattern) {
    const player::PatternSlot& slot = player::currentModule().patterns[size_t(pattern)];
    std::vector<Row> rows;
    if (slot.data.isNull()) return rows;
    const uint8_t* d = platform::pc().memory.at(slot.data);
    uint32_t at = 0;
    Row row;
    auto next = [&]() -> uint8_t { return at < slot.size ? d[at++] : 0; };
    while (at < slot.size) {
        uint8_t flag = next();
        if (flag == player::kRowEnd) {
            rows.push_back(row);
            row.clear();
            continue;
        }
        Entry e;
        e.channel = flag & 0x1F;
        if ((e.pair = flag & 0x20)) e.note = next(), e.instrument = next();
        if ((e.hasVolume = flag & 0x40)) e.volume = next();
        if ((e.hasEffect = flag & 0x80)) e.effect = next(), e.parameter = next();
        row.push_back(e);
    }
    return rows;
}

// The entry of a channel in a row, or an empty entry with channel -1.
inline Entry entryAt(const std::vector<Row>& rows, int row, int channel) {
    if (size_t(row) < rows.size()) {
        for (const Entry& e : rows[size_t(row)]) {
            if (e.channel == channel) return e;
        }
    }
    Entry none;
    none.channel = -1;
    return none;
}

inline bool patternIsEmpty(int pattern) {
    std::vector<Row> rows = patternRowsOf(pattern);
    if (rows.size() != size_t(player::kDefaultRows)) return false;
    for (const Row& r : rows) {
        if (!r.empty()) return false;
    }
    return true;
}

inline std::vector<int8_t> signedRamp(size_t n, int step = 1) {
    std::vector<int8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = int8_t(int(i) * step);
    return v;
}

}  // namespace testing_support

#include "drivers/xms_driver.h"

namespace testing_support {

// The stored bytes of a loaded Sample and its guard area, for XMS or conventional storage.
inline std::vector<int8_t> storedSample(const player::Sample& s, uint32_t extra = 0) {
    uint32_t n = s.storedLength + extra;
    if (!s.hasData()) return {};
    const uint8_t* d = player::currentModule().sampleStorage == player::SampleStorage::Xms
                           ? drivers::flatMemory(s.dataStart, n)
                           : platform::pc().memory.at(platform::FarPtr::fromPacked(s.dataStart));
    return std::vector<int8_t>(d, d + n);
}

}  // namespace testing_support
