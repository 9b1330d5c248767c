'use strict';
// The pattern view of the player's page: the playing pattern's rows, each channel's cell in its
// format's tracker text (modplay's pattern_text.cpp), its note, instrument, volume and effect
// in colours of their own (empty fields stay in the dim colour of the cell). A window of
// `lineCount` lines shows the rows around the playing one, which stays in the middle under a
// highlight bar. Only the rows in the window are laid out, each at its own place on a sheet
// that slides under the window (a transform): as the song moves on by a row, one line comes
// and one goes, and nothing else is laid out or painted again. Muted channels' columns are
// dimmed by one style rule each. The row numbers have a window of their own beside it, which
// does not scroll sideways with the channels.
//
// skvPatternView(rowsElement, numbersElement, lineCount) gives .show(pattern, row, channels,
// muted) with the pattern as {pattern, rows: [[cell text]]} (or null: nothing plays), and
// .shown(), what the window shows now: [{row, cells}] read from its lines.

(function () {
    const fields = ['note', 'instrument', 'volume', 'effect'];

    function escape(text) {
        return text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
    }

    function cellHtml(text) {
        const parts = (text || '').split(' ');
        return '<span class="cell">' + fields.map((kind, k) => {
            const part = escape(parts[k] || '');
            return /^\.*$/.test(part) ? part : '<span class="' + kind + '">' + part + '</span>';
        }).join(' ') + '</span>';
    }

    window.skvPatternView = function (root, numbers, lineCount) {
        const half = Math.floor(lineCount / 2);
        const sheet = document.createElement('style');
        document.head.appendChild(sheet);
        // Each window: the sliding sheet of lines and the bar over the middle line.
        function windowParts(element) {
            const slide = document.createElement('div');
            slide.className = 'slide';
            const bar = document.createElement('div');
            bar.className = 'playing-bar';
            bar.setAttribute('aria-hidden', 'true');
            element.append(slide, bar);
            return {element, slide, bar};
        }
        const cells = windowParts(root), rowNumbers = windowParts(numbers);
        let pattern = null;
        let channels = -1;
        let lineHeight = 0;
        const present = new Map();  // row: {line, number}
        let current = null;         // the line in the middle, and its row
        let currentRow = null;
        let mutedShown = -1;

        // A line's height, from a line laid out once.
        function measure() {
            const probe = document.createElement('div');
            probe.className = 'line';
            probe.innerHTML = cellHtml('... .. .. ...');
            cells.slide.appendChild(probe);
            lineHeight = probe.getBoundingClientRect().height || 19;
            probe.remove();
            for (const w of [cells, rowNumbers]) {
                w.element.style.height = lineHeight * lineCount + 'px';
                w.bar.style.top = lineHeight * half + 'px';
                w.bar.style.height = lineHeight + 'px';
            }
        }

        function addRow(r) {
            const line = document.createElement('div');
            line.className = 'line';
            line.style.top = r * lineHeight + 'px';
            const texts = pattern.rows[r];
            let html = '';
            for (let c = 0; c < channels; ++c) html += cellHtml(texts[c]);
            line.innerHTML = html;
            const number = document.createElement('div');
            number.className = 'rowno';
            number.style.top = line.style.top;
            number.textContent = String(r).padStart(2, '0');
            cells.slide.appendChild(line);
            rowNumbers.slide.appendChild(number);
            present.set(r, {line, number});
        }

        function clear() {
            cells.slide.textContent = '';
            rowNumbers.slide.textContent = '';
            present.clear();
            current = currentRow = null;
        }

        function markMuted(muted) {
            if (muted === mutedShown) return;
            mutedShown = muted;
            let rules = '';
            for (let c = 0; c < 32; ++c) {
                if (((muted >>> c) & 1) === 1) rules += '#' + root.id + ' .cell:nth-child(' + (c + 1) + ') { opacity: 0.45; }\n';
            }
            sheet.textContent = rules;
        }

        return {
            show(next, row, count, muted) {
                if (next !== pattern || count !== channels) {
                    clear();
                    pattern = next;
                    channels = count;
                    root.style.width = 'calc(' + count + ' * 14.5ch)';
                }
                if (!lineHeight) measure();
                markMuted(muted);
                if (row === currentRow || !pattern) return;
                currentRow = row;
                if (current !== null) current.line.removeAttribute('aria-current');
                const first = Math.max(0, row - half), last = Math.min(pattern.rows.length - 1, row + half);
                for (const [r, shown] of present) {
                    if (r >= first && r <= last) continue;
                    shown.line.remove();
                    shown.number.remove();
                    present.delete(r);
                }
                for (let r = first; r <= last; ++r) if (!present.has(r)) addRow(r);
                current = present.get(row) || null;
                if (current) current.line.setAttribute('aria-current', 'true');
                const shift = 'translateY(' + ((half - row) * lineHeight) + 'px)';
                cells.slide.style.transform = rowNumbers.slide.style.transform = shift;
            },
            shown() {
                return [...present.keys()].sort((a, b) => a - b).map((r) => ({
                    row: Number(present.get(r).number.textContent),
                    cells: Array.from(present.get(r).line.children, (cell) => cell.textContent),
                }));
            },
        };
    };
})();
