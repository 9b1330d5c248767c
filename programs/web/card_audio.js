'use strict';
// The sound card's output in Web Audio, for both pages. The page's thread pulls the card
// through the program (skv_render_audio: the web host mixes the card's frames at the
// context's rate) in blocks of 512 frames, and posts them to an AudioWorklet node
// (card_worklet.js) that plays them on the audio thread. The page keeps about a tenth of a
// second handed ahead of what has played, and the node starts only once it has that much, so
// neither the start nor a busy moment of the page runs it dry. No SharedArrayBuffer: any
// static host serves it. Where AudioWorklet is missing (an old browser, a page not served
// from a secure origin) a ScriptProcessor pulls the card on the page's thread instead.
//
// skvCardAudio(options) gives the page's sound:
//   options.ready()        true once the program can be pulled (before: silence)
//   options.onBlock(f, n)  optional: each block handed, n interleaved stereo frames
//   options.latencyHint    the AudioContext's
// .start() makes or resumes the context (call it from a user gesture); .counters() the
// numbers a test reads; .playedFrames() and .handedFrames() tell where the listener is.

(function () {
    const kBlockFrames = 512;
    const kAheadSeconds = 0.1;
    const kScriptFrames = 2048;

    window.skvCardAudio = function (options) {
        const audio = {
            context: null,
            path: null,          // 'worklet' or 'script' once started
            callbacks: 0,
            underruns: 0,
            framesMissed: 0,
            handed: 0,           // frames pulled from the card and handed to the output
            report: null,        // the worklet's last report, and the context's time then
            reportTime: 0,
        };
        let buffer = 0, bufferFrames = 0;
        let node = null;
        let starting = null;

        // `frames` frames from the card as interleaved floats.
        function pull(frames) {
            const out = new Float32Array(frames * 2);
            if (options.ready()) {
                if (bufferFrames < frames) {
                    if (buffer) Module._free(buffer);
                    buffer = Module._malloc(frames * 4);
                    bufferFrames = frames;
                }
                Module._skv_render_audio(buffer, frames, audio.context.sampleRate);
                // Read after the call: a growing memory gets a new view.
                const samples = Module.HEAP16.subarray(buffer >> 1, (buffer >> 1) + frames * 2);
                for (let i = 0; i < frames * 2; ++i) out[i] = samples[i] / 32768;
            }
            audio.handed += frames;
            if (options.onBlock) options.onBlock(out, frames);
            return out;
        }

        function playedFrames() {
            if (audio.path === 'script') return Math.max(0, audio.handed - kScriptFrames);
            const r = audio.report;
            if (!r || !r.started) return 0;
            const since = Math.max(0, audio.context.currentTime - audio.reportTime) * audio.context.sampleRate;
            return Math.min(audio.handed, r.played + since);
        }

        function topUp() {
            if (!node || audio.context.state !== 'running') return;
            const ahead = Math.round(audio.context.sampleRate * kAheadSeconds);
            for (let n = 0; n < 64 && audio.handed - playedFrames() < ahead; ++n) {
                const block = pull(kBlockFrames);
                node.port.postMessage(block, [block.buffer]);
            }
        }

        async function startWorklet(context) {
            await context.audioWorklet.addModule('card_worklet.js');
            const ahead = Math.round(context.sampleRate * kAheadSeconds);
            node = new AudioWorkletNode(context, 'skv-card-player', {
                numberOfInputs: 0, outputChannelCount: [2],
                processorOptions: {startFrames: ahead, reportFrames: 1024},
            });
            node.port.onmessage = (e) => {
                audio.report = e.data;
                audio.reportTime = context.currentTime;
                audio.callbacks = e.data.callbacks;
                audio.underruns = e.data.underruns;
                audio.framesMissed = e.data.framesMissed;
                topUp();
            };
            node.connect(context.destination);
            audio.path = 'worklet';
            topUp();
            setInterval(topUp, 16);
        }

        // The ScriptProcessor plays what it was handed a buffer or two before; played beyond
        // that is silence.
        function startScript(context) {
            const script = context.createScriptProcessor(kScriptFrames, 0, 2);
            let startTime = null;
            let accounted = 0;
            script.onaudioprocess = (e) => {
                const out = e.outputBuffer, frames = out.length;
                ++audio.callbacks;
                if (startTime === null) startTime = context.currentTime;
                const played = (context.currentTime - startTime) * context.sampleRate;
                if (played > accounted + frames / 2) {
                    ++audio.underruns;
                    audio.framesMissed += Math.round(played - accounted);
                    accounted = played;
                }
                accounted += frames;
                const block = pull(frames);
                const left = out.getChannelData(0), right = out.getChannelData(1);
                for (let i = 0; i < frames; ++i) {
                    left[i] = block[2 * i];
                    right[i] = block[2 * i + 1];
                }
            };
            script.connect(context.destination);
            audio.path = 'script';
        }

        audio.start = function () {
            if (audio.context) {
                if (audio.context.state === 'suspended') audio.context.resume();
                return starting;
            }
            const ContextClass = window.AudioContext || window.webkitAudioContext;
            if (!ContextClass) return Promise.resolve();
            const context = audio.context = new ContextClass({latencyHint: options.latencyHint || 'interactive'});
            starting = context.audioWorklet && window.AudioWorkletNode
                ? startWorklet(context).catch(() => startScript(context))
                : Promise.resolve(startScript(context));
            return starting;
        };
        audio.playedFrames = playedFrames;
        audio.handedFrames = () => audio.handed;
        audio.counters = () => ({
            path: audio.path, state: audio.context ? audio.context.state : 'none',
            sampleRate: audio.context ? audio.context.sampleRate : 0,
            callbacks: audio.callbacks, underruns: audio.underruns, framesMissed: audio.framesMissed,
            handed: audio.handed, played: Math.round(playedFrames()),
        });
        return audio;
    };
})();
