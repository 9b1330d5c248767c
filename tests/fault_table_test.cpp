// The show's fault table (docs/faults.md): for each of its outputs, a full disk, the output's
// folder removed, SIGTERM, SIGINT, SIGHUP and standard output to /dev/full end the program with
// the table's exit code and one line saying what failed and why, and leave nothing under the
// output's name and no temporary file; frames keep a complete run from the first, and say so.
//
// A full disk is a 1 MB tmpfs mounted in a user and mount namespace of its own (unshare -rm)
// where the machine allows it, else a file size limit (the write fails with EFBIG instead of
// ENOSPC), which a run of small frame files never reaches: that case is then skipped.
#include "fault_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::Fault, testing_support::FaultCase, testing_support::FaultRun, testing_support::kFaults,
    testing_support::namespacesAllowed, testing_support::ScratchFolder, testing_support::signalName;

struct Output {
    const char* name;
    const char* arguments;  // $D is the folder the output goes into
    const char* file;       // its name in $D
    bool frames;
};

const Output kOutputs[] = {
    {"Wav", "--wav \"$D/o.wav\"", "o.wav", false},
    {"Mp4", "--video \"$D/v.mp4\" --video-size 16x16 --video-tail 0", "v.mp4", false},
    {"Webm", "--video \"$D/v.webm\" --video-size 16x16 --video-tail 0", "v.webm", false},
    {"Mkv", "--video \"$D/v.mkv\" --video-size 16x16 --video-tail 0", "v.mkv", false},
    {"Frames", "--frames \"$D/f\"", "f/frames.csv", true},
    {"TextScreen", "", "", false},  // standard output alone
};

// Test names show the output's name, not its bytes.
void PrintTo(const Output& output, std::ostream* os) { *os << output.name; }

// The shell lines that run the show with the fault and note its exit code.
std::string faultScript(const Output& output, const FaultCase& fault, bool tmpfs) {
    std::string s;
    // Run in a subshell that becomes the program, so that $! is the program's own.
    s += std::string("run() { exec '") + SKV_BIN_DIR + "/intro' --headless --data '" + SKV_DATA_DIR + "' --keys j@0 " +
         output.arguments + " 2>\"$D.err\"; }\n";
    // Until the show runs with its outputs open (the first frames written, for frames).
    const std::string ready = output.frames ? "[ -e \"$D/f/frame_000010.png\" ]" : "grep -qs Soundcard \"$D.out\"";
    const std::string waitReady = "i=0; until " + ready + " || [ $i -ge 3000 ]; do sleep 0.01; i=$((i+1)); done\n";
    switch (fault.fault) {
    case Fault::FullDisk:
        s += tmpfs ? "mount -t tmpfs -o size=1m tmpfs \"$D\" || exit 99\n" : "ulimit -f 2048; trap '' XFSZ\n";
        s += "(run >/dev/null); echo $? >\"$D.code\"\n";
        break;
    case Fault::RemovedFolder:
        s += "(run >\"$D.out\") & p=$!\n" + waitReady + "rm -rf \"$D\"\nwait $p; echo $? >\"$D.code\"\n";
        break;
    case Fault::Sigterm:
    case Fault::Sigint:
    case Fault::Sighup: {
        const std::string signal = signalName(fault.fault);
        s += "(run >\"$D.out\") & p=$!\n" + waitReady + "kill -" + signal + " $p\nwait $p; echo $? >\"$D.code\"\n";
        break;
    }
    case Fault::StandardOutputFull: s += "(run >/dev/full); echo $? >\"$D.code\"\n"; break;
    }
    return s;
}

FaultRun runWithFault(const Output& output, const FaultCase& fault, const std::filesystem::path& folder) {
    const bool tmpfs = fault.fault == Fault::FullDisk && namespacesAllowed();
    return testing_support::runFaultScript(faultScript(output, fault, tmpfs), folder, tmpfs);
}

// The frame numbers of the frame files left, in order.
std::vector<int> frameNumbers(const std::vector<std::string>& left) {
    std::vector<int> numbers;
    for (const std::string& p : left)
        if (p.rfind("f/frame_", 0) == 0 && p.size() == 18 && p.substr(14) == ".png")
            numbers.push_back(std::stoi(p.substr(8, 6)));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

class FaultTable : public testing::TestWithParam<Output> {};

}  // namespace

TEST_P(FaultTable, EveryFaultEndsWithItsCodeAndOneLineAndLeavesNothingHalfMade) {
    const Output& output = GetParam();
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        if (output.file[0] == 0 && (fault.fault == Fault::FullDisk || fault.fault == Fault::RemovedFolder)) continue;
        if (output.frames && fault.fault == Fault::FullDisk && !namespacesAllowed()) continue;
        ScratchFolder folder(std::string(output.name) + "_" + std::to_string(int(fault.fault)));
        const FaultRun r = runWithFault(output, fault, folder.path);
        EXPECT_EQ(r.exitCode, fault.exitCode);
        ASSERT_EQ(r.errorLines.size(), 1u) << testing::PrintToString(r.errorLines);
        const std::string& line = r.errorLines[0];
        EXPECT_EQ(line.rfind("intro: ", 0), 0u) << line;
        const bool fileTooLarge = fault.fault == Fault::FullDisk && !namespacesAllowed();
        EXPECT_NE(line.find(fileTooLarge ? "File too large" : fault.reason), std::string::npos) << line;
        if (fault.fault == Fault::StandardOutputFull) {
            EXPECT_NE(line.find("cannot write standard output"), std::string::npos) << line;
        }
        for (const std::string& p : r.left) {
            EXPECT_NE(std::filesystem::path(p).filename().string()[0], '.') << "a temporary file is left: " << p;
            if (output.file[0]) {
                EXPECT_NE(p, output.file) << "left under the final name";
            }
        }
        if (!output.frames) continue;
        // The frames kept are a complete run from the first, and the line says how many.
        const std::vector<int> numbers = frameNumbers(r.left);
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], int(i));
        if (numbers.empty()) {
            EXPECT_NE(line.find("no frame is complete"), std::string::npos) << line;
        } else {
            const std::string said = "frames 0 to " + std::to_string(numbers.size() - 1) + " are complete";
            EXPECT_NE(line.find(said), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, FaultTable, testing::ValuesIn(kOutputs),
                         [](const testing::TestParamInfo<Output>& info) { return std::string(info.param.name); });
