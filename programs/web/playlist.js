'use strict';
// The player page's playlist: the songs opened, dropped or loaded from a URL, in order, the
// one playing marked, each a button that plays it and one that takes it off the list.
//
// skvPlaylist(listElement, emptyElement, {choose(index), remove(index)}) gives .add(entries)
// (each {name, file}; returns the index of the first), .entries, .current, .setCurrent(i),
// .markFailed(i) and .remove(i).

(function () {
    window.skvPlaylist = function (list, empty, actions) {
        const playlist = {entries: [], current: -1};

        function render() {
            list.textContent = '';
            empty.hidden = playlist.entries.length > 0;
            playlist.entries.forEach((entry, i) => {
                const item = document.createElement('li');
                if (i === playlist.current) item.setAttribute('aria-current', 'true');
                if (entry.failed) item.classList.add('failed');
                const play = document.createElement('button');
                play.type = 'button';
                play.className = 'entry';
                play.textContent = entry.name;
                play.addEventListener('click', () => actions.choose(i));
                const remove = document.createElement('button');
                remove.type = 'button';
                remove.className = 'remove';
                remove.textContent = '✕';
                remove.setAttribute('aria-label', 'Take ' + entry.name + ' off the list');
                remove.addEventListener('click', () => actions.remove(i));
                item.append(play, remove);
                list.appendChild(item);
            });
        }

        playlist.add = function (entries) {
            const first = playlist.entries.length;
            playlist.entries.push(...entries.map((e) => ({name: e.name, file: e.file, failed: false})));
            render();
            return first;
        };
        playlist.setCurrent = function (i) {
            playlist.current = i;
            render();
        };
        playlist.markFailed = function (i) {
            if (playlist.entries[i]) playlist.entries[i].failed = true;
            render();
        };
        playlist.remove = function (i) {
            playlist.entries.splice(i, 1);
            if (playlist.current > i) --playlist.current;
            else if (playlist.current === i) playlist.current = -1;
            render();
        };
        render();
        return playlist;
    };
})();
