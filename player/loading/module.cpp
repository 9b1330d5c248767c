#include "player/loading/module.h"

#include "platform/machine.h"

#include <cmath>

namespace player {

namespace {

struct ModuleState {
    Module module;
    uint16_t error = 0;
};

// The song belongs to one program run: a new machine starts with an empty Module.
ModuleState& state() { return platform::programUnit<ModuleState>(); }

}  // namespace

Module& currentModule() { return state().module; }

uint16_t& playerError() { return state().error; }

EnvelopePoint envelopePoint(const Envelope& envelope, int i) {
    if (envelope.points.isNull() || i < 0 || i >= kEnvelopePoints) return {};
    const platform::Memory& memory = platform::pc().memory;
    uint32_t at = envelope.points.linear() + uint32_t(i) * 4;
    return {memory.read16(at), memory.read16(at + 2)};
}

uint8_t sampleForNote(const Instrument& instrument, int xmNote) {
    if (instrument.sampleMap.isNull() || xmNote < 0 || xmNote >= kXmNoteCount) return instrument.firstSample;
    return platform::pc().memory.read8(instrument.sampleMap.linear() + uint32_t(xmNote));
}

uint32_t linearFrequency(int i) {
    return uint32_t(std::trunc(8363.0 * std::exp2((4608.0 - i) / 768.0)));
}

}  // namespace player
