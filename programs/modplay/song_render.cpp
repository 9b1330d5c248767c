#include "programs/modplay/song_render.h"

#include "player/playback/output_cycle.h"
#include "player/playback/player_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modplay {

std::string SongRender::open(const std::string& target, bool overwrite, platform::SoundFileFormat format,
                             uint32_t rate) {
    if (std::string error = output_.open(target, overwrite); !error.empty()) return error;
    format_ = format;
    encoder_ = platform::makeSoundEncoder(format, output_.file(), output_.seekable(), rate);
    if (!encoder_) {
        output_.discard();
        return std::string("this build of modplay cannot write ") + platform::soundFileFormatName(format) +
               (rate ? " at " + std::to_string(rate) + " Hz" : "");
    }
    return {};
}

std::string SongRender::finish(bool keep) {
    std::string error = encoder_ ? encoder_->finish() : "nothing was written";
    if (error.empty() && mislabelledRate_ != 0)
        error = "the card played at " + std::to_string(mislabelledRate_) + " Hz, not at the " +
                std::to_string(playback::settings().mixingRate) + " Hz the song was mixed at";
    if (!keep || !error.empty()) {
        output_.discard();
        return error;
    }
    return output_.commit();
}

void SongRender::played(const int16_t* samples, size_t frames, platform::SoundFormat format) {
    const uint64_t from = cardFrames_;
    cardFrames_ += frames;
    // Once a second of the song: a file whose folder has gone is not rendered on to its end.
    if (cardFrames_ - checkedAt_ >= format.rate) {
        checkedAt_ = cardFrames_;
        removed_ = removed_ || output_.removed();
    }
    const playback::Player& p = playback::playerState();
    // Before the first row nothing of the song has sounded: all of it is lead-in.
    if (complete_ || !p.settings.playing || p.song.firstRowFrame < 0) return;
    // The file's header states the card's rate; it must be the one the samples were mixed at.
    if (format.rate != p.settings.mixingRate) mislabelledRate_ = format.rate;
    const uint64_t lead = playback::leadInFrames();
    const uint64_t first = lead + uint64_t(p.song.firstRowFrame);
    uint64_t end = std::numeric_limits<uint64_t>::max();
    if (p.song.endFrame >= 0) end = lead + uint64_t(p.song.endFrame);
    if (seconds_ > 0) end = std::min(end, first + uint64_t(std::llround(seconds_ * format.rate)));
    const uint64_t begin = std::max(from, first), stop = std::min(cardFrames_, end);
    if (declaredSeconds_ > 0 && begin < stop && encoder_->framesWritten() == 0)
        encoder_->declareFrames(uint64_t(std::llround(declaredSeconds_ * format.rate)));
    if (begin < stop)
        encoder_->write(samples + (begin - from) * format.channels, size_t(stop - begin), format);
    if (cardFrames_ >= end) complete_ = true;
}

}  // namespace modplay
