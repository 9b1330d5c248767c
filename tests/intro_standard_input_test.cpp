// The show in its window (SDL's dummy drivers) with standard input from a pipe or a file: the
// sound prompt takes its answer from there instead of waiting for a key, so the music plays
// after "echo j |" and not after an empty input.
#include "command_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The sound card's block count that --verbose reports when a signal ends the show 1.5 s in, its
// input given by `before` and `after` the command.
long blocksPlayed(const std::string& before, const std::string& after = "") {
    const std::string command = before + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout --preserve-status " +
                                "-s TERM 1.5 '" + SKV_BIN_DIR + "/intro' --verbose --data '" + SKV_DATA_DIR + "' " +
                                after + " 2>&1 >/dev/null";
    const testing_support::CommandRun run = testing_support::runCommand(command);
    const std::string said = "sound card played ";
    const size_t at = run.output.find(said);
    if (at == std::string::npos) {
        ADD_FAILURE() << run.output;
        return -1;
    }
    EXPECT_NE(run.output.find("intro: ended by SIGTERM"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 143);
    return std::stol(run.output.substr(at + said.size()));
}

}  // namespace

TEST(IntroStandardInput, ThePromptIsAnsweredFromAPipeOrAFile) {
    EXPECT_GT(blocksPlayed("echo j |"), 10);
    EXPECT_EQ(blocksPlayed("echo n |"), 0);
    EXPECT_EQ(blocksPlayed("", "</dev/null"), 0);  // an empty file: no
}

// Through SDL's ALSA backend without a sound card, alsa-lib's own lines stay off standard
// error: the program's one line says that the card plays silently.
TEST(IntroStandardInput, AlsaLinesGiveWayToTheProgramsOwnWord) {
    const std::string command = std::string("echo j | SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa timeout ") +
                                "--preserve-status -s TERM 1 '" + SKV_BIN_DIR + "/intro' --data '" + SKV_DATA_DIR +
                                "' 2>&1 >/dev/null";
    const testing_support::CommandRun run = testing_support::runCommand(command);
    EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("intro: ended by SIGTERM"), std::string::npos) << run.output;
}
