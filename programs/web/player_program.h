// The module player in the browser: the page's requests carried out on the program's main line
// with modplay's own playing and rendering, each on a machine of its own (as modplay runs each
// file). Playing is real time on the web host's pulled card; a render runs in virtual time into
// a WAV file in the page's memory file system, the same bytes as modplay -o writes.
//
// status() gives one JSON object: state ("idle", "loading", "playing", "rendering"), file,
// title, format, length (seconds, null when the song does not end), error (the last failure,
// or empty), and while playing or rendering seconds, order, orders, row, speed and tempo;
// rendered (the last finished WAV file's path, or empty) and renders (how many so far).
#pragma once

#include "programs/modplay/song_render.h"
#include "programs/web/web_api.h"

#include <optional>
#include <string>

namespace webplayer {

class PlayerProgram : public webapi::PlayerPage {
public:
    // The folder the page writes module files into, and the one renders go to.
    static constexpr const char* kModuleFolder = "/modules";
    static constexpr const char* kRenderFolder = "/render";

    void play(const std::string& file) override;
    void render(const std::string& file) override;
    void stop() override;
    void seek(int order) override;
    std::string status() const override;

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

    std::optional<Request> pending_;
    State state_ = State::Idle;
    std::string file_, title_, format_, error_, rendered_;
    std::optional<double> length_;
    int renders_ = 0;
    const modplay::SongRender* rendering_ = nullptr;
    double placeSeconds_ = 0;  // where in the song the last seek put it (0: played from the start)
};

}  // namespace webplayer
