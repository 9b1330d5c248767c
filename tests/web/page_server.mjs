// A static file server for the built page on a free port of 127.0.0.1, and chromium with
// puppeteer-core around it: what every browser test starts from.
import {before, after} from 'node:test';
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, resolve} from 'node:path';
import puppeteer from 'puppeteer-core';

const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream',
    '.css': 'text/css',
};

// Serves `folder`, and the bytes put into `extra` (path: Buffer) at their paths.
export async function servePage(folder, extra = new Map()) {
    const server = createServer(async (request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
        if (extra.has(path)) {
            response.writeHead(200, {'Content-Type': 'application/octet-stream'});
            response.end(extra.get(path));
            return;
        }
        const file = join(folder, path.endsWith('/') ? path + 'index.html' : path);
        try {
            const body = await readFile(file);
            response.writeHead(200, {'Content-Type': types[extname(file)] || 'application/octet-stream'});
            response.end(body);
        } catch {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r))};
}

export async function launchBrowser() {
    // Audio plays without a device (the page's clock drives it all the same). Chromium's own
    // connections stay off: this machine may have no network. Its sandbox cannot start as root.
    const args = ['--autoplay-policy=no-user-gesture-required', '--mute-audio', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--no-first-run'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args});
}

// A page that records its console warnings and errors and its uncaught exceptions.
export async function openPage(browser, viewport = {width: 960, height: 720}) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const problems = [];
    page.on('console', (m) => {
        if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push('exception: ' + e.message));
    return {page, problems};
}

// The build the tests read: SKV_BUILD, by default ../../build.
export const build = resolve(process.env.SKV_BUILD || new URL('../../build', import.meta.url).pathname);

// The built pages served and chromium started before a test file's tests, both closed after
// them: `url` is the served folder's, `open(viewport)` a new page of the browser (as
// openPage), `extra` the map of further files served (path: bytes).
export function servedPages() {
    let server, browser;
    const extra = new Map();
    before(async () => {
        server = await servePage(join(build, 'web'), extra);
        browser = await launchBrowser();
    });
    after(async () => {
        await browser?.close();
        await server?.close();
    });
    return {
        get url() {
            return server.url;
        },
        extra,
        open: (viewport) => openPage(browser, viewport),
    };
}
