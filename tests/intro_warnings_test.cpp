// The show's word on standard error when the music wanted at the prompt cannot play: one
// line naming what failed, the show going on silently; nothing when all is there or when no
// music was wanted.
#include "command_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ShowRun {
    int exitCode = -1;
    std::vector<std::string> errorLines;
};

// The headless show with `arguments`, ended by a key half a second in; its standard error.
ShowRun runShow(const std::string& arguments) {
    ShowRun r;
    const std::string command = std::string("'") + SKV_BIN_DIR + "/intro' --headless " + arguments + " 2>&1 >/dev/null";
    testing_support::CommandRun run = testing_support::runCommand(command);
    r.exitCode = run.exitCode;
    const std::string& output = run.output;
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        r.errorLines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    return r;
}

// The show's data files without the music, or with only its first `musicBytes`.
class DataWithoutMusic {
public:
    explicit DataWithoutMusic(size_t musicBytes = 0)
        : path(std::filesystem::temp_directory_path() /
               ("skv_no_music_" + std::to_string(getpid()) + "_" + std::to_string(musicBytes))) {
        std::filesystem::create_directories(path);
        for (const auto& entry : std::filesystem::directory_iterator(SKV_DATA_DIR))
            if (entry.path().filename() != "TRV.XM") std::filesystem::copy_file(entry.path(), path / entry.path().filename());
        if (musicBytes == 0) return;
        std::ifstream in(std::filesystem::path(SKV_DATA_DIR) / "TRV.XM", std::ios::binary);
        std::vector<char> music(musicBytes);
        in.read(music.data(), std::streamsize(music.size()));
        std::ofstream(path / "TRV.XM", std::ios::binary).write(music.data(), in.gcount());
    }
    ~DataWithoutMusic() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

size_t musicBytes() { return std::filesystem::file_size(std::filesystem::path(SKV_DATA_DIR) / "TRV.XM"); }

}  // namespace

TEST(IntroWarnings, MusicThatCannotPlayIsNamedOnceAndTheShowGoesOn) {
    DataWithoutMusic noMusic;
    DataWithoutMusic musicHeaderOnly(336);
    DataWithoutMusic musicQuarter(musicBytes() / 4);
    const std::string data = std::string("--data '") + SKV_DATA_DIR + "' ";
    const std::string missing = (std::filesystem::temp_directory_path() / "skv_no_such_folder").string();
    const std::string noSound = "; the show runs without music";
    struct Case {
        const char* what;
        std::string arguments;
        std::vector<std::string> errorLines;
    };
    const Case cases[] = {
        {"all there", data + "--keys J@0,space@0.5", {}},
        {"no music wanted", "--data '" + noMusic.path.string() + "' --card none --keys n@0,space@0.5", {}},
        {"music file missing",
         "--data '" + noMusic.path.string() + "' --keys J@0,space@0.5",
         {"warning: music file TRV.XM cannot be loaded (file not found)" + noSound}},
        {"music file cut inside its patterns",
         "--data '" + musicHeaderOnly.path.string() + "' --keys J@0,space@0.5",
         {"warning: music file TRV.XM cannot be loaded (the file is cut short: it ends before anything of the song "
          "can play)" + noSound}},
        {"music file cut inside its samples",
         "--data '" + musicQuarter.path.string() + "' --keys J@0,space@0.5",
         {"warning: music file TRV.XM: the file ends inside instrument 1; 10 instruments are silent; the show plays "
          "what there is"}},
        {"no sound card",
         data + "--card none --keys J@0,space@0.5",
         {"warning: the sound card cannot play the music (no sound card answers)" + noSound}},
        {"a version 2 card",
         data + "--card sb2 --keys J@0,space@0.5",
         {"warning: the sound card (DSP 2.01) has no output the player can drive" + noSound}},
        {"no memory for the samples",
         data + "--xms 0 --ems 0 --keys J@0,space@0.5",
         {"warning: music file TRV.XM cannot be loaded (not enough EMS, XMS or conventional memory for the samples)" +
          noSound}},
        // The folder is named once at the start; the picture shown before the key has its own line.
        {"data folder missing",
         "--data '" + missing + "' --keys J@0,space@0.5",
         {"warning: data folder \"" + missing + "\" does not exist; the show runs without its files",
          "warning: picture file intro01.d01 cannot be opened; showing black",
          "warning: music file TRV.XM cannot be loaded (path not found)" + noSound}},
    };
    for (const Case& c : cases) {
        ShowRun run = runShow(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_EQ(run.errorLines, c.errorLines) << c.what;
    }
}
