// The module player's page program: waits for the page's requests (web_api.cpp) and plays or
// renders the modules the page hands it.
#include "programs/web/player_program.h"
#include "programs/web/web_api.h"

#include <filesystem>

int main() {
    std::error_code ec;
    std::filesystem::create_directories(webplayer::PlayerProgram::kModuleFolder, ec);
    static webplayer::PlayerProgram program;
    webapi::setPlayerPage(&program);
    program.run();
}
