#include "player/loading/module.h"

#include "platform/machine/machine.h"

#include <cmath>

namespace player {

namespace {

struct ModuleState {
    Module module;
    PlayerError error;
};

// The song belongs to one program run: a new machine starts with an empty Module.
ModuleState& state() { return platform::programUnit<ModuleState>(); }

}  // namespace

Module& currentModule() { return state().module; }

PlayerError& playerError() { return state().error; }

std::string_view PlayerError::text() const {
    switch (space_) {
    case ErrorSpace::None: return "no error";
    case ErrorSpace::Io: return platform::ioResultText(platform::IoResult(number_));
    case ErrorSpace::Card: return drivers::cardErrorText(drivers::CardError(number_));
    case ErrorSpace::Load: return loadErrorText(LoadError(number_));
    }
    return "unknown error";
}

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
