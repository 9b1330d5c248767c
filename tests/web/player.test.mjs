// The module player's page in Debian's chromium: a module picked in the page plays with the
// song's position on show and seeks by order, and its render is the same WAV file, byte for
// byte, as modplay -o writes. SKV_BUILD (default ../../build) holds web/, bin/modplay and data/.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {build, servedPages} from './page_server.mjs';

const song = join(build, 'data', 'TRV.XM');
const pages = servedPages();

async function openWithSong() {
    const opened = await pages.open();
    await opened.page.goto(pages.url + 'player.html');
    await opened.page.waitForFunction(() => skvPlayer.status.state === 'idle', {timeout: 10000});
    await (await opened.page.$('#file')).uploadFile(song);
    await opened.page.waitForFunction(() => !document.getElementById('render').disabled, {timeout: 10000});
    return opened;
}

const status = (page) => page.evaluate(() => skvPlayer.status);

test('a picked module plays, shows its position and seeks by order', async () => {
    const {page, problems} = await openWithSong();
    await page.click('#play');
    await page.waitForFunction(() => skvPlayer.status.state === 'playing' && skvPlayer.status.row > 4, {timeout: 10000});
    const playing = await status(page);
    assert.equal(playing.title, 'TRV: winter lights');
    assert.equal(playing.format, 'XM');
    assert.equal(playing.speed, 6);
    assert.equal(playing.tempo, 125);
    assert.ok(playing.orders > 3 && playing.length > 60, `orders ${playing.orders}, length ${playing.length}`);
    await page.$eval('#seekOrder', (input) => { input.value = '3'; });
    await page.click('#seek');
    await page.waitForFunction(() => skvPlayer.status.order === 3, {timeout: 5000});
    // The time shown is the song's time at the place: three orders of 7.68 s before it.
    const placed = await status(page);
    assert.ok(placed.seconds >= 3 * 7.68 - 0.1 && placed.seconds < 3 * 7.68 + 5, `seconds ${placed.seconds}`);
    await page.click('#stop');
    await page.waitForFunction(() => skvPlayer.status.state === 'idle', {timeout: 5000});
    assert.equal((await status(page)).error, '');
    assert.equal(await page.evaluate(() => skvPlayer.audioUnderruns), 0, 'audio underruns');
    assert.deepEqual(problems, []);
    await page.close();
});

test('the page renders the song to the same WAV file as modplay -o', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'skv-player-'));
    try {
        const wav = join(dir, 'native.wav');
        execFileSync(join(build, 'bin', 'modplay'), ['-o', wav, song], {stdio: 'ignore'});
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

test('a file that is no module gets the player\'s message, and the page goes on', async () => {
    const {page, problems} = await pages.open();
    await page.goto(pages.url + 'player.html');
    await page.waitForFunction(() => skvPlayer.status.state === 'idle', {timeout: 10000});
    await (await page.$('#file')).uploadFile(new URL('package.json', import.meta.url).pathname);
    await page.waitForFunction(() => !document.getElementById('play').disabled, {timeout: 10000});
    await page.click('#play');
    await page.waitForFunction(() => skvPlayer.status.error !== '', {timeout: 10000});
    assert.match(await page.$eval('#message', (m) => m.textContent), /not a module this player knows/);
    assert.equal((await status(page)).state, 'idle');
    await (await page.$('#file')).uploadFile(song);
    await page.waitForFunction(() => document.getElementById('name').textContent === 'TRV.XM', {timeout: 10000});
    await page.click('#play');
    await page.waitForFunction(() => skvPlayer.status.state === 'playing' && skvPlayer.status.title !== '', {timeout: 10000});
    assert.deepEqual(problems, []);
    await page.close();
});
