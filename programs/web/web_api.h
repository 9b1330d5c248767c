// What the page's C functions (web_api.cpp) reach besides the web host: the player program,
// when the page is the module player's.
#pragma once

#include <string>

namespace webapi {

// The player page's requests, carried out by the player program on its main line.
class PlayerPage {
public:
    virtual ~PlayerPage() = default;
    // The file's name in the program's module folder, written there by the page.
    virtual void play(const std::string& file) = 0;
    virtual void render(const std::string& file) = 0;
    virtual void stop() = 0;
    virtual void seek(int order) = 0;
    // One JSON object: what plays and where the song is (see player_program.h).
    virtual std::string status() const = 0;
};

// The player program registers itself; null otherwise.
void setPlayerPage(PlayerPage* page);

}  // namespace webapi
