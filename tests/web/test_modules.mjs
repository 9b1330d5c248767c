// Module files written for the browser tests: short MODs that end within two seconds (for a
// playlist to go through) and a 32-channel XM with a note and an effect in every channel (for
// the pattern view and meters at their busiest), and a zip writer for archives of them.
import {crc32, deflateRawSync} from 'node:zlib';

class Bytes {
    constructor() {
        this.data = [];
    }
    u8(v) {
        this.data.push(v & 0xFF);
    }
    le16(v) {
        this.u8(v), this.u8(v >> 8);
    }
    le32(v) {
        this.le16(v & 0xFFFF), this.le16(v >>> 16);
    }
    be16(v) {
        this.u8(v >> 8), this.u8(v);
    }
    text(s, width) {
        for (let i = 0; i < width; ++i) this.u8(i < s.length ? s.charCodeAt(i) : 0);
    }
    buffer() {
        return Buffer.from(this.data);
    }
}

// A looping square wave of `period` points.
function square(period, amplitude) {
    return Array.from({length: period}, (_, i) => (i < period / 2 ? amplitude : -amplitude));
}

// A 4-channel ProTracker MOD of one pattern: `rows` rows at speed 2 (about 0.04 s a row), a
// note every other row in channel 1 and every fourth in channel 3, then a pattern break at
// the last row: the song ends after it.
export function shortMod(title, rows = 40, semitone = 0) {
    const periods = [428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226];
    const b = new Bytes();
    b.text(title, 20);
    const sample = square(32, 90);
    for (let s = 0; s < 31; ++s) {
        b.text(s === 0 ? 'square' : '', 22);
        b.be16(s === 0 ? sample.length / 2 : 0);
        b.u8(0);
        b.u8(s === 0 ? 64 : 0);
        b.be16(0);
        b.be16(s === 0 ? sample.length / 2 : 1);
    }
    b.u8(1);    // song length
    b.u8(127);
    for (let i = 0; i < 128; ++i) b.u8(0);
    b.text('M.K.', 4);
    for (let r = 0; r < 64; ++r) {
        for (let c = 0; c < 4; ++c) {
            let period = 0, instrument = 0, effect = 0, parameter = 0;
            if ((c === 0 && r % 2 === 0) || (c === 2 && r % 4 === 0)) {
                period = periods[(semitone + r / 2) % 12] >> (c === 2 ? 0 : 1);
                instrument = 1;
            }
            if (r === 0 && c === 1) effect = 0xF, parameter = 2;
            if (r === rows - 1 && c === 3) effect = 0xD, parameter = 0;
            b.u8((instrument & 0xF0) | (period >> 8));
            b.u8(period & 0xFF);
            b.u8(((instrument & 0x0F) << 4) | effect);
            b.u8(parameter);
        }
    }
    for (const v of sample) b.u8(v);
    return b.buffer();
}

// A 32-channel XM of four patterns of 64 rows, linear frequencies, speed 3: in every channel a
// note every fourth row (one after the other across the channels) with a volume and an
// effect, so that every channel sounds and every line of the pattern view changes.
export function busyXm(channels = 32) {
    const b = new Bytes();
    b.text('Extended Module: ', 17);
    b.text('busy', 20);
    b.u8(0x1A);
    b.text('skv tests', 20);
    b.le16(0x0104);
    b.le32(276);
    const orders = [0, 1, 2, 3];
    b.le16(orders.length);
    b.le16(0);
    b.le16(channels);
    b.le16(orders.length);  // patterns
    b.le16(2);              // instruments
    b.le16(1);              // linear frequencies
    b.le16(3);
    b.le16(125);
    for (let i = 0; i < 256; ++i) b.u8(i < orders.length ? orders[i] : 0);
    const effects = [[0x4, 0x46], [0xA, 0x02], [0x0, 0x37], [0x1, 0x03], [0x7, 0x33], [0x8, 0x80]];
    for (let p = 0; p < orders.length; ++p) {
        const data = new Bytes();
        for (let r = 0; r < 64; ++r) {
            for (let c = 0; c < channels; ++c) {
                if ((r + c) % 4 !== 0) {
                    data.u8(0x80);
                    continue;
                }
                const [effect, parameter] = effects[(r + c + p) % effects.length];
                data.u8(0x80 | 0x1F);
                data.u8(37 + ((r / 4 + c + p * 3) % 24));  // notes C-3 up
                data.u8(1 + (c % 2));
                data.u8(0x20 + ((c * 3 + r) % 32));
                data.u8(effect);
                data.u8(parameter);
            }
        }
        b.le32(9);
        b.u8(0);
        b.le16(64);
        b.le16(data.data.length);
        b.data.push(...data.data);
    }
    for (const [name, period] of [['square', 32], ['bass', 100]]) {
        b.le32(263);
        b.text(name, 22);
        b.u8(0);
        b.le16(1);
        b.le32(40);
        for (let i = 0; i < 96; ++i) b.u8(0);
        for (let i = 0; i < 96; ++i) b.u8(0);  // both envelopes: unused points
        for (let i = 0; i < 14; ++i) b.u8(0);  // point counts, sustain and loop points, types, vibrato
        b.le16(0);                             // fadeout (bytes 239, 240)
        for (let i = 0; i < 22; ++i) b.u8(0);
        const sample = square(period, 100);
        b.le32(sample.length);
        b.le32(0);
        b.le32(sample.length);
        b.u8(64);
        b.u8(0);
        b.u8(1);     // forward loop, 8-bit
        b.u8(128);
        b.u8(0);
        b.u8(0);
        b.text(name, 22);
        let previous = 0;
        for (const v of sample) {
            b.u8(v - previous);
            previous = v;
        }
    }
    return b.buffer();
}

// A zip archive of `files` ({name, bytes, deflate}), each stored or deflated, with its central
// directory, as zip programs write it.
export function zipArchive(files) {
    const b = new Bytes();
    const central = new Bytes();
    for (const f of files) {
        const data = f.deflate ? deflateRawSync(f.bytes) : Buffer.from(f.bytes);
        const offset = b.data.length;
        const crc = crc32(f.bytes);
        b.le32(0x04034b50), b.le16(20), b.le16(0), b.le16(f.deflate ? 8 : 0), b.le32(0);
        b.le32(crc), b.le32(data.length), b.le32(f.bytes.length), b.le16(f.name.length), b.le16(0);
        b.text(f.name, f.name.length);
        b.data.push(...data);
        central.le32(0x02014b50), central.le16(20), central.le16(20), central.le16(0);
        central.le16(f.deflate ? 8 : 0), central.le32(0), central.le32(crc), central.le32(data.length);
        central.le32(f.bytes.length), central.le16(f.name.length), central.le16(0), central.le16(0);
        central.le16(0), central.le16(0), central.le32(0), central.le32(offset);
        central.text(f.name, f.name.length);
    }
    const start = b.data.length;
    b.data.push(...central.data);
    b.le32(0x06054b50), b.le16(0), b.le16(0), b.le16(files.length), b.le16(files.length);
    b.le32(central.data.length), b.le32(start), b.le16(0);
    return b.buffer();
}
