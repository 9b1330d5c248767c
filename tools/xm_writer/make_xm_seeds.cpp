// Writes a few XM files shaped the way trackers write them, and some broken ones, into a
// folder: the seed corpus of the module load fuzzer and sample input for modplay.
#include "tools/xm_writer/xm_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace xm_writer;

Sample rampSample(size_t n, bool sixteen, uint8_t loopType) {
    Sample s;
    s.sixteenBit = sixteen;
    for (size_t i = 0; i < n; ++i) s.points.push_back(int16_t(sixteen ? int(i) * 40 - 20000 : int8_t(i * 3)));
    s.loopType = loopType;
    uint32_t bytes = uint32_t(n) * (sixteen ? 2 : 1);
    s.loopStart = bytes / 4;
    s.loopLength = bytes / 2;
    return s;
}

Song tune() {
    Song s;
    s.name = "seed";
    s.channels = 6;
    s.orders = {0, 1, 2, 1};
    for (int k = 0; k < 3; ++k) {
        Pattern p;
        p.rows = k == 2 ? 32 : 64;
        if (k != 1) {
            for (int r = 0; r < p.rows; r += 4) {
                p.at(r, 0, 6) = {uint8_t(37 + r % 24), 1, 0x40, 0, 0};
                p.at(r + 2, 1, 6) = {uint8_t(49 + r % 12), 2, 0, 0x0A, 0x04};
                p.at(r + 1, 3, 6) = {0, 0, 0x12, 27, 0x32};
            }
            p.at(p.rows - 1, 5, 6) = {97, 0, 0, 33, 0x15};
        }
        s.patterns.push_back(p);
    }
    Instrument a;
    a.samples.push_back(rampSample(3000, false, 1));
    a.samples.push_back(rampSample(2000, true, 2));
    for (size_t n = 48; n < 96; ++n) a.sampleMap[n] = 1;
    a.volumeEnvelope.type = 7;
    a.volumeEnvelope.points = {{0, 64}, {8, 40}, {20, 50}, {40, 0}};
    a.volumeEnvelope.sustainPoint = 1;
    a.volumeEnvelope.loopStartPoint = 1;
    a.volumeEnvelope.loopEndPoint = 2;
    a.panningEnvelope.type = 1;
    a.panningEnvelope.points = {{0, 32}, {30, 0}, {60, 64}};
    a.fadeout = 1024;
    s.instruments.push_back(a);
    Instrument b;
    b.samples.push_back(rampSample(500, false, 0));
    s.instruments.push_back(b);
    s.instruments.push_back(Instrument{});  // no samples
    return s;
}

bool write(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_xm_seeds FOLDER\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = true;
    Song s = tune();
    ok &= write(dir, "tune.xm", writeXm(s));
    std::vector<uint8_t> bytes = writeXm(s);
    bytes.resize(bytes.size() / 2);
    ok &= write(dir, "truncated.xm", bytes);
    Song periods = tune();
    periods.linearFrequencies = false;
    periods.instruments[0].samples[0].finetune = -16;
    ok &= write(dir, "periods.xm", writeXm(periods));
    Song wide = tune();
    wide.channels = 32;
    wide.patterns.resize(1);
    wide.orders = {0, 3};
    ok &= write(dir, "wide.xm", writeXm(wide));
    Song odd = tune();
    odd.instruments[0].sampleHeaderSize = 44;
    odd.instruments[1].headerSizeField = 300;
    odd.headerSizeField = 300;
    ok &= write(dir, "odd_headers.xm", writeXm(odd));
    Song pingPong = tune();
    pingPong.instruments[1].samples[0].loopType = 2;  // an 8-bit loop to unroll beside the 16-bit one
    ok &= write(dir, "ping_pong.xm", writeXm(pingPong));
    Song compact = tune();
    compact.headerSizeField = 20 + uint32_t(compact.orders.size());  // OpenMPT's compact header
    ok &= write(dir, "compact_header.xm", writeXm(compact));
    Song adpcm = tune();
    adpcm.instruments[1].samples[0].modPlugAdpcm = true;
    ok &= write(dir, "adpcm.xm", writeXm(adpcm));
    if (!ok) std::fprintf(stderr, "make_xm_seeds: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
