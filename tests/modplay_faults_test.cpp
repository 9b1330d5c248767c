// What modplay says and leaves when something goes wrong around it: an output that is one of
// its inputs, channels the song has not got, a full disk or a full standard output, and a
// signal while a render is written or while a write waits on a pipe nobody reads.
#include "command_run.h"
#include "module_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::CommandRun;

CommandRun run(const std::string& commandLine) {
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + commandLine + " 2>&1");
}

std::string showSong() { return std::string(SKV_DATA_DIR) + "/TRV.XM"; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ModplayFaults, AnOutputThatIsAnInputIsRefused) {
    testing_support::ModuleMachine m;
    m.put("self.xm", xm_writer::writeXm(testing_support::smallSong()));
    std::filesystem::create_symlink(m.folder / "self.xm", m.folder / "link.wav");
    const std::vector<uint8_t> before = bytesOf(m.folder / "self.xm");
    const std::string f = m.folder.string() + "/";
    for (const std::string& arguments : {"--force -o " + f + "self.xm " + f + "self.xm",
                                         "--force -o " + f + "link.wav " + f + "self.xm",
                                         "--force -o " + f + "../" + m.folder.filename().string() + "/self.xm " + f +
                                             "self.xm"}) {
        SCOPED_TRACE(arguments);
        const CommandRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "that is the module being rendered")) << r.output;
        EXPECT_EQ(bytesOf(m.folder / "self.xm"), before);
    }
}

// The small song has 4 channels: --solo 9 would render silence without a word.
TEST(ModplayFaults, ChannelsTheSongHasNotGotAreNamed) {
    testing_support::ModuleMachine m;
    m.put("four.xm", xm_writer::writeXm(testing_support::smallSong()));
    const std::string song = (m.folder / "four.xm").string(), out = (m.folder / "x.wav").string();
    const struct {
        const char* option;
        const char* says;  // empty: no word
    } cases[] = {
        {"--solo 9", "the song has 4 channels; --mute or --solo names channel 9"},
        {"--mute 3,5-6", "names channels 5,6"},
        {"--solo 1-4", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.option);
        const CommandRun r = run(std::string(k.option) + " --force -o " + out + " " + song);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        if (*k.says) {
            EXPECT_TRUE(contains(r.output, k.says)) << r.output;
        } else {
            EXPECT_EQ(r.output, "");
        }
    }
}

TEST(ModplayFaults, AWriteFailureSaysTheSystemsReason) {
    const CommandRun render = run("--force -o /dev/full --seconds 1 " + showSong());
    EXPECT_EQ(render.exitCode, 1) << render.output;
    EXPECT_TRUE(contains(render.output, "/dev/full: cannot write the sound file: No space left on device"))
        << render.output;
    for (const char* info : {"--info", "--info --json", "--help", "--version"}) {
        SCOPED_TRACE(info);
        const CommandRun r = testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + info + " " +
                                                         showSong() + " 2>&1 >/dev/full");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(contains(r.output, "modplay: cannot write to standard output: No space left on device"))
            << r.output;
    }
}

// A program run with its standard output and error in pipes of its own.
struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;
    Child(std::vector<std::string> words) {
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(o[1], 1);
            dup2(e[1], 2);
            close(o[0]);
            close(e[0]);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        close(err);
    }
    // The exit status, or -1 when it has not ended within `seconds`.
    int waitSeconds(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string errors() {
        std::string text;
        char buffer[4096];
        while (poll(std::array<pollfd, 1>{{{err, POLLIN, 0}}}.data(), 1, 0) > 0) {
            ssize_t n = read(err, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        return text;
    }
};

// A reader that keeps the pipe open but stops reading: the render's write waits on the full
// pipe, and a signal still ends it at once.
TEST(ModplayFaults, ASignalEndsAWriteBlockedOnAFullPipe) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Child modplay({std::string(SKV_BIN_DIR) + "/modplay", "-o", "-", showSong()});
        ASSERT_GT(modplay.pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the pipe is full by now
        ASSERT_EQ(modplay.waitSeconds(0), -1);
        kill(modplay.pid, signal);
        EXPECT_EQ(modplay.waitSeconds(1.0), 128 + signal);
        EXPECT_TRUE(contains(modplay.errors(), "modplay: ended by SIG")) << signal;
    }
}

// A signal during a render to a file: exit 128 + N, a word, and nothing under the name or
// beside it.
TEST(ModplayFaults, ASignalDuringARenderLeavesNothing) {
    testing_support::ModuleMachine m;
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // --loop: a render of 30 minutes, which takes longer than the signal's wait.
        Child modplay({std::string(SKV_BIN_DIR) + "/modplay", "--loop", "-o", (m.folder / "v.wav").string(), showSong()});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(modplay.pid, signal);
        EXPECT_EQ(modplay.waitSeconds(1.0), 128 + signal);
        EXPECT_TRUE(contains(modplay.errors(), "v.wav is not written"));
        EXPECT_TRUE(std::filesystem::is_empty(m.folder));
    }
}

}  // namespace
