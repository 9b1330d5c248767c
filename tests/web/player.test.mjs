// The module player's page in Debian's chromium: a picked module plays with the song's place
// on show and seeks by time, its render is the same WAV file, byte for byte, as modplay -o
// writes, its pattern view shows modplay's own dump of the pattern, its meters follow the
// channels heard, a playlist plays one song after the other, and 32 channels play through the
// AudioWorklet without a gap while the page draws every frame. SKV_BUILD (default ../../build) holds web/, bin/modplay and data/.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {build, servedPages} from './page_server.mjs';
import {gzipSync} from 'node:zlib';
import {busyXm, shortMod, zipArchive} from './test_modules.mjs';

const song = join(build, 'data', 'TRV.XM');
const modplay = join(build, 'bin', 'modplay');
const pages = servedPages();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openPlayer(viewport) {
    const opened = await pages.open(viewport);
    await opened.page.goto(pages.url + 'player.html');
    await opened.page.waitForFunction(() => skvPlayer.status.state === 'idle', {timeout: 10000});
    return opened;
}

// Picks files with the page's file input; the first plays.
async function pick(page, ...files) {
    await (await page.$('#file')).uploadFile(...files);
}

// Drops files ({name, bytes}) on the element `selector` finds, and from then on keeps the
// titles of the songs played, in order, in window.skvPlayed.
async function dropFiles(page, files, selector) {
    await page.evaluate((files, selector) => {
        const transfer = new DataTransfer();
        for (const f of files) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
        window.skvPlayed = [];
        setInterval(() => {
            const s = skvPlayer.status;
            if (s.state === 'playing' && s.title && skvPlayed[skvPlayed.length - 1] !== s.title) skvPlayed.push(s.title);
        }, 20);
        document.querySelector(selector).dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, files, selector);
}

async function openWithSong() {
    const opened = await openPlayer();
    await pick(opened.page, song);
    await opened.page.waitForFunction(() => skvPlayer.status.state === 'playing' && skvPlayer.status.row > 4,
        {timeout: 10000});
    return opened;
}

const status = (page) => page.evaluate(() => skvPlayer.status);
const text = (page, id) => page.$eval('#' + id, (e) => e.textContent);

// Sets the time slider as a user lets go of it.
async function slideTo(page, seconds) {
    await page.$eval('#seekBar', (bar, s) => {
        bar.value = String(s);
        bar.dispatchEvent(new Event('input', {bubbles: true}));
        bar.dispatchEvent(new Event('change', {bubbles: true}));
    }, seconds);
}

test('a picked module plays, shows its place and seeks by time; a place past the end is refused', async () => {
    const {page, problems} = await openWithSong();
    const playing = await status(page);
    assert.equal(playing.title, 'TRV: winter lights');
    assert.equal(playing.format, 'XM');
    assert.equal(playing.speed, 6);
    assert.equal(playing.tempo, 125);
    assert.ok(playing.orders > 3 && playing.length > 60, `orders ${playing.orders}, length ${playing.length}`);
    assert.equal(await text(page, 'song'), 'TRV: winter lights');
    // Three orders of 7.68 s: the fourth order's first row.
    await slideTo(page, 3 * 7.68);
    await page.waitForFunction(() => skvPlayer.shownStatus.order === 3, {timeout: 5000});
    const placed = await page.evaluate(() => skvPlayer.shownStatus);
    assert.ok(placed.seconds >= 3 * 7.68 - 0.1 && placed.seconds < 3 * 7.68 + 2, `seconds ${placed.seconds}`);
    assert.match(await text(page, 'time'), /^0:2[34] \/ 3:14/);
    assert.equal(await text(page, 'order'), '3 / ' + playing.orders);
    // Past the end: a word in the alert region, and the song plays on where it was.
    await slideTo(page, playing.length + 5);
    assert.match(await text(page, 'message'), /past the end of the song \(3:14\)/);
    assert.equal(await page.$eval('#message', (m) => m.getAttribute('role')), 'alert');
    assert.equal((await status(page)).state, 'playing');
    await page.click('#stop');
    await page.waitForFunction(() => skvPlayer.status.state === 'idle', {timeout: 5000});
    assert.equal((await status(page)).error, '');
    const audio = await page.evaluate(() => skvPlayer.audio());
    assert.equal(audio.path, 'worklet');
    assert.equal(audio.underruns, 0, 'audio underruns');
    assert.deepEqual(problems, []);
    await page.close();
});

test('the page renders the song to the same WAV file as modplay -o', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'skv-player-'));
    try {
        const wav = join(dir, 'native.wav');
        execFileSync(modplay, ['-o', wav, song], {stdio: 'ignore'});
        const {page, problems} = await openWithSong();
        const started = Date.now();
        await page.click('#render');
        await page.waitForFunction(() => skvPlayer.rendered !== null, {timeout: 120000, polling: 100});
        console.log(`# rendered ${song} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
        // The bytes leave the page as base64, in slices that String.fromCharCode takes.
        const rendered = Buffer.from(await page.evaluate(() => {
            const bytes = skvPlayer.rendered;
            let text = '';
            for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
            return btoa(text);
        }), 'base64');
        const expected = readFileSync(wav);
        assert.equal(rendered.length, expected.length, 'file size');
        assert.ok(rendered.equals(expected), 'the bytes of the two files');
        assert.deepEqual(problems, []);
        await page.close();
    } finally {
        rmSync(dir, {recursive: true, force: true});
    }
});

test('a file that is no module gets the player\'s message, announced, and the page goes on', async () => {
    const {page, problems} = await openPlayer();
    await pick(page, new URL('package.json', import.meta.url).pathname);
    await page.waitForFunction(() => document.getElementById('message').textContent !== '', {timeout: 10000});
    assert.match(await text(page, 'message'), /^package\.json: .*not a module this player knows/);
    assert.equal(await page.$eval('#message', (m) => m.getAttribute('aria-live')), 'assertive');
    assert.equal((await status(page)).state, 'idle');
    assert.equal(await page.$eval('#playlist li', (li) => li.className), 'failed');
    await pick(page, song);
    await page.waitForFunction(() => skvPlayer.status.state === 'playing' && skvPlayer.status.title !== '', {timeout: 10000});
    await page.waitForFunction(() => document.getElementById('message').textContent === '', {timeout: 5000});
    // The file input has a name of its own.
    assert.equal(await page.$eval('#file', (input) => input.labels[0].textContent), 'Open module files…');
    assert.deepEqual(problems, []);
    await page.close();
});

test('a new pick clears the old song\'s fields, and the page shows the new song alone', async () => {
    const {page, problems} = await openWithSong();
    await slideTo(page, 60);
    await page.waitForFunction(() => skvPlayer.shownStatus.seconds > 59, {timeout: 5000});
    const dir = mkdtempSync(join(tmpdir(), 'skv-player-'));
    try {
        const other = join(dir, 'other.mod');
        writeFileSync(other, shortMod('other song', 64));
        // What every frame shows from the pick on.
        await page.evaluate(() => {
            window.skvShown = [];
            const record = () => {
                const t = (id) => document.getElementById(id).textContent;
                skvShown.push([t('song'), t('time'), t('order'), t('format')]);
                requestAnimationFrame(record);
            };
            requestAnimationFrame(record);
        });
        await pick(page, other);
        await page.waitForFunction(() => document.getElementById('song').textContent === 'other song', {timeout: 5000});
        await sleep(200);
        const frames = await page.evaluate(() => skvShown);
        const loading = frames.filter((f) => f[0] === 'Loading other.mod…');
        assert.ok(loading.length > 0, 'a frame said the new song loads');
        for (const f of loading) assert.deepEqual(f.slice(1), ['–:–– / –:––', '–', '–'], 'while the new song loads');
        const after = frames.slice(frames.findIndex((f) => f[0] === 'Loading other.mod…'));
        for (const f of after.filter((f) => f[0] !== 'Loading other.mod…')) {
            assert.equal(f[0], 'other song');
            assert.match(f[1], /^0:0\d \/ 0:02/, 'the new song\'s time and length');
            assert.equal(f[3], 'MOD, 4 channels');
        }
    } finally {
        rmSync(dir, {recursive: true, force: true});
    }
    assert.deepEqual(problems, []);
    await page.close();
});

test('the pattern view shows modplay\'s dump of the playing pattern at three places', async () => {
    const dump = JSON.parse(execFileSync(modplay, ['--dump-patterns', '--json', song]))[0];
    const {page, problems} = await openWithSong();
    await page.keyboard.press('Space');  // paused: the view holds still
    await page.waitForFunction(() => skvPlayer.status.paused, {timeout: 5000});
    for (const seconds of [12.5, 71, 150]) {
        await slideTo(page, seconds);
        await page.waitForFunction((s) => Math.abs(skvPlayer.shownStatus.seconds - s) < 0.2, {timeout: 5000}, seconds);
        await sleep(100);
        const {shown, lines} = await page.evaluate(() => ({shown: skvPlayer.shownStatus, lines: skvPlayer.shownLines()}));
        assert.equal(dump.orders[shown.order], shown.pattern, `order ${shown.order}`);
        const rows = dump.patterns[String(shown.pattern)];
        assert.ok(lines.length >= 9, `${lines.length} lines at ${seconds} s`);
        // The playing row is the middle line's.
        assert.ok(lines.some((l) => l.row === shown.row), `row ${shown.row} on show`);
        for (const line of lines) assert.deepEqual(line.cells, rows[line.row], `pattern ${shown.pattern}, row ${line.row}`);
        // The playing row's line is the one under the middle of the window's bar.
        const middle = await page.evaluate(() => {
            const bar = document.querySelector('#rowNumbers .playing-bar').getBoundingClientRect();
            const y = bar.top + bar.height / 2;
            const under = (selector) => [...document.querySelectorAll(selector)].find((n) => {
                const r = n.getBoundingClientRect();
                return r.top <= y && y < r.bottom;
            });
            const line = under('#rows .line');
            return {number: Number(under('#rowNumbers .rowno').textContent),
                current: line.getAttribute('aria-current') === 'true',
                // Painted: every cell within its line, as wide as its text.
                visible: [...line.children].every((c) => {
                    const r = c.getBoundingClientRect(), l = line.getBoundingClientRect();
                    return r.width > 8 * c.textContent.length && r.left >= l.left && r.right <= l.right + 0.5;
                })};
        });
        assert.deepEqual(middle, {number: shown.row, current: true, visible: true});
    }
    assert.deepEqual(problems, []);
    await page.close();
});

test('the meters follow a channel played alone, and a muted channel\'s stay at zero', async () => {
    const {page, problems} = await openWithSong();
    await slideTo(page, 30);
    // Channel 6 alone (a shift-click on its head): the others' meters fall to zero.
    await page.keyboard.down('Shift');
    await page.click('#heads button.head:nth-of-type(6)');
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => skvPlayer.status.muted === ((1 << 15) - 1) - (1 << 5), {timeout: 5000});
    await sleep(500);
    const levels = [];
    for (let i = 0; i < 20; ++i) {
        levels.push(await page.evaluate(() => skvPlayer.levels()));
        await sleep(50);
    }
    for (const l of levels) l.forEach((v, c) => c !== 5 && assert.equal(v, 0, `channel ${c + 1} while 6 plays alone`));
    assert.ok(new Set(levels.map((l) => l[5])).size > 3, 'channel 6\'s meter moves: ' + levels.map((l) => l[5]));
    // Everything back (a shift-click again), then channel 7 muted by a click.
    await page.keyboard.down('Shift');
    await page.click('#heads button.head:nth-of-type(6)');
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => skvPlayer.status.muted === 0, {timeout: 5000});
    await page.click('#heads button.head:nth-of-type(7)');
    await page.waitForFunction(() => skvPlayer.status.muted === 1 << 6, {timeout: 5000});
    assert.equal(await page.$eval('#heads button.head:nth-of-type(7)', (b) => b.getAttribute('aria-pressed')), 'true');
    await sleep(500);
    const moving = new Set();
    for (let i = 0; i < 20; ++i) {
        const l = await page.evaluate(() => skvPlayer.levels());
        assert.equal(l[6], 0, 'muted channel 7');
        l.forEach((v, c) => v > 0 && moving.add(c));
        await sleep(50);
    }
    assert.ok(moving.size >= 3, `channels heard: ${[...moving].map((c) => c + 1)}`);
    assert.deepEqual(problems, []);
    await page.close();
});

test('three files dropped anywhere play one after the other, in order', async () => {
    const {page, problems} = await openPlayer();
    const files = ['one.mod', 'two.mod', 'three.mod'].map((name, i) => ({name, bytes: [...shortMod(name, 40, i * 3)]}));
    // A drop on the pattern view, no drop zone of its own.
    await dropFiles(page, files, '#tracker');
    await page.waitForFunction(() => skvPlayer.status.songsEnded === 3, {timeout: 20000});
    assert.deepEqual(await page.evaluate(() => skvPlayed), ['one.mod', 'two.mod', 'three.mod']);
    await page.waitForFunction(() => document.getElementById('song').textContent === 'The list has played to its end',
        {timeout: 5000});
    assert.deepEqual(await page.$$eval('#playlist li button.entry', (b) => b.map((e) => e.textContent)),
        ['one.mod', 'two.mod', 'three.mod']);
    assert.deepEqual(problems, []);
    await page.close();
});

test('archives dropped join the list as their modules; a damaged one is refused with its reason', async () => {
    const {page, problems} = await openPlayer();
    const pack = zipArchive([
        {name: 'songs/one.mod', bytes: shortMod('one', 40, 0)},
        {name: 'songs/two.mod', bytes: shortMod('two', 40, 3), deflate: true},
        {name: 'readme.txt', bytes: Buffer.from('not a module'), deflate: true},
    ]);
    const files = [
        {name: 'pack.zip', bytes: [...pack]},
        {name: 'three.mdgz', bytes: [...gzipSync(shortMod('three', 40, 6))]},
        {name: 'bad.zip', bytes: [...pack.subarray(0, pack.length - 30)]},  // its central directory cut
    ];
    await dropFiles(page, files, 'body');
    await page.waitForFunction(() => /bad\.zip: cannot be unpacked: damaged zip archive/.test(
        document.getElementById('message').textContent), {timeout: 5000});
    assert.deepEqual(await page.$$eval('#playlist li button.entry', (b) => b.map((e) => e.textContent)),
        ['pack.zip/songs/one.mod', 'pack.zip/songs/two.mod', 'three.mdgz']);
    await page.waitForFunction(() => skvPlayer.status.songsEnded === 3, {timeout: 20000});
    assert.deepEqual(await page.evaluate(() => skvPlayed), ['one', 'two', 'three']);
    assert.deepEqual(problems, []);
    await page.close();
});

test('?url= loads a module from the site; the keys play, pause, seek, mute and go to the next song', async () => {
    pages.extra.set('/songs/first.mod', shortMod('first', 64));
    pages.extra.set('/songs/busy.xm', busyXm());
    const {page, problems} = await pages.open();
    await page.goto(pages.url + 'player.html?url=songs/busy.xm');
    await page.waitForFunction(() => document.querySelectorAll('#playlist li').length === 1, {timeout: 10000});
    assert.equal(await page.$eval('#playlist li button.entry', (b) => b.textContent), 'busy.xm');
    await page.evaluate(() => skvPlayer.load(new File([new Uint8Array([0])], 'unused'), false));  // a second entry
    await page.keyboard.press('Space');
    await page.waitForFunction(() => skvPlayer.status.state === 'playing' && skvPlayer.status.file === 'busy.xm', {timeout: 10000});
    await page.keyboard.press('?');
    assert.equal(await page.$eval('#keysDialog', (d) => d.open), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#keysDialog', (d) => d.open), false);
    // A seek says where it went at once; the sound heard gets there after the queued blocks.
    await page.keyboard.press('ArrowRight');
    assert.match(await page.$eval('#note', (n) => n.textContent), /^At 0:0[5-9]$/);
    await page.waitForFunction(() => skvPlayer.shownStatus.seconds >= 5, {timeout: 10000});
    await page.keyboard.press('1');
    await page.keyboard.press('0');
    await page.waitForFunction(() => skvPlayer.status.muted === (1 | 1 << 9), {timeout: 5000});
    await page.keyboard.press('!');
    await page.waitForFunction(() => skvPlayer.status.muted === 0, {timeout: 5000});
    await page.keyboard.press('Space');
    await page.waitForFunction(() => skvPlayer.status.paused, {timeout: 5000});
    await page.keyboard.press('ArrowRight');
    assert.match(await page.$eval('#note', (n) => n.textContent), /^At 0:1[0-4]$/);
    await page.waitForFunction(() => skvPlayer.shownStatus.seconds >= 10, {timeout: 10000});
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowRight');  // 30 s on, and the song is 15.36 s long
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => /past the end/.test(document.getElementById('message').textContent), {timeout: 5000});
    await page.keyboard.press('n');
    await page.waitForFunction(() => skvPlayer.status.file === 'unused' && skvPlayer.status.state === 'idle' &&
        document.getElementById('message').textContent !== '', {timeout: 10000});
    // A URL that is not there says so.
    await page.goto(pages.url + 'player.html?url=songs/missing.mod');
    await page.waitForFunction(() => /Could not load songs\/missing\.mod: the server answered 404/.test(
        document.getElementById('message').textContent), {timeout: 10000});
    assert.deepEqual(problems, ['console error: Failed to load resource: the server responded with a status of 404 (Not Found)']);
    await page.close();
});

test('20 s of a 32-channel XM through the AudioWorklet with no underrun, its pattern view and meters at 60 ' +
    'frames a second with the page\'s thread under 30 % busy', async () => {
    pages.extra.set('/songs/busy32.xm', busyXm());
    const {page, problems} = await openPlayer({width: 1600, height: 900});
    await page.goto(pages.url + 'player.html?url=songs/busy32.xm');
    await page.waitForFunction(() => document.querySelectorAll('#playlist li').length === 1, {timeout: 10000});
    await page.click('#loop');
    await page.click('#play');
    await page.waitForFunction(() => skvPlayer.status.state === 'playing' && skvPlayer.status.channels === 32, {timeout: 10000});
    const began = await page.evaluate(() => skvPlayer.audio());
    await sleep(7500);
    // The middle 5 s: frames drawn and the thread's busy time (the browser's own count).
    const session = await page.createCDPSession();
    await session.send('Performance.enable');
    const metric = async () => {
        const {metrics} = await session.send('Performance.getMetrics');
        return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    };
    const start = {...(await metric()), frames: await page.evaluate(() => skvPlayer.frames)};
    await sleep(5000);
    const end = {...(await metric()), frames: await page.evaluate(() => skvPlayer.frames)};
    const seconds = end.Timestamp - start.Timestamp;
    const fps = (end.frames - start.frames) / seconds;
    const busy = (end.TaskDuration - start.TaskDuration) / seconds;
    console.log(`# 32 channels: ${fps.toFixed(1)} frames a second, the page's thread ${(100 * busy).toFixed(1)} % busy ` +
        `(script ${(100 * (end.ScriptDuration - start.ScriptDuration) / seconds).toFixed(1)} %, ` +
        `layout and style ${(100 * (end.LayoutDuration + end.RecalcStyleDuration - start.LayoutDuration - start.RecalcStyleDuration) / seconds).toFixed(1)} %)`);
    await sleep(7500);
    const after = await page.evaluate(() => skvPlayer.audio());
    const played = (after.played - began.played) / after.sampleRate;
    console.log(`# 20 s on the player page: ${after.callbacks} audio callbacks, ${after.underruns} underruns, ` +
        `${after.handed - after.played} frames handed ahead`);
    assert.equal(after.path, 'worklet');
    assert.equal(after.underruns, 0, `underruns (${after.framesMissed} frames missed)`);
    assert.ok(Math.abs(played - 20) < 1, `${played.toFixed(2)} s played in 20 s`);
    assert.ok(fps >= 55, `${fps.toFixed(1)} frames a second`);
    assert.ok(busy < 0.3, `${(100 * busy).toFixed(1)} % busy`);
    assert.deepEqual(problems, []);
    await page.close();
});
