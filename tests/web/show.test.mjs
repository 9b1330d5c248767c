// The show's page in Debian's chromium: it loads cleanly and answers the prompt (from a key or
// a tap on its start screen), fits a phone's screen, lets Tab out of the canvas, has readable
// controls, its virtual run draws the native headless run's frames and plays its sound, and
// its real-time run keeps the sound card fed through the AudioWorklet. SKV_BUILD (default
// ../../build) holds web/, bin/intro and data/.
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
const canvasBox = (page) => page.evaluate(() => {
    const r = canvas.getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
        viewWidth: document.documentElement.clientWidth, viewHeight: document.documentElement.clientHeight};
});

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
    await page.waitForFunction(() => canvas.getBoundingClientRect().height === 400, {timeout: 5000});
    const box = await canvasBox(page);
    assert.ok(Math.abs(box.width - 533.3) < 1 && box.left > 233 && box.left < 234, JSON.stringify(box));
    assert.equal(await page.evaluate(() => getComputedStyle(canvas).imageRendering), 'pixelated');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
    assert.deepEqual(problems, []);
    await page.close();
});

test('the whole canvas is on a phone\'s screen, upright and on its side, at 4:3', async () => {
    for (const [width, height] of [[375, 667], [667, 375]]) {
        const {page, problems} = await pages.open({width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2});
        await page.goto(pages.url);
        await page.waitForFunction(() => skvShow.firstPictureMs !== null, {timeout: 10000});
        const box = await canvasBox(page);
        const where = `${width}x${height}: ${JSON.stringify(box)}`;
        assert.deepEqual([box.viewWidth, box.viewHeight], [width, height], where);
        assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width + 0.5 && box.bottom <= height + 0.5, where);
        assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, where);
        assert.ok(Math.max(box.width / width, box.height / height) > 0.99, 'as large as fits: ' + where);
        // No part of the page lies beyond the screen either.
        assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]),
            [width, height], where);
        assert.deepEqual(problems, []);
        await page.close();
    }
});

test('Tab and Shift+Tab move the focus out of the canvas and back, and the show is not sent them', async () => {
    const {page, problems} = await pages.open();
    await page.goto(pages.url + '?keys=j@0');  // no start screen: the canvas has the focus
    await page.waitForFunction(() => skvShow.firstPictureMs !== null && canvas.width === 320, {timeout: 10000});
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Module player');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'fullscreen');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    // Any key the show takes ends it: Tab was not one of them.
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => skvShow.ended), null);
    await page.keyboard.press('x');
    await page.waitForFunction(() => skvShow.ended !== null, {timeout: 10000});
    assert.deepEqual(problems, []);
    await page.close();
});

test('a tap on the start screen starts the show with sound', async () => {
    const {page, problems} = await pages.open({width: 375, height: 667, isMobile: true, hasTouch: true});
    await page.goto(pages.url);
    await page.waitForFunction(() => skvShow.firstPictureMs !== null, {timeout: 10000});
    const button = await page.$eval('#withSound', (b) => {
        const r = b.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2, text: b.textContent};
    });
    assert.equal(button.text, 'Click or tap to start with sound');
    assert.match(await page.$eval('#withoutSound', (b) => b.textContent), /without sound/);
    await page.touchscreen.tap(button.x, button.y);
    await page.waitForFunction(() => canvas.width === 320 && skvShow.counters().cardBlocks > 50, {timeout: 10000});
    const c = await page.evaluate(() => ({...skvShow.counters(), answered: skvShow.answered,
        startHidden: document.getElementById('start').hidden}));
    assert.equal(c.answered, 'j');
    assert.equal(c.startHidden, true);
    assert.equal(c.audioPath, 'worklet');
    assert.deepEqual(problems, []);
    await page.close();
});

test('where AudioWorklet is missing, a ScriptProcessor plays the card', async () => {
    const {page, problems} = await pages.open();
    await page.evaluateOnNewDocument(() => {
        delete window.AudioWorkletNode;
    });
    await page.goto(pages.url + '?keys=j@0');
    await page.waitForFunction(() => skvShow.counters() && skvShow.counters().cardBlocks > 100, {timeout: 10000});
    const c = await page.evaluate(() => skvShow.counters());
    assert.equal(c.audioPath, 'script');
    assert.ok(c.audioCallbacks > 10, `${c.audioCallbacks} callbacks`);
    // The browser says the ScriptProcessor is deprecated; nothing else.
    for (const p of problems) assert.match(p, /ScriptProcessorNode is deprecated/);
    await page.close();
});

test('the page\'s controls have a contrast of at least 4.5:1', async () => {
    const {page, problems} = await pages.open();
    await page.goto(pages.url);
    await page.waitForFunction(() => skvShow.firstPictureMs !== null, {timeout: 10000});
    const contrasts = await page.evaluate(() => {
        const rgba = (text) => (text.match(/[\d.]+/g) || []).map(Number);
        const luminance = ([r, g, b]) => {
            const lin = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
            return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
        };
        // The colour behind an element: its own and its ancestors' backgrounds over the page's black.
        const behind = (e) => {
            const layers = [];
            for (let n = e; n && n.nodeType === 1; n = n.parentElement) layers.push(rgba(getComputedStyle(n).backgroundColor));
            let colour = [0, 0, 0];
            for (const [r, g, b, a = 1] of layers.reverse()) colour = colour.map((v, i) => v * (1 - a) + [r, g, b][i] * a);
            return colour;
        };
        const opacity = (e) => {
            let o = 1;
            for (let n = e; n && n.nodeType === 1; n = n.parentElement) o *= Number(getComputedStyle(n).opacity);
            return o;
        };
        document.getElementById('status').textContent = 'Stopped';
        return ['#withSound', '#withoutSound', '#status', '#controls a', '#fullscreen'].map((selector) => {
            const e = document.querySelector(selector);
            const back = behind(e);
            const [r, g, b, a = 1] = rgba(getComputedStyle(e).color);
            const text = [r, g, b].map((v, i) => v * a + back[i] * (1 - a));
            const [l1, l2] = [luminance(text), luminance(back)].sort((x, y) => y - x);
            return {selector, ratio: (l1 + 0.05) / (l2 + 0.05), opacity: opacity(e)};
        });
    });
    for (const c of contrasts) {
        assert.ok(c.ratio >= 4.5, `${c.selector}: ${c.ratio.toFixed(2)}:1`);
        assert.equal(c.opacity, 1, `${c.selector}: opacity`);
    }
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
    console.log(`# 20 s: ${c.cardBlocks} card blocks, ${c.audioCallbacks} audio callbacks (${c.audioPath}), ` +
        `${c.audioUnderruns} underruns, ${c.cardLateBlocks} late blocks`);
    assert.equal(c.audioPath, 'worklet');
    assert.ok(c.cardBlocks > 1500, `the card played (${c.cardBlocks} blocks)`);
    assert.equal(c.cardLateBlocks, 0, 'late card blocks');
    assert.equal(c.audioUnderruns, 0, `underruns of the audio output (${c.audioFramesMissed} frames missed)`);
    assert.deepEqual(problems, []);
    await page.close();
});
