// The pages' weight: every file a page loads, compressed with gzip as a web server sends it.
// The show's page at most 1 MB, the module player's at most 400 KB. SKV_BUILD (default
// ../../build) holds web/.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import {build} from './page_server.mjs';

const pages = {
    'index.html': {files: ['index.html', 'card_audio.js', 'card_worklet.js', 'show.js', 'intro.js', 'intro.wasm', 'intro.data'],
        limit: 1024 * 1024},
    'player.html': {files: ['player.html', 'card_audio.js', 'card_worklet.js', 'playlist.js', 'archive_reader.js', 'pattern_view.js',
        'channel_strip.js', 'player.js', 'modplay.js', 'modplay.wasm'], limit: 400 * 1024},
};

test('each page\'s files, gzipped, stay within its size', () => {
    for (const [page, {files, limit}] of Object.entries(pages)) {
        // The page names every script it loads.
        const html = readFileSync(join(build, 'web', page), 'utf8');
        for (const script of html.matchAll(/<script src="([^"]+)"/g)) assert.ok(files.includes(script[1]), `${page} loads ${script[1]}`);
        const bytes = files.reduce((sum, f) => sum + gzipSync(readFileSync(join(build, 'web', f)), {level: 9}).length, 0);
        console.log(`# ${page}: ${(bytes / 1024).toFixed(0)} KB gzipped (at most ${limit / 1024} KB)`);
        assert.ok(bytes <= limit, `${page}: ${bytes} bytes`);
    }
});
