'use strict';
// The show's page: passes the URL parameters to the program as options, draws the pictures
// the web host hands over, feeds keys in, and plays the sound card through Web Audio.
//   ?keys=j@0,x@30   scripted keys, as --keys
//   ?virtual         virtual time, as --headless
//   ?capture=100,400 virtual time: keeps those refreshes' canvas pixels in skvShow.captures
//   ?card=sbpro      another sound card (none, sb2, sbpro, sb16)
// window.skvShow holds what a test reads: first picture time, captures, counters, the end.

(function () {
    const params = new URLSearchParams(location.search);
    const args = [];
    if (params.has('virtual')) args.push('--virtual');
    for (const name of ['keys', 'capture', 'card']) {
        if (params.get(name)) args.push('--' + name, params.get(name));
    }

    const canvas = document.getElementById('canvas');
    const context = canvas.getContext('2d');
    const status = document.getElementById('status');
    let image = null;
    let running = false;

    const show = {
        pageStart: performance.now(),
        firstPictureMs: null,  // from the page's start to the first picture drawn
        captures: {},          // refresh number: {width, height, data (RGBA)}
        audioCallbacks: 0,
        // Times the output had played further than the page had handed it (it played silence:
        // the page's thread was busy too long), and the frames it played so.
        audioUnderruns: 0,
        audioFramesMissed: 0,
        ended: null,            // {code, wallMs} once the program has ended
        counters() {
            if (!Module.calledRun) return null;
            return {
                refreshes: Module._skv_refreshes(),
                soundFrames: Module._skv_sound_frames(),
                soundHash: Module._skv_sound_hash() >>> 0,
                cardBlocks: Module._skv_card_blocks(),
                cardLateBlocks: Module._skv_card_late_blocks(),
                audioCallbacks: show.audioCallbacks,
                audioUnderruns: show.audioUnderruns,
                audioFramesMissed: show.audioFramesMissed,
            };
        },
    };
    window.skvShow = show;

    // The canvas keeps the picture's own size; CSS scales it to the largest 4:3 box.
    function fit() {
        const width = Math.min(innerWidth, innerHeight * 4 / 3);
        canvas.style.width = Math.floor(width) + 'px';
        canvas.style.height = Math.floor(width * 3 / 4) + 'px';
    }
    addEventListener('resize', fit);
    fit();

    function toggleFullscreen() {
        if (document.fullscreenElement) document.exitFullscreen();
        else document.documentElement.requestFullscreen().catch(() => {});
    }
    document.getElementById('fullscreen').addEventListener('click', () => {
        toggleFullscreen();
        canvas.focus();
    });

    // A turn for the page between two stretches of the program, without the clamping of
    // nested timeouts.
    const channel = new MessageChannel();
    const turns = [];
    channel.port1.onmessage = () => turns.shift()();

    // Sound: a ScriptProcessor pulls the card through the web host. Browsers start audio on a
    // user gesture only; the key that answers the sound prompt is one.
    let audio = null;
    let audioStart = null;  // the context's time at the first callback
    let framesHanded = 0;
    function startAudio() {
        if (audio) {
            if (audio.state === 'suspended') audio.resume();
            return;
        }
        const AudioContextClass = window.AudioContext || window.webkitAudioContext;
        if (!AudioContextClass) return;
        audio = new AudioContextClass();
        const node = audio.createScriptProcessor(2048, 0, 2);
        node.onaudioprocess = (e) => {
            const out = e.outputBuffer;
            const frames = out.length;
            ++show.audioCallbacks;
            if (audioStart === null) audioStart = audio.currentTime;
            // The node plays what it was handed a buffer or two before; played beyond that is silence.
            const played = (audio.currentTime - audioStart) * audio.sampleRate;
            if (played > framesHanded + frames / 2) {
                ++show.audioUnderruns;
                show.audioFramesMissed += Math.round(played - framesHanded);
                framesHanded = played;
            }
            framesHanded += frames;
            const left = out.getChannelData(0), right = out.getChannelData(1);
            if (!running) {
                left.fill(0);
                right.fill(0);
                return;
            }
            skvFillFromCard(out, audio.sampleRate);
        };
        node.connect(audio.destination);
    }

    const namedKeys = {
        Enter: 'enter', Escape: 'esc', Backspace: 'backspace', Tab: 'tab', ArrowUp: 'up', ArrowDown: 'down',
        ArrowLeft: 'left', ArrowRight: 'right', Home: 'home', End: 'end', PageUp: 'pgup', PageDown: 'pgdn',
        Insert: 'ins', Delete: 'del',
    };
    for (let i = 1; i <= 10; ++i) namedKeys['F' + i] = 'f' + i;
    let nameBuffer = 0;
    addEventListener('keydown', (e) => {
        if (e.key === 'F11' || (e.altKey && e.key === 'Enter')) {
            e.preventDefault();
            if (!e.repeat) toggleFullscreen();
            return;
        }
        if (e.ctrlKey || e.metaKey || e.altKey) return;  // the browser's own shortcuts
        startAudio();
        if (!running) return;
        if (e.key.length === 1) {
            if (Module._skv_press_character(e.key.charCodeAt(0))) e.preventDefault();
        } else if (namedKeys[e.key]) {
            if (!nameBuffer) nameBuffer = Module._malloc(16);
            Module.stringToUTF8(namedKeys[e.key], nameBuffer, 16);
            Module._skv_press_named(nameBuffer);
            e.preventDefault();
        }
    });

    // A scripted real-time run answers the prompt without a key on the page: its sound starts
    // at once where the browser allows it (else on the first key or click).
    if (params.get('keys') && !params.has('virtual')) startAudio();
    canvas.addEventListener('click', startAudio);

    window.Module = {
        arguments: args,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onRuntimeInitialized() {
            running = true;
            status.textContent = params.has('virtual') ? 'Virtual time' : '';
        },
        onAbort(what) {
            running = false;
            status.textContent = 'Stopped: ' + what;
        },
        // What the web host calls (platform/hosts/web/web_host.cpp).
        page: {
            present(pixels, width, height) {
                if (canvas.width !== width || canvas.height !== height) {
                    canvas.width = width;
                    canvas.height = height;
                    image = null;
                }
                if (!image) image = context.createImageData(width, height);
                image.data.set(pixels);
                context.putImageData(image, 0, 0);
                if (show.firstPictureMs === null) show.firstPictureMs = performance.now() - show.pageStart;
            },
            capture(refresh) {
                const d = context.getImageData(0, 0, canvas.width, canvas.height);
                show.captures[refresh] = {width: d.width, height: d.height, data: d.data};
            },
            ended(code) {
                running = false;
                show.ended = {code: code, wallMs: performance.now() - show.pageStart};
                status.textContent = code === 0 ? 'The end. Reload the page to watch again.' : 'Ended with code ' + code;
            },
            yieldSoon() {
                return new Promise((resolve) => {
                    turns.push(resolve);
                    channel.port2.postMessage(0);
                });
            },
        },
    };
    canvas.focus();
})();
