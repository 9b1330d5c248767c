// What the page's C functions (web_api.cpp) reach besides the web host: the player program,
// when the page is the module player's.
#pragma once

#include <cstdint>
#include <string>

namespace webapi {

// Where a seek by time went.
enum class SeekResult { Placed, NotPlaying, BeforeStart, PastEnd };

// The player page's requests, carried out by the player program on its main line (or, for
// those that change the song while it plays, between two of its waits).
class PlayerPage {
public:
    virtual ~PlayerPage() = default;
    // The file's name in the program's module folder, written there by the page.
    virtual void play(const std::string& file) = 0;
    virtual void render(const std::string& file) = 0;
    virtual void stop() = 0;
    virtual void seek(int order) = 0;
    virtual SeekResult seekTime(double seconds) = 0;
    // Kept for the songs after this one too (a pause only for this one).
    virtual void pause(bool paused) = 0;
    virtual void setVolume(int volume) = 0;  // 0..64
    virtual void setLoop(bool loop) = 0;
    virtual void setMuted(uint32_t mask) = 0;  // bit n: channel n + 1 unheard
    // One JSON object: what plays and where the song is (see player_program.h).
    virtual std::string status() const = 0;
    // The rows of the pattern an order position plays, as one JSON object (see player_program.h).
    virtual std::string pattern(int order) const = 0;
    // The channel taps as plain numbers for the page (see player_program.h).
    virtual const int16_t* taps() = 0;
};

// The player program registers itself; null otherwise.
void setPlayerPage(PlayerPage* page);

}  // namespace webapi
