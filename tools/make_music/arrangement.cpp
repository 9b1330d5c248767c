// The form of the piece: which sections come in which order, how they become patterns and
// orders, and the song's header.
//
//   intro (12 bars) · theme A (16) · theme B (16) · break (11, swung) · build (4)
//   · theme A again (16) · theme B a tone higher (16) · outro (8) · last chord
#include "music.h"
#include "sections.h"
#include "themes.h"

#include <functional>

namespace make_music {

namespace {

constexpr int kRowsPerPattern = 64;

struct Part {
    const char* name;
    int rows;        // rows of its sheet
    int playedRows;  // rows that play (a pattern break may end it early)
    std::function<Sheet(const FormOrders&)> write;
};

int patternsOf(int rows) { return (rows + kRowsPerPattern - 1) / kRowsPerPattern; }

// True when the channel's last note in the played rows has not been released.
bool leftSounding(const Sheet& s, int channel, int playedRows) {
    for (int r = playedRows - 1; r >= 0; --r) {
        uint8_t n = s.at(r, channel).note;
        if (n) return n != kXmKeyOff;
    }
    return false;
}

// A section that does not use a channel the one before left sounding releases it at once.
void releaseLeftovers(const Sheet& before, int playedRows, Sheet& next) {
    for (int ch = kBass; ch < kConductor; ++ch) {
        if (leftSounding(before, ch, playedRows) && !next.hasNote(0, ch)) next.keyOff(0, ch);
    }
}

std::vector<Part> form() {
    using namespace themes;
    const int theme = barRow(kThemeBars);
    return {
        {"intro", barRow(kIntroBars), barRow(kIntroBars), [](const FormOrders&) { return introSection(); }},
        {"theme A", theme, theme, [](const FormOrders&) { return themeASection(false); }},
        {"theme B", theme, theme, [](const FormOrders&) { return themeBSection(false); }},
        {"break", barRow(kBreakBars + 1), barRow(kBreakBars), [](const FormOrders&) { return breakSection(); }},
        {"build", barRow(kBuildBars), barRow(kBuildBars), [](const FormOrders& o) { return buildSection(o); }},
        {"theme A return", theme, theme, [](const FormOrders&) { return themeASection(true); }},
        {"theme B return", theme, theme, [](const FormOrders&) { return themeBSection(true); }},
        {"outro", barRow(kOutroBars), barRow(kOutroBars), [](const FormOrders&) { return outroSection(); }},
        {"last chord", kFinalRows, kFinalRows, [](const FormOrders& o) { return finalSection(o); }},
    };
}

}  // namespace

Composition compose() {
    std::vector<Part> parts = form();
    Composition c;
    FormOrders orders;
    int order = 0;
    for (const Part& p : parts) {
        c.form.push_back({p.name, order, patternsOf(p.rows)});
        if (std::string(p.name) == "theme A") orders.themeA = order;
        if (std::string(p.name) == "theme A return") orders.returnA = order;
        order += patternsOf(p.rows);
    }

    xm_writer::Song& song = c.song;
    song.name = "TRV: winter lights";
    song.tracker = "make_music";
    song.channels = kChannelCount;
    song.linearFrequencies = true;
    song.speed = kSpeed;
    song.tempo = kTempo;
    song.orders.clear();
    std::vector<Sheet> sheets;
    for (const Part& p : parts) {
        sheets.push_back(p.write(orders));
        if (sheets.size() > 1) {
            const Part& before = parts[sheets.size() - 2];
            releaseLeftovers(sheets[sheets.size() - 2], before.playedRows, sheets.back());
        }
    }
    for (const Sheet& s : sheets) {
        for (xm_writer::Pattern& p : s.cut(kRowsPerPattern)) {
            song.orders.push_back(uint8_t(song.patterns.size()));
            song.patterns.push_back(std::move(p));
        }
    }
    song.instruments = makeInstruments();
    return c;
}

}  // namespace make_music
