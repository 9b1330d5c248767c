'use strict';
// Modules as people download them, unpacked in the page: zip (and the module conventions .mdz,
// .s3z, .xmz), gzip (.gz, .mdgz) and tar (also gzipped, .tgz), with the browser's own
// DecompressionStream for deflate and gzip. As native modplay does: an archive's members named
// as modules, or every file when none is, in the archive's order; a member may unpack to at
// most 64 MB (a zip bomb is refused at that size) and an archive lists at most 10000 files.
// Not read here: xz, bzip2 and 7z (native modplay reads them through libarchive), encrypted
// members and ZIP64 archives; each is refused with a word.
//
// skvArchives.isArchiveName(name), skvArchives.isModuleName(name);
// await skvArchives.unpack(name, bytes) gives {members: [{name, file, bytes}], errors: [text]}:
// each member's name shown as archive/member (a compressed file's one member under the file's
// own name), `file` a name whose extension tells its format; or throws an Error whose message
// says why the whole archive cannot be read.

(function () {
    const kMemberLimit = 64 * 1024 * 1024;
    const kMostMembers = 10000;
    const kTooLarge = 'unpacks to more than 64 MB';

    function extension(name) {
        const base = name.slice(name.lastIndexOf('/') + 1).toLowerCase();
        const dot = base.lastIndexOf('.');
        return dot > 0 ? base.slice(dot) : '';
    }

    function isModuleName(name) {
        const base = name.slice(name.lastIndexOf('/') + 1).toLowerCase();
        return ['.xm', '.s3m', '.mod', '.mtm', '.669', '.nst'].includes(extension(name)) || base.startsWith('mod.');
    }

    function isArchiveName(name) {
        return ['.zip', '.gz', '.xz', '.bz2', '.mdz', '.s3z', '.xmz', '.mdgz', '.tar', '.tgz', '.7z']
            .includes(extension(name));
    }

    // What a gzipped file holds is named by the file's name without its last extension.
    function nameInsideGzip(name) {
        const base = name.slice(name.lastIndexOf('/') + 1);
        const ext = extension(base);
        const stem = ext ? base.slice(0, base.length - ext.length) : base;
        if (ext === '.mdgz') return stem + '.mod';
        if (ext === '.tgz') return stem + '.tar';
        return stem;
    }

    function startsWith(bytes, signature, at = 0) {
        if (bytes.length < at + signature.length) return false;
        return signature.every((b, i) => bytes[at + i] === b);
    }

    // The bytes `format` (deflate-raw, gzip) unpacks `bytes` to, refused past the limit.
    async function inflate(bytes, format) {
        const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(format)).getReader();
        const parts = [];
        let total = 0;
        for (;;) {
            let chunk;
            try {
                chunk = await reader.read();
            } catch {
                throw new Error('damaged compressed data');
            }
            if (chunk.done) break;
            total += chunk.value.length;
            if (total > kMemberLimit) {
                reader.cancel().catch(() => {});
                throw new Error(kTooLarge);
            }
            parts.push(chunk.value);
        }
        const out = new Uint8Array(total);
        let at = 0;
        for (const part of parts) {
            out.set(part, at);
            at += part.length;
        }
        return out;
    }

    // ---- zip ---------------------------------------------------------------------------
    function zipEntries(bytes) {
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        let end = -1;
        for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 65535); --at) {
            if (view.getUint32(at, true) === 0x06054b50) {
                end = at;
                break;
            }
        }
        if (end < 0) throw new Error('damaged zip archive (no central directory)');
        const count = view.getUint16(end + 10, true);
        const size = view.getUint32(end + 12, true);
        const offset = view.getUint32(end + 16, true);
        if (count === 0xffff || size === 0xffffffff || offset === 0xffffffff) {
            throw new Error('ZIP64 archives are not read on this page');
        }
        if (count > kMostMembers) throw new Error('lists more than ' + kMostMembers + ' files');
        if (offset + size > end) throw new Error('damaged zip archive (central directory out of the file)');
        const names = new TextDecoder();
        const entries = [];
        let at = offset;
        for (let i = 0; i < count; ++i) {
            if (at + 46 > end || view.getUint32(at, true) !== 0x02014b50) {
                throw new Error('damaged zip archive (central directory entry ' + (i + 1) + ')');
            }
            const nameLength = view.getUint16(at + 28, true);
            const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
            if (at + 46 + skip > end) throw new Error('damaged zip archive (central directory entry ' + (i + 1) + ')');
            entries.push({
                path: names.decode(bytes.subarray(at + 46, at + 46 + nameLength)),
                flags: view.getUint16(at + 8, true),
                method: view.getUint16(at + 10, true),
                packedSize: view.getUint32(at + 20, true),
                size: view.getUint32(at + 24, true),
                local: view.getUint32(at + 42, true),
            });
            at += 46 + skip;
        }
        return entries.filter((e) => !e.path.endsWith('/'));
    }

    async function zipMember(bytes, entry) {
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        if (entry.flags & 1) throw new Error('is encrypted');
        if (entry.size > kMemberLimit) throw new Error(kTooLarge);
        const at = entry.local;
        if (at + 30 > bytes.length || view.getUint32(at, true) !== 0x04034b50) throw new Error('damaged (no local header)');
        const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
        if (start + entry.packedSize > bytes.length) throw new Error('damaged (cut short)');
        const packed = bytes.subarray(start, start + entry.packedSize);
        if (entry.method === 0) return packed.slice();
        if (entry.method === 8) return inflate(packed, 'deflate-raw');
        throw new Error('compressed by method ' + entry.method + ', which this page does not read');
    }

    // ---- tar ---------------------------------------------------------------------------
    function tarMembers(bytes) {
        const text = new TextDecoder();
        const field = (at, length) => {
            const raw = bytes.subarray(at, at + length);
            const zero = raw.indexOf(0);
            return text.decode(zero >= 0 ? raw.subarray(0, zero) : raw);
        };
        const members = [];
        for (let at = 0; at + 512 <= bytes.length;) {
            if (bytes.subarray(at, at + 512).every((b) => b === 0)) break;
            const size = parseInt(field(at + 124, 12).trim() || '0', 8);
            if (!Number.isFinite(size) || size < 0) throw new Error('damaged tar archive (a size field)');
            const type = bytes[at + 156];
            const prefix = startsWith(bytes, [0x75, 0x73, 0x74, 0x61, 0x72], at + 257) ? field(at + 345, 155) : '';
            const path = (prefix ? prefix + '/' : '') + field(at, 100);
            const start = at + 512;
            if (start + size > bytes.length) throw new Error('damaged tar archive (cut short)');
            // Regular files only: folders, links and the extended headers are left out.
            if (type === 0x30 || type === 0) {
                if (members.length >= kMostMembers) throw new Error('lists more than ' + kMostMembers + ' files');
                members.push({path, bytes: bytes.slice(start, start + size)});
            }
            at = start + Math.ceil(size / 512) * 512;
        }
        return members;
    }

    function isTar(bytes) {
        return startsWith(bytes, [0x75, 0x73, 0x74, 0x61, 0x72], 257);
    }

    // ---- the archive as a whole ---------------------------------------------------------
    function keptByName(paths) {
        const anyModule = paths.some(isModuleName);
        return (path) => !anyModule || isModuleName(path);
    }

    async function unpackZip(name, bytes) {
        const entries = zipEntries(bytes);
        const keep = keptByName(entries.map((e) => e.path));
        const result = {members: [], errors: []};
        for (const entry of entries.filter((e) => keep(e.path))) {
            const shown = name + '/' + entry.path;
            try {
                result.members.push({name: shown, file: shown, bytes: await zipMember(bytes, entry)});
            } catch (e) {
                result.errors.push(shown + ': ' + e.message);
            }
        }
        return result;
    }

    function unpackTar(name, bytes) {
        const members = tarMembers(bytes);
        const keep = keptByName(members.map((m) => m.path));
        return {
            members: members.filter((m) => keep(m.path)).map((m) => ({name: name + '/' + m.path, file: name + '/' + m.path, bytes: m.bytes})),
            errors: [],
        };
    }

    async function unpack(name, bytes) {
        if (startsWith(bytes, [0x50, 0x4b, 0x03, 0x04]) || startsWith(bytes, [0x50, 0x4b, 0x05, 0x06])) {
            return unpackZip(name, bytes);
        }
        if (startsWith(bytes, [0x1f, 0x8b])) {
            const inside = await inflate(bytes, 'gzip');
            if (isTar(inside)) return unpackTar(name, inside);
            return {members: [{name, file: nameInsideGzip(name), bytes: inside}], errors: []};
        }
        if (isTar(bytes)) return unpackTar(name, bytes);
        if (startsWith(bytes, [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00]) || startsWith(bytes, [0x42, 0x5a, 0x68]) ||
            startsWith(bytes, [0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c])) {
            throw new Error('xz, bzip2 and 7z archives are not read on this page (native modplay reads them)');
        }
        throw new Error('not an archive this page reads (zip, gzip or tar)');
    }

    window.skvArchives = {isArchiveName, isModuleName, unpack};
})();
