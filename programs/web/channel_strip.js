'use strict';
// The channels' heads above the pattern view: per channel a button (a click mutes the channel,
// a shift-click plays it alone) with a small oscilloscope and a level meter, drawn from the
// channel taps: what that channel mixed in the last few milliseconds, as the mixer took it
// (player/playback/channel_taps.h). Only the heads on screen are drawn.
//
// skvChannelStrip(headsElement, onPress) gives .setChannels(n), .draw(taps, muted) with the
// taps as the program gives them (player_program.h) or null, and .levels(), the level each
// channel shows (0..1).

(function () {
    const kChannels = 32, kPoints = 128;
    const kLevels = 2, kLeft = kLevels + kChannels, kRight = kLeft + kChannels * kPoints;
    const kFloorDb = -48;

    // 0..1 on a decibel scale from kFloorDb to full scale.
    function meterOf(level) {
        if (level <= 0) return 0;
        const db = 20 * Math.log10(level / 32768);
        return Math.max(0, Math.min(1, (db - kFloorDb) / -kFloorDb));
    }

    window.skvChannelStrip = function (root, onPress) {
        let heads = [];
        const visible = new Set();
        const observer = 'IntersectionObserver' in window ? new IntersectionObserver((entries) => {
            for (const e of entries) {
                const index = heads.findIndex((h) => h.button === e.target);
                if (index < 0) continue;
                if (e.isIntersecting) visible.add(index);
                else visible.delete(index);
            }
        }) : null;

        function setChannels(count) {
            if (count === heads.length) return;
            for (const h of heads) {
                if (observer) observer.unobserve(h.button);
                h.button.remove();
            }
            visible.clear();
            heads = [];
            for (let c = 0; c < count; ++c) {
                const button = document.createElement('button');
                button.type = 'button';
                button.className = 'head';
                button.setAttribute('aria-pressed', 'false');
                button.title = 'Channel ' + (c + 1) + ': a click mutes it, a shift-click plays it alone';
                const label = document.createElement('span');
                label.textContent = 'Channel ' + (c + 1);
                const canvas = document.createElement('canvas');
                canvas.setAttribute('aria-hidden', 'true');
                button.append(label, canvas);
                button.addEventListener('click', (e) => onPress(c, e.shiftKey));
                root.appendChild(button);
                heads.push({button, canvas, context: null, level: 0, scale: 2048, muted: null, drawnQuiet: false});
                if (observer) observer.observe(button);
                else visible.add(c);
            }
        }

        function drawHead(h, c, taps, muted) {
            const canvas = h.canvas;
            const ratio = window.devicePixelRatio || 1;
            const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
            const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
            if (canvas.width !== width || canvas.height !== height) {
                canvas.width = width;
                canvas.height = height;
                h.context = null;
            }
            const g = h.context || (h.context = canvas.getContext('2d'));
            const level = h.level;
            const quiet = level === 0;
            // A quiet channel drawn quiet once stays so.
            if (quiet && h.drawnQuiet && h.muted === muted) return;
            h.drawnQuiet = quiet;
            h.muted = muted;
            g.fillStyle = '#000040';
            g.fillRect(0, 0, width, height);
            const meterHeight = Math.max(3, Math.round(4 * ratio));
            const scopeHeight = height - meterHeight - 1;
            // The scope: left and right together, scaled to the channel's recent peak.
            h.scale = Math.max(2048, level, h.scale * 0.98);
            g.strokeStyle = muted ? '#6a6a9a' : '#7fffd4';
            g.lineWidth = ratio;
            g.beginPath();
            const middle = scopeHeight / 2;
            for (let i = 0; i < kPoints; ++i) {
                const v = taps ? (taps[kLeft + c * kPoints + i] + taps[kRight + c * kPoints + i]) / 2 : 0;
                const x = (i / (kPoints - 1)) * width;
                const y = middle - (v / h.scale) * (middle - ratio);
                if (i === 0) g.moveTo(x, y);
                else g.lineTo(x, y);
            }
            g.stroke();
            const m = meterOf(level);
            g.fillStyle = m > 0.9 ? '#ff5050' : m > 0.75 ? '#ffd75e' : '#50e050';
            g.fillRect(0, height - meterHeight, Math.round(m * width), meterHeight);
        }

        return {
            setChannels,
            draw(taps, muted) {
                heads.forEach((h, c) => {
                    h.level = taps && c < taps[0] ? taps[kLevels + c] : 0;
                });
                for (const c of visible) {
                    if (c >= heads.length) continue;
                    const h = heads[c];
                    const isMuted = ((muted >>> c) & 1) === 1;
                    if (h.button.getAttribute('aria-pressed') !== String(isMuted)) {
                        h.button.setAttribute('aria-pressed', String(isMuted));
                        h.button.classList.toggle('muted', isMuted);
                    }
                    drawHead(h, c, taps && c < taps[0] ? taps : null, isMuted);
                }
            },
            levels: () => heads.map((h) => meterOf(h.level)),
            rawLevels: () => heads.map((h) => h.level),
        };
    };
    window.skvChannelStrip.meterOf = meterOf;
})();
