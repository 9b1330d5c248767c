// modplay's rows of the fault table (docs/faults.md): for each of its outputs (a render to a
// WAV, FLAC, float WAV, Ogg or Opus file, a WAV stream on standard output, --info's text, a
// song played on the audio device), a
// full disk, the output's folder removed, SIGTERM, SIGINT, SIGHUP and standard output to
// /dev/full end modplay with the table's exit code and one line saying what failed and why, and
// leave nothing under the output's name and no temporary file. A render to a file writes
// nothing on standard output: /dev/full there is no fault, and the file is complete.
//
// A render that is signalled is first stopped (SIGSTOP) while its file is being written, so
// that the signal finds it at work however fast it renders; the stream is signalled while its
// write waits on a pipe that its reader holds open without reading.
#include "fault_runs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::Fault, testing_support::FaultCase, testing_support::FaultRun, testing_support::kFaults,
    testing_support::namespacesAllowed, testing_support::ScratchFolder, testing_support::signalName;

enum class Kind { File, Stream, Info, Playing };

struct Output {
    const char* name;
    const char* arguments;  // $D is the folder the output goes into
    const char* file;       // its name in $D
    Kind kind;
};

const Output kOutputs[] = {
    {"Wav", "-o \"$D/song.wav\"", "song.wav", Kind::File},
    {"Flac", "-o \"$D/song.flac\"", "song.flac", Kind::File},
    {"FloatWav", "--format wav-float -o \"$D/song.wav\"", "song.wav", Kind::File},
    {"Ogg", "-o \"$D/song.ogg\"", "song.ogg", Kind::File},
    {"Opus", "-o \"$D/song.opus\"", "song.opus", Kind::File},
    {"Stream", "-o -", "", Kind::Stream},
    {"Info", "--info", "", Kind::Info},
    // On the audio device (SDL's dummy one), in real time: nothing on disk or standard output.
    {"Playing", "", "", Kind::Playing},
};

void PrintTo(const Output& output, std::ostream* os) { *os << output.name; }

// The module arguments: --info describes the show's song many times over, so that a signal
// finds it at work.
std::string modules(const Output& output) {
    const std::string song = std::string(" '") + SKV_DATA_DIR + "/TRV.XM'";
    std::string s = song;
    for (int i = 1; output.kind == Kind::Info && i < 100; ++i) s += song;
    return s;
}

// Until the output is being made (the render's temporary file there, --info's first lines
// out), then stopped: the fault then finds it at work.
std::string stoppedWhenAtWork(const Output& output) {
    const std::string ready = output.kind == Kind::Info ? "grep -qs '^File:' \"$D.out\"" : "[ -n \"$(ls -A \"$D\")\" ]";
    return "i=0; until " + ready + " || [ $i -ge 3000 ]; do sleep 0.01; i=$((i+1)); done\nkill -STOP $p\n";
}

