'use strict';
// The sound card's output as Web Audio plays it, for both pages' ScriptProcessor nodes: the
// web host mixes `out.length` frames at the context's rate into one buffer of the program's
// memory, kept for every call, and they are spread over the output's two channels.

(function () {
    let buffer = 0;
    window.skvFillFromCard = function (out, sampleRate) {
        const frames = out.length;
        const left = out.getChannelData(0), right = out.getChannelData(1);
        if (!buffer) buffer = Module._malloc(frames * 4);
        Module._skv_render_audio(buffer, frames, sampleRate);
        const samples = Module.HEAP16.subarray(buffer >> 1, (buffer >> 1) + frames * 2);
        for (let i = 0; i < frames; ++i) {
            left[i] = samples[2 * i] / 32768;
            right[i] = samples[2 * i + 1] / 32768;
        }
    };
})();
