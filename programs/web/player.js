'use strict';
// The module player's page: hands the songs of its playlist (opened, dropped anywhere on the
// page, or loaded from ?url=) to the player program (player_program.cpp) through its C
// functions, plays the card through Web Audio (card_audio.js), and shows what plays: the
// song's names and place, the pattern view (pattern_view.js), the channels' scopes and meters
// (channel_strip.js) and a master level. What it shows follows the sound the listener hears:
// the page keeps what the program reported with the frames handed to the output by then, and
// shows the newest report the output has played up to. Renders are offered as WAV downloads.
//
// window.skvPlayer holds what a test reads: the live status, the shown status, the pattern
// lines on screen, the channel levels shown, the last render's bytes, the audio counters and
// the count of drawn frames.

(function () {
    const $ = (id) => document.getElementById(id);
    const kPatternLines = 17;
    const kTapWords = 2 + 32 + 2 * 32 * 128;
    const kSeekStep = 5, kSeekStepLarge = 30;

    let ready = false;
    let rendersSeen = 0;
    let songsEndedSeen = 0;
    let wanted = null;         // {file, index, after} of the song asked for last
    let stopAsked = false;
    let endWords = 'Stopped';  // what the page says when the song asked for is over
    let clearedFor = null;     // what the cleared fields say, while they are cleared
    let masterPeak = [0, 0];
    const view = skvPatternView($('rows'), $('rowNumbers'), kPatternLines);
    const strip = skvChannelStrip($('heads'), (c, solo) => toggleChannel(c, solo));

    const player = {
        status: {},         // the program's status now
        shownStatus: {},    // the one on screen, as the listener is hearing it
        rendered: null,     // the last render's WAV bytes
        frames: 0,          // display frames drawn while a song plays
        load: (file, play = true) => addFiles([file], play),
        shownLines: () => view.shown(),
        levels: () => strip.rawLevels(),
        master: () => masterPeak.slice(),
        audio: () => audio.counters(),
    };
    window.skvPlayer = player;

    function call(name, text) {
        const size = Module.lengthBytesUTF8(text) + 1;
        const at = Module._malloc(size);
        Module.stringToUTF8(text, at, size);
        const result = Module['_' + name](at);
        Module._free(at);
        return result;
    }

    // Writes a text or an attribute only when it changes: an unchanged page costs no layout.
    const written = new Map();
    function setText(id, text) {
        if (written.get(id) === text) return;
        written.set(id, text);
        $(id).textContent = text;
    }

    function clock(seconds) {
        if (seconds === null || seconds === undefined || !isFinite(seconds)) return '–:––';
        const s = Math.max(0, Math.floor(seconds));
        return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
    }

    // Messages: an error in the assertive live region, news in the polite one.
    function showError(text) {
        $('message').textContent = text;
        if (text) $('note').textContent = '';
    }
    function showNote(text) {
        $('note').textContent = text;
    }

    // ---- Sound -------------------------------------------------------------------------
    // The master level of each block handed, kept with the frame count at its end.
    const masterBlocks = [];
    const audio = skvCardAudio({
        ready: () => ready,
        latencyHint: 'playback',
        onBlock(samples, frames) {
            let left = 0, right = 0;
            for (let i = 0; i < frames * 2; i += 2) {
                left = Math.max(left, Math.abs(samples[i]));
                right = Math.max(right, Math.abs(samples[i + 1]));
            }
            masterBlocks.push({end: audio.handedFrames() , left, right});
            if (masterBlocks.length > 64) masterBlocks.shift();
        },
    });
    const startSound = () => audio.start();
    // Browsers start audio on a user gesture: any press on the page is one.
    addEventListener('pointerdown', startSound, true);
    addEventListener('keydown', startSound, true);

    // ---- Playlist ----------------------------------------------------------------------
    const playlist = skvPlaylist($('playlist'), $('emptyList'), {
        choose: (i) => playEntry(i),
        remove(i) {
            const playing = i === playlist.current;
            playlist.remove(i);
            if (playing) stop();
        },
    });

    // The file's name in the program's folder: its own name, told apart from a different file
    // of the same name already there.
    const inFolder = new Map();  // name in the folder: size
    function folderName(name, size) {
        const clean = (name.replace(/[\/\\]/g, '_') || 'module').slice(-80);
        let candidate = clean;
        for (let n = 2; inFolder.has(candidate) && inFolder.get(candidate) !== size; ++n) {
            const dot = clean.lastIndexOf('.');
            candidate = dot > 0 ? clean.slice(0, dot) + '~' + n + clean.slice(dot) : clean + '~' + n;
        }
        return candidate;
    }

    // The modules in one file (File or {name, bytes}): the file itself, or an archive's
    // members, each {name, file, bytes}; what cannot be unpacked goes into `errors`.
    async function modulesIn(f, errors) {
        const bytes = f instanceof Blob ? new Uint8Array(await f.arrayBuffer()) : f.bytes;
        if (!skvArchives.isArchiveName(f.name)) return [{name: f.name, file: f.name, bytes}];
        try {
            const unpacked = await skvArchives.unpack(f.name, bytes);
            errors.push(...unpacked.errors);
            if (!unpacked.members.length) errors.push(f.name + ': holds no file');
            return unpacked.members;
        } catch (e) {
            errors.push(f.name + ': cannot be unpacked: ' + e.message);
            return [];
        }
    }

    // Files (File objects or {name, bytes}) onto the list, archives as their modules; the first
    // of them plays when `play`.
    async function addFiles(files, play) {
        if (!files.length) return;
        const entries = [];
        const errors = [];
        for (const f of files) {
            for (const module of await modulesIn(f, errors)) {
                const file = folderName(module.file, module.bytes.length);
                Module.FS.writeFile('/modules/' + file, module.bytes);
                inFolder.set(file, module.bytes.length);
                entries.push({name: module.name, file});
            }
        }
        if (entries.length) {
            const first = playlist.add(entries);
            if (play) playEntry(first);
            else if (playlist.current < 0) playlist.setCurrent(first);
            showNote(entries.length === 1 ? 'Added ' + entries[0].name : 'Added ' + entries.length + ' songs');
        }
        if (errors.length) showError(errors.join('; '));
    }

    // ---- Requests to the program -----------------------------------------------------------
    function playEntry(i) {
        const entry = playlist.entries[i];
        if (!ready || !entry) return;
        startSound();
        playlist.setCurrent(i);
        wanted = {file: entry.file, index: i, after: player.status.requests || 0};
        stopAsked = false;
        endWords = 'Stopped';
        showError('');
        showNote('');
        clearSongFields('Loading ' + entry.name + '…');
        call('skv_player_play', entry.file);
    }

    function stop() {
        stopAsked = true;
        endWords = 'Stopped';
        if (ready) Module._skv_player_stop();
    }

    function step(direction) {
        const i = playlist.current + direction;
        if (i >= 0 && i < playlist.entries.length) playEntry(i);
        else showNote(direction > 0 ? 'That was the last song of the list' : 'This is the first song of the list');
    }

    function playing() {
        const s = player.status;
        return s.state === 'playing' && wanted && s.file === wanted.file && s.requests > wanted.after;
    }

    function playOrPause() {
        if (playing()) {
            Module._skv_player_pause(player.status.paused ? 0 : 1);
        } else if (playlist.entries.length) {
            playEntry(Math.max(0, playlist.current));
        } else {
            showNote('Open or drop a module first');
        }
    }

    // A seek by time; a place outside the song is refused, and said so.
    function seekTo(seconds) {
        if (!playing()) return;
        const length = player.status.length;
        if (seconds < 0) seconds = 0;
        if (length !== null && seconds >= length) {
            showError('Not sought: ' + clock(seconds) + ' is past the end of the song (' + clock(length) + ')');
            return;
        }
        const result = Module._skv_player_seek_time(seconds);
        if (result === 0) {
            showError('');
            showNote('At ' + clock(seconds));
        } else if (result === 3) {
            showError('Not sought: ' + clock(seconds) + ' is past the end of the song (' + clock(length) + ')');
        }
    }

    // The program takes the mask at once; the status says so from then on, so a second key
    // before the next status report toggles from this mask, not the one before it.
    function setMuted(mask) {
        if (!ready) return;
        Module._skv_player_mute(mask | 0);
        player.status.muted = mask >>> 0;
    }

    function toggleChannel(c, solo) {
        const channels = player.status.channels || 0;
        const all = channels >= 32 ? 0xFFFFFFFF : (2 ** channels) - 1;
        let mask = player.status.muted >>> 0;
        if (solo) {
            const alone = (all & ~(1 << c)) >>> 0;
            mask = mask === alone ? 0 : alone;
        } else {
            mask = (mask ^ (1 << c)) >>> 0;
        }
        setMuted(mask);
    }

    // ---- Controls ------------------------------------------------------------------------
    $('file').addEventListener('change', (e) => {
        addFiles(Array.from(e.target.files), true);
        e.target.value = '';
    });
    $('play').addEventListener('click', playOrPause);
    $('stop').addEventListener('click', stop);
    $('previous').addEventListener('click', () => step(-1));
    $('next').addEventListener('click', () => step(1));
    let seeking = false;
    $('seekBar').addEventListener('input', () => {
        seeking = true;
        $('time').textContent = clock(Number($('seekBar').value)) + ' / ' + clock(player.status.length);
    });
    $('seekBar').addEventListener('change', () => {
        seeking = false;
        seekTo(Number($('seekBar').value));
    });
    $('volume').addEventListener('input', () => ready && Module._skv_player_volume(Number($('volume').value)));
    $('loop').addEventListener('change', () => ready && Module._skv_player_loop($('loop').checked ? 1 : 0));
    $('render').addEventListener('click', () => {
        const entry = playlist.entries[Math.max(0, playlist.current)];
        if (!entry) return;
        wanted = {file: entry.file, index: playlist.entries.indexOf(entry), after: player.status.requests || 0};
        stopAsked = true;  // a render does not go on to the next song
        call('skv_player_render', entry.file);
    });
    const dialog = $('keysDialog');
    $('keysButton').addEventListener('click', () => dialog.showModal());

    // Drops anywhere on the page add to the playlist (the browser would open the file).
    let dragDepth = 0;
    addEventListener('dragenter', (e) => {
        if (!e.dataTransfer || !Array.from(e.dataTransfer.types).includes('Files')) return;
        ++dragDepth;
        document.body.classList.add('dragging');
    });
    addEventListener('dragleave', () => {
        if (--dragDepth <= 0) {
            dragDepth = 0;
            document.body.classList.remove('dragging');
        }
    });
    addEventListener('dragover', (e) => {
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    });
    addEventListener('drop', (e) => {
        e.preventDefault();
        dragDepth = 0;
        document.body.classList.remove('dragging');
        const files = e.dataTransfer ? Array.from(e.dataTransfer.files) : [];
        if (files.length) addFiles(files, true);
    });

    // Keyboard shortcuts; keys on a control that takes them are the control's.
    addEventListener('keydown', (e) => {
        if (e.ctrlKey || e.metaKey || e.altKey || dialog.open) return;
        const t = e.target;
        const onButton = t instanceof Element && t.closest('button, a, label, summary') !== null;
        const onInput = t instanceof HTMLInputElement;
        if ((e.key === ' ' || e.key === 'Enter') && (onButton || onInput)) return;
        if ((e.key === 'ArrowLeft' || e.key === 'ArrowRight') && onInput && t.type === 'range') return;
        const shown = player.shownStatus.seconds || 0;
        const keys = {
            ' ': playOrPause,
            ArrowLeft: () => seekTo(shown - (e.shiftKey ? kSeekStepLarge : kSeekStep)),
            ArrowRight: () => seekTo(shown + (e.shiftKey ? kSeekStepLarge : kSeekStep)),
            n: () => step(1),
            p: () => step(-1),
            s: stop,
            l: () => $('loop').click(),
            '!': () => setMuted(0),
            '+': () => nudgeVolume(4),
            '=': () => nudgeVolume(4),
            '-': () => nudgeVolume(-4),
            '?': () => dialog.showModal(),
        };
        let action = keys[e.key.length === 1 ? e.key.toLowerCase() : e.key] || keys[e.key];
        if (!action && /^[0-9]$/.test(e.key)) action = () => toggleChannel(e.key === '0' ? 9 : Number(e.key) - 1, false);
        if (!action) return;
        e.preventDefault();
        action();
    });
    function nudgeVolume(by) {
        const v = Math.max(0, Math.min(64, Number($('volume').value) + by));
        $('volume').value = String(v);
        if (ready) Module._skv_player_volume(v);
        showNote('Volume ' + v);
    }

    // ---- What plays ------------------------------------------------------------------------
    function clearSongFields(title) {
        clearedFor = title;
        setText('song', title);
        setText('songFile', '');
        for (const id of ['format', 'order', 'patternNumber', 'row', 'speed', 'tempo']) setText(id, '–');
        setText('time', '–:–– / –:––');
        $('seekBar').value = '0';
        $('seekBar').disabled = true;
        view.show(null, 0, 0, 0);
        strip.setChannels(0);
    }

    // The program's state, ten times a second: the end of a song (the next one plays), errors,
    // finished renders.
    function poll() {
        if (!ready) return;
        const s = player.status = JSON.parse(Module.UTF8ToString(Module._skv_player_status()));
        // The program has taken up the request for the song asked for last, and is done with it.
        if (wanted && s.file === wanted.file && s.requests > wanted.after && s.state === 'idle') {
            if (s.error && !wanted.failed) {
                wanted.failed = true;
                playlist.markFailed(wanted.index);
                showError(playlist.entries[wanted.index] ? playlist.entries[wanted.index].name + ': ' + s.error : s.error);
                endWords = 'Not playing';
                if (!stopAsked) step(1);
            } else if (s.songsEnded > songsEndedSeen && !stopAsked) {
                songsEndedSeen = s.songsEnded;
                if (playlist.current + 1 < playlist.entries.length) step(1);
                else endWords = 'The list has played to its end';
            }
        }
        songsEndedSeen = Math.max(songsEndedSeen, s.songsEnded || 0);
        if (s.state === 'rendering') showNote('Rendering… ' + clock(s.seconds));
        if (s.renders > rendersSeen) offerRender(s);
        const active = s.state === 'playing' || s.state === 'loading';
        const pausable = playing() && !s.paused;
        if (setting('pausable', pausable)) {
            $('play').querySelector('path').setAttribute('d', pausable ? 'M3 2h4v12H3zM9 2h4v12H9z' : 'M4 2v12l10-6z');
            $('play').setAttribute('aria-label', pausable ? 'Pause (space)' : 'Play (space)');
            $('play').title = $('play').getAttribute('aria-label');
        }
        if (setting('stop', !active)) $('stop').disabled = !active;
        const noRender = !playlist.entries.length || s.state === 'rendering';
        if (setting('render', noRender)) $('render').disabled = noRender;
        if (setting('previous', playlist.current <= 0)) $('previous').disabled = playlist.current <= 0;
        const last = playlist.current + 1 >= playlist.entries.length;
        if (setting('next', last)) $('next').disabled = last;
        // The program's settings, when they change (a slider being moved is left alone).
        if (setting('volume', s.volume)) $('volume').value = String(s.volume);
        if (setting('loop', !!s.loop)) $('loop').checked = !!s.loop;
    }
    // True when `value` differs from the one `name` had the last time.
    const settingsShown = new Map();
    function setting(name, value) {
        if (settingsShown.get(name) === value) return false;
        settingsShown.set(name, value);
        return true;
    }

    function offerRender(s) {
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
        showNote('Rendered ' + link.download);
    }

    // The program's reports with the output's frame count when they were taken; the pool's
    // arrays are reused for the taps.
    const reports = [];
    const tapPool = [];
    function takeReport() {
        const s = JSON.parse(Module.UTF8ToString(Module._skv_player_status()));
        player.status = s;
        let taps = null;
        if (s.state === 'playing') {
            const at = Module._skv_player_taps() >> 1;
            taps = tapPool.pop() || new Int16Array(kTapWords);
            taps.set(Module.HEAP16.subarray(at, at + kTapWords));
        }
        reports.push({handed: audio.handedFrames(), status: s, taps});
        while (reports.length > 90) release(reports.shift());
    }
    function release(report) {
        if (report.taps) tapPool.push(report.taps);
    }
    // The newest report the listener has heard up to; older ones go.
    function heardReport() {
        const played = audio.path ? audio.playedFrames() : Infinity;
        let k = 0;
        while (k + 1 < reports.length && reports[k + 1].handed <= played) ++k;
        for (let i = 0; i < k; ++i) release(reports.shift());
        return reports[0];
    }

    const patterns = new Map();  // "file#pattern": rows, for the song playing
    function patternOf(s) {
        if (s.pattern === null || s.pattern === undefined) return null;
        const key = s.file + '#' + s.pattern;
        if (!patterns.has(key)) {
            if (player.status.file !== s.file || player.status.state !== 'playing') return null;
            const text = Module.UTF8ToString(Module._skv_player_pattern(s.order));
            const p = JSON.parse(text);
            if (p.pattern !== s.pattern) return null;
            patterns.set(key, p);
            if (patterns.size > 256) patterns.delete(patterns.keys().next().value);
        }
        return patterns.get(key);
    }

    function drawMaster() {
        const played = audio.path ? audio.playedFrames() : Infinity;
        let left = 0, right = 0;
        for (const b of masterBlocks) {
            if (b.end <= played && b.end > played - 2048) {
                left = Math.max(left, b.left);
                right = Math.max(right, b.right);
            }
        }
        masterPeak = [left, right];
        const canvas = $('master'), g = canvas.getContext('2d');
        g.fillStyle = '#000050';
        g.fillRect(0, 0, canvas.width, canvas.height);
        const meter = skvChannelStrip.meterOf;
        g.fillStyle = '#50e050';
        g.fillRect(0, 1, Math.round(meter(left * 32768) * canvas.width), 5);
        g.fillRect(0, 8, Math.round(meter(right * 32768) * canvas.width), 5);
    }

    // The song's fields, from a report of the song asked for last; true when it plays.
    function showSong(s) {
        const entry = wanted && playlist.entries[wanted.index];
        const mine = entry && s.file === wanted.file && s.requests > wanted.after;
        if (!mine) return false;
        if (s.state !== 'playing' && s.state !== 'rendering') {
            const words = s.state === 'loading' ? 'Loading ' + entry.name + '…' : endWords;
            if (clearedFor !== words) clearSongFields(words);
            return false;
        }
        clearedFor = null;
        setText('song', s.title || entry.name);
        setText('songFile', s.title ? entry.name : '');
        setText('format', s.format + ', ' + s.channels + ' channels');
        setText('order', s.order + ' / ' + s.orders);
        setText('patternNumber', s.pattern === null ? '–' : String(s.pattern));
        setText('row', String(s.row));
        setText('speed', String(s.speed));
        setText('tempo', String(s.tempo));
        const length = s.length;
        const bar = $('seekBar');
        const fixed = length === null || s.state !== 'playing';
        if (bar.disabled !== fixed) bar.disabled = fixed;
        if (!seeking) {
            setText('time', clock(s.seconds) + ' / ' + clock(length) + (s.paused ? ' (paused)' : ''));
            if (length !== null) {
                if (bar.max !== String(length)) bar.max = String(length);
                const at = (Math.round(Math.min(s.seconds, length) * 10) / 10).toFixed(1);
                if (bar.value !== at) bar.value = at;
            }
        }
        return true;
    }

    function frame() {
        requestAnimationFrame(frame);
        if (!ready) return;
        takeReport();
        const report = heardReport();
        const s = report.status;
        player.shownStatus = s;
        if (showSong(s) && s.state === 'playing') {
            const p = patternOf(s);
            view.show(p, s.row, s.channels, s.muted >>> 0);
            strip.setChannels(s.channels);
            strip.draw(report.taps, s.muted >>> 0);
            ++player.frames;
        }
        drawMaster();
    }

    // ?url= : a module from an address (the same site, or one that allows it by CORS).
    async function loadUrl(url) {
        try {
            const response = await fetch(url);
            if (!response.ok) throw new Error('the server answered ' + response.status + ' ' + response.statusText);
            const bytes = new Uint8Array(await response.arrayBuffer());
            const name = decodeURIComponent(new URL(response.url || url, location.href).pathname.split('/').pop()) || 'module';
            await addFiles([{name, bytes}], false);
            showNote('Loaded ' + name + ': press Play or Space to hear it');
        } catch (error) {
            showError('Could not load ' + url + ': ' + (error.message || error));
        }
    }

    const channel = new MessageChannel();
    const turns = [];
    channel.port1.onmessage = () => turns.shift()();
    window.Module = {
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onRuntimeInitialized() {
            ready = true;
            poll();
            const url = new URLSearchParams(location.search).get('url');
            if (url) loadUrl(url);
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
    setInterval(poll, 100);
    requestAnimationFrame(frame);
})();
