// How long the song plays once through: the rows in the order they are reached, each lasting
// its speed in ticks of 2.5 / tempo seconds, with the speed, tempo, break, jump and pattern
// delay effects applied as a player that stops at the end of the order list applies them:
// backward jumps and a break in the last order are ignored, and the song falls silent as
// soon as the last row of the last order starts.
#include "music.h"
#include "sheet.h"

namespace make_music {

namespace {

struct Position {
    int order = 0, row = 0;
    int speed = kSpeed, tempo = kTempo;
};

struct RowEffects {
    bool breakDone = false, jumpDone = false;
    int nextOrder = 0, nextRow = 0;
    int delayRows = 1;
};

void applyCell(const xm_writer::Cell& c, const Position& at, int lastOrder, Position& timing, RowEffects& e) {
    switch (c.effect) {
    case fx::kSpeedTempo:
        if (c.parameter == 0) break;
        if (c.parameter < 0x20) timing.speed = c.parameter;
        else timing.tempo = c.parameter;
        break;
    case fx::kPositionJump:
        if (e.jumpDone || c.parameter <= at.order) break;
        e.nextOrder = c.parameter > lastOrder ? 0 : c.parameter;
        e.nextRow = 0;
        e.jumpDone = true;
        break;
    case fx::kPatternBreak: {
        if (e.breakDone) break;
        int order = e.jumpDone ? e.nextOrder : at.order + 1;
        if (!e.jumpDone && at.order >= lastOrder) break;
        e.nextOrder = order;
        e.nextRow = (c.parameter >> 4) * 10 + (c.parameter & 15);
        e.breakDone = true;
        break;
    }
    case fx::kExtended:
        if ((c.parameter & 0xF0) == fx::kPatternDelay && (c.parameter & 15) > 1) e.delayRows = c.parameter & 15;
        break;
    default: break;
    }
}

}  // namespace

double playSeconds(const xm_writer::Song& song) {
    int lastOrder = int(song.orders.size()) - 1;
    Position at;
    at.speed = song.speed;
    at.tempo = song.tempo;
    // The first row comes on the speed-th tick after the start.
    double seconds = (at.speed - 1) * 2.5 / at.tempo;
    for (int guard = 0; guard < 100000; ++guard) {
        const xm_writer::Pattern& p = song.patterns[song.orders[size_t(at.order)]];
        RowEffects e;
        for (int ch = 0; ch < song.channels; ++ch) {
            size_t i = size_t(at.row) * song.channels + size_t(ch);
            if (i < p.cells.size()) applyCell(p.cells[i], at, lastOrder, at, e);
        }
        Position next = at;
        if (e.breakDone || e.jumpDone) {
            next.order = e.nextOrder;
            next.row = e.nextRow;
        } else if (at.row + 1 < p.rows) {
            next.row = at.row + 1;
        } else if (at.order < lastOrder) {
            next.order = at.order + 1;
            next.row = 0;
        } else {
            return seconds;  // the song stops as this row starts
        }
        seconds += e.delayRows * at.speed * 2.5 / at.tempo;
        at.order = next.order;
        at.row = next.row;
    }
    return seconds;
}

}  // namespace make_music
