// The module player in the browser: the page's requests carried out on the program's main line
// with modplay's own playing and rendering, each on a machine of its own (as modplay runs each
// file). Playing is real time on the web host's pulled card; a render runs in virtual time into
// a WAV file in the page's memory file system, the same bytes as modplay -o writes.
//
// status() gives one JSON object: state ("idle", "loading", "playing", "rendering"), file,
// title, format, length (seconds, null when the song does not end), error (the last failure,
// or empty), the page's settings volume (0..64), loop and muted (bit n: channel n + 1), and
// while playing or rendering seconds, order, orders, pattern (the order's pattern number, null
// at a marker), row, speed, tempo, channels and paused; rendered (the last finished WAV file's
// path, or empty) and renders (how many so far); requests (how many requests the program has
// taken up) and songsEnded (how many songs played to their end).
//
// pattern(order) gives {"order", "pattern", "rows": [[cell text per channel] per row]} of the
// playing song (pattern_text.h), or {} when nothing plays or the position is a marker.
//
// taps() gives the channel taps of the playing song as 16-bit numbers: [0] the channel count,
// [1] the low 16 bits of the points taken so far, [2..33] each channel's level (0..32767), then
// kTapPoints left values per channel (32 channels, oldest first), then as many right values.
#pragma once

#include "player/playback/channel_taps.h"
#include "programs/modplay/song_render.h"
#include "programs/web/web_api.h"

#include <array>
#include <optional>
#include <string>

namespace webplayer {

inline constexpr int kTapWords = 2 + playback::kTapChannels * (1 + 2 * playback::kTapPoints);

class PlayerProgram : public webapi::PlayerPage {
public:
    // The folder the page writes module files into, and the one renders go to.
    static constexpr const char* kModuleFolder = "/modules";
    static constexpr const char* kRenderFolder = "/render";

    void play(const std::string& file) override;
    void render(const std::string& file) override;
    void stop() override;
    void seek(int order) override;
    webapi::SeekResult seekTime(double seconds) override;
    void pause(bool paused) override;
    void setVolume(int volume) override;
    void setLoop(bool loop) override;
    void setMuted(uint32_t mask) override;
    std::string status() const override;
    std::string pattern(int order) const override;
    const int16_t* taps() override;

    // The main line: waits for requests and carries them out, for ever.
    [[noreturn]] void run();

private:
    enum class State { Idle, Loading, Playing, Rendering };
    struct Request {
        std::string file;
        bool render = false;
    };

    // Loads the file on a machine of its own for its names and length; false when it does not load.
    bool describe(const std::string& file);
    void playSong(const std::string& file);
    void renderSong(const std::string& file);
    // True while a song plays on a machine the page may reach.
    bool songPlaying() const;

    std::optional<Request> pending_;
    State state_ = State::Idle;
    std::string file_, title_, format_, error_, rendered_;
    std::optional<double> length_;
    double lastRowSeconds_ = 0;  // when the song's last row starts (with a length)
    int renders_ = 0;
    int requests_ = 0;
    int songsEnded_ = 0;
    const modplay::SongRender* rendering_ = nullptr;
    double placeSeconds_ = 0;  // where in the song the last seek put it (0: played from the start)
    // The page's settings, kept from song to song.
    int volume_ = 64;
    bool loop_ = false;
    uint32_t muted_ = 0;
    std::array<int16_t, kTapWords> taps_{};
    playback::TapReading reading_;
};

}  // namespace webplayer