// The shell lines that run modplay with the fault and note its exit code.
std::string faultScript(const Output& output, const FaultCase& fault, bool tmpfs) {
    // --loop: a render of half an hour, which a fault comes well within (the song's own
    // length, where no fault comes).
    const bool faulty = output.kind != Kind::File || fault.fault != Fault::StandardOutputFull;
    const std::string loop = output.kind != Kind::Info && faulty ? "--loop " : "";
    // In a subshell that becomes modplay, so that $! is modplay's own.
    std::string s = std::string("run() { SDL_AUDIODRIVER=dummy exec '") + SKV_BIN_DIR + "/modplay' " + loop +
                    output.arguments + modules(output) + " 2>\"$D.err\" </dev/null; }\n";
    const std::string end = "wait $p; echo $? >\"$D.code\"\n";
    switch (fault.fault) {
    case Fault::FullDisk:
        // What goes to standard output goes into a file on that disk. --info's text is short:
        // the disk is filled first, or the limit is lower.
        if (tmpfs) s += "mount -t tmpfs -o size=1m tmpfs \"$D\" || exit 99\n";
        else s += output.kind == Kind::Info ? "ulimit -f 16; trap '' XFSZ\n" : "ulimit -f 1024; trap '' XFSZ\n";
        if (tmpfs && output.kind == Kind::Info) s += "head -c 2M /dev/zero >\"$D/filler\" 2>/dev/null\n";
        s += output.kind == Kind::File ? "(run >/dev/null)" : "(run >\"$D/out\")";
        s += "; echo $? >\"$D.code\"\nrm -f \"$D/filler\" \"$D/out\"\n";
        break;
    case Fault::RemovedFolder:
        s += "(run >/dev/null) & p=$!\n" + stoppedWhenAtWork(output) + "rm -rf \"$D\"\nkill -CONT $p\n" + end;
        break;
    case Fault::Sigterm:
    case Fault::Sigint:
    case Fault::Sighup:
        if (output.kind == Kind::Playing) {
            s += "(run >\"$D.out\") & p=$!\nsleep 0.3\nkill -" + signalName(fault.fault) + " $p\n" + end;
        } else if (output.kind == Kind::Stream) {
            // A reader that holds the pipe open and never reads: the write waits on it.
            s += "mkfifo \"$D.fifo\"\n(run >\"$D.fifo\") & p=$!\nexec 3<\"$D.fifo\"\nsleep 0.3\n";
            s += "kill -" + signalName(fault.fault) + " $p\n" + end + "exec 3<&-\n";
        } else {
            s += "(run >\"$D.out\") & p=$!\n" + stoppedWhenAtWork(output);
            s += "kill -" + signalName(fault.fault) + " $p\nkill -CONT $p\n" + end;
        }
        break;
    case Fault::StandardOutputFull: s += "(run >/dev/full); echo $? >\"$D.code\"\n"; break;
    }
    return s;
}

bool applies(const Output& output, Fault fault) {
    // Playing writes nothing: only signals end it. Standard output has no folder of modplay's
    // to remove.
    if (output.kind == Kind::Playing) return fault == Fault::Sigterm || fault == Fault::Sigint || fault == Fault::Sighup;
    return output.kind == Kind::File || fault != Fault::RemovedFolder;
}

class ModplayFaultTable : public testing::TestWithParam<Output> {};

}  // namespace

TEST_P(ModplayFaultTable, EveryFaultEndsWithItsCodeAndOneLineAndLeavesNothingHalfMade) {
    const Output& output = GetParam();
    for (const FaultCase& fault : kFaults) {
        if (!applies(output, fault.fault)) continue;
        SCOPED_TRACE(fault.name);
        ScratchFolder folder(std::string("modplay_") + output.name + "_" + std::to_string(int(fault.fault)));
        const bool tmpfs = fault.fault == Fault::FullDisk && namespacesAllowed();
        const FaultRun r = testing_support::runFaultScript(faultScript(output, fault, tmpfs), folder.path, tmpfs);
        if (output.kind == Kind::File && fault.fault == Fault::StandardOutputFull) {
            // Nothing goes to standard output: the render is complete, without a word.
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.errorLines, std::vector<std::string>{});
            EXPECT_EQ(r.left, std::vector<std::string>{output.file});
            continue;
        }
        EXPECT_EQ(r.exitCode, fault.exitCode);
        ASSERT_EQ(r.errorLines.size(), 1u) << testing::PrintToString(r.errorLines);
        const std::string& line = r.errorLines[0];
        EXPECT_EQ(line.rfind("modplay: ", 0), 0u) << line;
        const bool fileTooLarge = fault.fault == Fault::FullDisk && !tmpfs;
        EXPECT_NE(line.find(fileTooLarge ? "File too large" : fault.reason), std::string::npos) << line;
        if (output.kind == Kind::File && fault.exitCode > 128) {
            EXPECT_NE(line.find(std::string(output.file) + " is not written"), std::string::npos) << line;
        }
        for (const std::string& p : r.left) {
            EXPECT_NE(std::filesystem::path(p).filename().string()[0], '.') << "a temporary file is left: " << p;
            EXPECT_TRUE(output.kind != Kind::File || p != output.file) << "left under the final name";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ModplayFaultTable, testing::ValuesIn(kOutputs),
                         [](const testing::TestParamInfo<Output>& info) { return std::string(info.param.name); });
