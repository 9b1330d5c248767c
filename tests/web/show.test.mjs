// The show's page in Debian's chromium: it loads cleanly and answers the prompt, its virtual
// run draws the native headless run's frames and plays its sound, and its real-time run keeps
// the sound card fed. SKV_BUILD (default ../../build) holds web/, bin/intro and data/.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {PNG} from 'pngjs';
import {build, servedPages} from './page_server.mjs';

const pages = servedPages();

// FNV-1a over bytes, as the web host hashes the card's output.
function fnv1a(bytes) {
    let h = 2166136261;
    for (const b of bytes) h = Math.imul(h ^ b, 16777619) >>> 0;
    return h;
}

// The data chunk of a WAV file.
function wavData(file) {
    const bytes = readFileSync(file);
    for (let at = 12; at + 8 <= bytes.length;) {
        const size = bytes.readUInt32LE(at + 4);
        if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(at + 8, at + 8 + size);
        at += 8 + size + (size & 1);
    }
    throw new Error(file + ' has no data chunk');
}

const canvasSize = (page) => page.evaluate(() => [canvas.width, canvas.height]);

test('the page loads without errors, shows the sound prompt, takes J and fits its picture to the page', async () => {
    const {page, problems} = await pages.open();
    await page.goto(pages.url);
    await page.waitForFunction(() => skvShow.firstPictureMs !== null, {timeout: 10000});
    assert.deepEqual(await canvasSize(page), [720, 400], 'the text screen first');
    // The prompt's title: red letters (VGA colour 4) on light grey (colour 7) in the first cell row.
    const [red, grey] = await page.evaluate(() => {
        const d = canvas.getContext('2d').getImageData(0, 0, 720, 16).data;
        const count = (r, g, b) => {
            let n = 0;
            for (let i = 0; i < d.length; i += 4) n += d[i] === r && d[i + 1] === g && d[i + 2] === b;
            return n;
        };
        return [count(0xaa, 0, 0), count(0xaa, 0xaa, 0xaa)];
    });
    assert.ok(red > 300 && grey > 1000, `the title's colours (${red} red, ${grey} grey pixels)`);
    await page.keyboard.press('j');
    await page.waitForFunction(() => canvas.width === 320 && canvas.height === 200, {timeout: 10000});
    await page.waitForFunction(() => skvShow.counters().cardBlocks > 10, {timeout: 10000});
    // The picture fills the largest 4:3 box of the page in crisp pixels, and goes full screen
    // by the button and back by F11.
    await page.setViewport({width: 1000, height: 400});
    await page.waitForFunction(() => canvas.style.height === '400px', {timeout: 5000});
    assert.deepEqual(await page.evaluate(() => [canvas.style.width, getComputedStyle(canvas).imageRendering]),
        ['533px', 'pixelated']);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
    assert.deepEqual(problems, []);
    await page.close();
});

test('the virtual run draws the native headless frames and plays the same sound', async () => {
    const keys = 'j@0,x@13';
    const refreshes = [0, 100, 400, 650, 900];
    const dir = mkdtempSync(join(tmpdir(), 'skv-web-'));
    try {
        execFileSync(join(build, 'bin', 'intro'), ['--headless', '--keys', keys, '--frames', join(dir, 'frames'),
            '--wav', join(dir, 'show.wav'), '--data', join(build, 'data')], {stdio: 'ignore'});
        const {page, problems} = await pages.open();
        await page.goto(`${pages.url}?virtual&keys=${keys}&capture=${refreshes.join(',')}`);
        await page.waitForFunction(() => skvShow.ended, {timeout: 120000, polling: 200});
        const ended = await page.evaluate(() => ({...skvShow.ended, ...skvShow.counters()}));
        assert.equal(ended.code, 0);
        for (const refresh of refreshes) {
            const expected = PNG.sync.read(readFileSync(join(dir, 'frames', `frame_${String(refresh).padStart(6, '0')}.png`)));
            const got = await page.evaluate((n) => {
                const c = skvShow.captures[n];
                return c && {width: c.width, height: c.height, data: Array.from(c.data)};
            }, refresh);
            assert.ok(got, `refresh ${refresh} captured`);
            assert.deepEqual([got.width, got.height], [expected.width, expected.height], `refresh ${refresh} size`);
            const data = Buffer.from(got.data);
            let differing = 0;
            for (let i = 0; i < data.length; ++i) differing += data[i] !== expected.data[i];
            assert.equal(differing, 0, `refresh ${refresh}: bytes that differ from the native frame`);
        }
        const wav = wavData(join(dir, 'show.wav'));
        assert.equal(ended.soundFrames, wav.length / 4, 'sound frames');
        assert.equal(ended.soundHash, fnv1a(wav), 'sound bytes');
        assert.deepEqual(problems, []);
        await page.close();
    } finally {
        rmSync(dir, {recursive: true, force: true});
    }
});

test('the whole show in virtual time, timed', async () => {
    const {page, problems} = await pages.open();
    await page.goto(`${pages.url}?virtual&keys=j@0`);
    await page.waitForFunction(() => skvShow.ended, {timeout: 300000, polling: 200});
    const {wallMs, code, refreshes} = await page.evaluate(() => ({...skvShow.ended, ...skvShow.counters()}));
    assert.equal(code, 0);
    const showSeconds = refreshes / 70;
    console.log(`# virtual run: ${showSeconds.toFixed(1)} s of show in ${(wallMs / 1000).toFixed(2)} s of page, ` +
        `${(showSeconds * 1000 / wallMs).toFixed(1)}x real time`);
    assert.deepEqual(problems, []);
    await page.close();
});

test('the real-time page plays 20 s with no late sound block', async () => {
    const {page, problems} = await pages.open();
    await page.goto(pages.url);
    await page.waitForFunction(() => skvShow.firstPictureMs !== null, {timeout: 10000});
    const firstPictureMs = await page.evaluate(() => skvShow.firstPictureMs);
    console.log(`# first picture ${firstPictureMs.toFixed(0)} ms after the page started`);
    await page.keyboard.press('j');
    const before = await page.evaluate(() => [skvShow.counters().refreshes, performance.now()]);
    await new Promise((r) => setTimeout(r, 20000));
    const c = await page.evaluate(() => ({...skvShow.counters(), now: performance.now()}));
    // The display keeps its 70 Hz on the page's clock.
    const hz = (c.refreshes - before[0]) / ((c.now - before[1]) / 1000);
    assert.ok(Math.abs(hz - 70) < 2, `${hz.toFixed(1)} refreshes a second`);
    console.log(`# 20 s: ${c.cardBlocks} card blocks, ${c.audioCallbacks} audio callbacks, ` +
        `${c.audioUnderruns} underruns, ${c.cardLateBlocks} late blocks`);
    assert.ok(c.cardBlocks > 1500, `the card played (${c.cardBlocks} blocks)`);
    assert.equal(c.cardLateBlocks, 0, 'late card blocks');
    assert.equal(c.audioUnderruns, 0, `underruns of the audio output (${c.audioFramesMissed} frames missed)`);
    assert.deepEqual(problems, []);
    await page.close();
});
