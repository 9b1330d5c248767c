// The one choice of block routine: a voice's channel layout and form pick the instance of
// the block routines that mixes it. The single block path (mixVoice, voiceKernel) and the
// span path (a voice's blocks one after another) both choose through withBlockForm, so the
// two cannot drift apart; each instantiates its own loop around the chosen routine, which
// the compiler then inlines there.
#pragma once

#include "player/playback/channel.h"
#include "player/playback/mixer.h"
#include "player/playback/mixer_kernels.h"

#include <cstdint>

namespace playback {

constexpr bool isInterpolating(MixForm form) {
    return form == MixForm::Interpolating || form == MixForm::SurroundInterpolating;
}
constexpr bool isLinear(MixForm form) { return form == MixForm::Linear || form == MixForm::SurroundLinear; }
constexpr bool isSurround(MixForm form) {
    return form == MixForm::Surround || form == MixForm::SurroundInterpolating || form == MixForm::SurroundLinear;
}

// A voice's form: with the ramps interpolated only at a step below one byte, linearly at
// any step; surround only in stereo.
inline MixForm formOf(const Channel& c, bool stereo, InterpolationForm interpolation) {
    if (c.interpolate && interpolation == InterpolationForm::Linear)
        return stereo && c.surround ? MixForm::SurroundLinear : MixForm::Linear;
    bool interpolating = c.interpolate && (c.step & 0xFFFF) == 0;
    if (stereo && c.surround) return interpolating ? MixForm::SurroundInterpolating : MixForm::Surround;
    return interpolating ? MixForm::Interpolating : MixForm::Plain;
}

// The block routine of one layout and form, storing or adding.
template <bool Stereo, MixForm Form, bool Store>
uint32_t blockKernel(Channel& c, const int8_t* data, const int16_t* table, int32_t* acc) {
    static_assert(Stereo || !isSurround(Form), "the mono mixers have no surround form");
    if constexpr (isInterpolating(Form))
        return kernels::interpolatingBlock<Stereo, isSurround(Form), Store>(c, data, table, acc);
    else if constexpr (isLinear(Form))
        return kernels::linearBlock<Stereo, isSurround(Form), Store>(c, data, table, acc);
    else
        return kernels::plainBlock<Stereo, isSurround(Form), Store>(c, data, table, acc);
}

// The same routine for the first `frames` frames of a block only, adding.
template <bool Stereo, MixForm Form>
uint32_t partKernel(Channel& c, const int8_t* data, const int16_t* table, int32_t* acc, int frames) {
    if constexpr (isInterpolating(Form))
        return kernels::interpolatingBlock<Stereo, isSurround(Form), false>(c, data, table, acc, frames);
    else if constexpr (isLinear(Form))
        return kernels::linearBlock<Stereo, isSurround(Form), false>(c, data, table, acc, frames);
    else
        return kernels::plainBlock<Stereo, isSurround(Form), false>(c, data, table, acc, frames);
}

// Calls `visit.template operator()<Stereo, Form>()` with the layout and form the mixer uses
// for (stereo, form), and returns what it returns.
template <class Visit>
decltype(auto) withBlockForm(bool stereo, MixForm form, Visit&& visit) {
    if (!stereo) {
        // The mono mixers have no surround form: the halved mix volume plays centred.
        if (isInterpolating(form)) return visit.template operator()<false, MixForm::Interpolating>();
        if (isLinear(form)) return visit.template operator()<false, MixForm::Linear>();
        return visit.template operator()<false, MixForm::Plain>();
    }
    switch (form) {
    case MixForm::Plain: return visit.template operator()<true, MixForm::Plain>();
    case MixForm::Interpolating: return visit.template operator()<true, MixForm::Interpolating>();
    case MixForm::Surround: return visit.template operator()<true, MixForm::Surround>();
    case MixForm::Linear: return visit.template operator()<true, MixForm::Linear>();
    case MixForm::SurroundLinear: return visit.template operator()<true, MixForm::SurroundLinear>();
    case MixForm::SurroundInterpolating: break;
    }
    return visit.template operator()<true, MixForm::SurroundInterpolating>();
}

}  // namespace playback
