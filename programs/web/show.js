'use strict';
// The show's page: passes the URL parameters to the program as options, draws the pictures
// the web host hands over, feeds keys in, and plays the sound card through Web Audio
// (card_audio.js). A start screen answers the sound prompt for a click or a tap; keys go to
// the show while the canvas (or nothing) has the focus, and Tab moves on to the controls.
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
    // A run that reads its pictures back keeps the canvas in memory the page reads quickly.
    const context = canvas.getContext('2d', {willReadFrequently: params.has('capture')});
    const status = document.getElementById('status');
    let image = null;
    let running = false;

    const show = {
        pageStart: performance.now(),
        firstPictureMs: null,  // from the page's start to the first picture drawn
        captures: {},          // refresh number: {width, height, data (RGBA)}
        ended: null,            // {code, wallMs} once the program has ended
        answered: null,         // the prompt's answer given from the start screen ('j' or 'n')
        counters() {
            if (!Module.calledRun) return null;
            return {
                refreshes: Module._skv_refreshes(),
                soundFrames: Module._skv_sound_frames(),
                soundHash: Module._skv_sound_hash() >>> 0,
                cardBlocks: Module._skv_card_blocks(),
                cardLateBlocks: Module._skv_card_late_blocks(),
                // The output's callbacks, the times it had played further than the page had
                // handed it (it played silence: the page's thread was busy too long), and the
                // frames it played so.
                audioPath: audio.path,
                audioCallbacks: audio.callbacks,
                audioUnderruns: audio.underruns,
                audioFramesMissed: audio.framesMissed,
            };
        },
    };
    window.skvShow = show;

    // The canvas keeps the picture's own size; CSS scales it to the largest 4:3 box.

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

    // Sound: the card pulled through the web host. Browsers start audio on a user gesture
    // only; the key or tap that answers the sound prompt is one.
    const audio = skvCardAudio({ready: () => running});
    const startAudio = () => audio.start();

    // The keys the show takes: characters and these (Tab is the page's: it moves the focus).
    const namedKeys = {
        Enter: 'enter', Escape: 'esc', Backspace: 'backspace', ArrowUp: 'up', ArrowDown: 'down',
        ArrowLeft: 'left', ArrowRight: 'right', Home: 'home', End: 'end', PageUp: 'pgup', PageDown: 'pgdn',
        Insert: 'ins', Delete: 'del',
    };
    for (let i = 1; i <= 10; ++i) namedKeys['F' + i] = 'f' + i;
    let nameBuffer = 0;
    function pressNamed(name) {
        if (!nameBuffer) nameBuffer = Module._malloc(16);
        Module.stringToUTF8(name, nameBuffer, 16);
        Module._skv_press_named(nameBuffer);
    }

    // The start screen, for a real-time run without a key script: a click or tap starts the
    // sound and answers the prompt with J, the other button with N. The answer waits for the
    // program's first picture (its prompt) when it comes before.
    const start = document.getElementById('start');
    const scripted = params.has('keys') || params.has('virtual');
    let pendingAnswer = null;
    function answer(key) {
        if (show.answered) return;
        show.answered = key;
        start.hidden = true;
        canvas.focus();
        if (running && show.firstPictureMs !== null) Module._skv_press_character(key.charCodeAt(0));
        else pendingAnswer = key;
    }
    if (!scripted) {
        start.hidden = false;
        document.getElementById('withSound').focus();
    }
    start.addEventListener('click', (e) => {
        if (e.target.closest('#withoutSound')) {
            answer('n');
            return;
        }
        startAudio();
        answer('j');
    });

    // The focus shows once the keyboard moves it; a pointer hides it again.
    addEventListener('keydown', (e) => e.key === 'Tab' && document.documentElement.classList.add('keyboard'), true);
    addEventListener('pointerdown', () => document.documentElement.classList.remove('keyboard'), true);

    // Keys on a control (the link, the buttons) are the control's.
    const onControl = (e) => e.target instanceof Element && e.target.closest('a, button, input') !== null;
    addEventListener('keydown', (e) => {
        if (e.key === 'F11' || (e.altKey && e.key === 'Enter')) {
            e.preventDefault();
            if (!e.repeat) toggleFullscreen();
            return;
        }
        if (e.ctrlKey || e.metaKey || e.altKey || e.key === 'Tab') return;  // the browser's own
        const prompt = !start.hidden && (e.key === 'j' || e.key === 'J' || e.key === 'n' || e.key === 'N');
        if (onControl(e) && !prompt) return;
        startAudio();
        if (!start.hidden) {
            // The start screen takes the prompt's answer alone.
            if (prompt) {
                e.preventDefault();
                answer(e.key.toLowerCase());
            }
            return;
        }
        if (!running) return;
        if (e.key.length === 1) {
            if (Module._skv_press_character(e.key.charCodeAt(0))) e.preventDefault();
        } else if (namedKeys[e.key]) {
            pressNamed(namedKeys[e.key]);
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
                if (pendingAnswer) {
                    Module._skv_press_character(pendingAnswer.charCodeAt(0));
                    pendingAnswer = null;
                }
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
    if (scripted) canvas.focus();
})();
