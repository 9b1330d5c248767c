'use strict';
// The audio thread's side of the card's sound (card_audio.js is the page's): plays the blocks
// of stereo frames the page posts to its port, in order. It starts once the page has handed
// it `startFrames` frames, so that the first callbacks have sound in hand; from then on a
// callback that finds too few frames plays silence for the rest and counts an underrun (one
// for each stretch without sound) and the frames it missed. Every `reportFrames` frames it
// tells the page how many it has played, for the page to keep it fed.

class CardPlayer extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const o = options.processorOptions || {};
        this.startFrames = o.startFrames || 4096;
        this.reportFrames = o.reportFrames || 1024;
        this.blocks = [];      // Float32Array of interleaved left, right
        this.offset = 0;       // frames of the first block already played
        this.queued = 0;       // frames handed and not yet played
        this.started = false;
        this.starved = false;  // in a stretch without sound
        this.played = 0;
        this.callbacks = 0;
        this.underruns = 0;
        this.framesMissed = 0;
        this.sinceReport = 0;
        this.port.onmessage = (e) => {
            const block = e.data;
            this.blocks.push(block);
            this.queued += block.length / 2;
        };
    }

    report() {
        this.sinceReport = 0;
        this.port.postMessage({
            played: this.played, queued: this.queued, callbacks: this.callbacks,
            underruns: this.underruns, framesMissed: this.framesMissed, started: this.started,
        });
    }

    process(inputs, outputs) {
        const out = outputs[0];
        const left = out[0], right = out[1] || out[0];
        const frames = left.length;
        ++this.callbacks;
        if (!this.started && this.queued >= this.startFrames) this.started = true;
        let written = 0;
        if (this.started) {
            while (written < frames && this.blocks.length) {
                const block = this.blocks[0];
                const available = block.length / 2 - this.offset;
                const n = Math.min(available, frames - written);
                for (let i = 0; i < n; ++i) {
                    left[written + i] = block[2 * (this.offset + i)];
                    right[written + i] = block[2 * (this.offset + i) + 1];
                }
                written += n;
                this.offset += n;
                if (this.offset * 2 >= block.length) {
                    this.blocks.shift();
                    this.offset = 0;
                }
            }
            this.queued -= written;
            this.played += written;
            if (written < frames) {
                if (!this.starved) ++this.underruns;
                this.starved = true;
                this.framesMissed += frames - written;
            } else {
                this.starved = false;
            }
        }
        left.fill(0, written);
        if (right !== left) right.fill(0, written);
        this.sinceReport += frames;
        if (this.sinceReport >= this.reportFrames) this.report();
        return true;
    }
}

registerProcessor('skv-card-player', CardPlayer);
