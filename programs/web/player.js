'use strict';
// The module player's page: hands a picked or dropped module to the player program
// (player_program.cpp) through its C functions, shows what modplay shows, plays the card
// through Web Audio and offers renders as WAV downloads. window.skvPlayer holds the last
// status, the last render's bytes and the audio counters, for a test to read.

(function () {
    const $ = (id) => document.getElementById(id);
    const player = {
        status: {},
        rendered: null,   // the last render's WAV bytes
        audioUnderruns: 0,
        load: loadFile,
    };
    window.skvPlayer = player;
    let ready = false;
    let current = null;   // the module's name in the program's module folder
    let paused = false;
    let rendersSeen = 0;

    function call(name, text) {
        const size = Module.lengthBytesUTF8(text) + 1;
        const at = Module._malloc(size);
        Module.stringToUTF8(text, at, size);
        Module['_' + name](at);
        Module._free(at);
    }

    // Sound: a ScriptProcessor pulls the card while a song plays and is not paused.
    let audio = null, audioStart = null, framesHanded = 0;
    function startAudio() {
        if (audio) {
            if (audio.state === 'suspended') audio.resume();
            return;
        }
        audio = new (window.AudioContext || window.webkitAudioContext)();
        const node = audio.createScriptProcessor(2048, 0, 2);
        node.onaudioprocess = (e) => {
            const out = e.outputBuffer, frames = out.length;
            const left = out.getChannelData(0), right = out.getChannelData(1);
            if (player.status.state !== 'playing' || paused) {
                left.fill(0);
                right.fill(0);
                audioStart = null;
                return;
            }
            if (audioStart === null) {
                audioStart = audio.currentTime;
                framesHanded = 0;
            }
            const played = (audio.currentTime - audioStart) * audio.sampleRate;
            if (played > framesHanded + frames / 2) {
                ++player.audioUnderruns;
                framesHanded = played;
            }
            framesHanded += frames;
            skvFillFromCard(out, audio.sampleRate);
        };
        node.connect(audio.destination);
    }

    async function loadFile(file) {
        if (!ready) return;
        const name = file.name.replace(/[\/\\]/g, '_') || 'module';
        Module.FS.writeFile('/modules/' + name, new Uint8Array(await file.arrayBuffer()));
        current = name;
        $('name').textContent = name;
        $('message').textContent = '';
        update();
    }

    $('file').addEventListener('change', (e) => {
        if (e.target.files[0]) loadFile(e.target.files[0]);
    });
    const drop = $('drop');
    drop.addEventListener('dragover', (e) => {
        e.preventDefault();
        drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (e) => {
        e.preventDefault();
        drop.classList.remove('over');
        if (e.dataTransfer.files[0]) loadFile(e.dataTransfer.files[0]);
    });

    $('play').addEventListener('click', () => {
        startAudio();
        paused = false;
        call('skv_player_play', current);
    });
    $('pause').addEventListener('click', () => {
        paused = !paused;
    });
    $('stop').addEventListener('click', () => Module._skv_player_stop());
    $('seek').addEventListener('click', () => Module._skv_player_seek(Number($('seekOrder').value) || 0));
    $('render').addEventListener('click', () => call('skv_player_render', current));

    function clock(seconds) {
        const s = Math.floor(seconds);
        return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
    }

    function update() {
        if (!ready) return;
        const s = player.status = JSON.parse(Module.UTF8ToString(Module._skv_player_status()));
        const active = s.state === 'playing' || s.state === 'rendering';
        $('title').textContent = s.file === current && s.title ? s.title : '–';
        $('format').textContent = s.file === current && s.format ? s.format : '–';
        const length = s.length !== null && s.length !== undefined ? ' / ' + clock(s.length) : '';
        $('time').textContent = active ? clock(s.seconds) + length : (s.length ? clock(0) + length : '–');
        $('order').textContent = active ? s.order + ' / ' + s.orders : '–';
        for (const key of ['row', 'speed', 'tempo']) $(key).textContent = active ? s[key] : '–';
        $('play').disabled = !current || s.state === 'rendering' || s.state === 'loading';
        $('pause').disabled = s.state !== 'playing';
        $('pause').textContent = paused ? 'Resume' : 'Pause';
        $('stop').disabled = s.state !== 'playing';
        $('seek').disabled = s.state !== 'playing';
        $('render').disabled = !current || s.state === 'rendering' || s.state === 'loading';
        if (s.state === 'rendering') $('message').textContent = 'Rendering… ' + clock(s.seconds);
        else if (s.error) $('message').textContent = s.error;
        else if (s.state === 'playing') $('message').textContent = '';
        if (s.renders > rendersSeen) {
            rendersSeen = s.renders;
            // The file keeps the mode the writer gave it from the C library's umask, which leaves
            // the page's own file system no read permission.
            Module.FS.chmod(s.rendered, 0o644);
            player.rendered = Module.FS.readFile(s.rendered);
            Module.FS.unlink(s.rendered);  // the page keeps its copy
            const link = document.createElement('a');
            link.href = URL.createObjectURL(new Blob([player.rendered], {type: 'audio/wav'}));
            link.download = s.rendered.split('/').pop();
            link.click();
            setTimeout(() => URL.revokeObjectURL(link.href), 60000);
            $('message').textContent = 'Rendered ' + link.download;
        }
    }
    setInterval(update, 100);

    const channel = new MessageChannel();
    const turns = [];
    channel.port1.onmessage = () => turns.shift()();
    window.Module = {
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onRuntimeInitialized() {
            ready = true;
            update();
        },
        // What the web host calls; this page shows no picture.
        page: {
            present() {},
            capture() {},
            ended() {},
            yieldSoon() {
                return new Promise((resolve) => {
                    turns.push(resolve);
                    channel.port2.postMessage(0);
                });
            },
        },
    };
})();
