#include "platform/host_options.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

extern "C" void onSignal(int sig) { requestQuitFromSignal(128 + sig); }

struct SignalRoute {
    SignalRoute() {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
    }
    ~SignalRoute() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    struct sigaction oldInt {}, oldTerm {};
};

std::map<std::string, std::string> hostEnvironment() {
    std::map<std::string, std::string> env;
    for (const char* name : {"BLASTER", "windir"}) {
        if (const char* v = std::getenv(name)) env[name] = v;
    }
    return env;
}

}  // namespace

int runOnHost(Host& host, const HostOptions& o, const std::filesystem::path& dataDir,
              const std::string& programName, const std::function<void()>& program) {
    MachineConfig config;
    config.dataDirectory = dataDir;
    config.environment = hostEnvironment();
    config.extendedKilobytes = o.xmsKilobytes;
    config.expandedKilobytes = o.emsKilobytes;
    config.virtual86 = o.v86;
    config.soundCard = o.card;
    config.verbose = o.verbose;
    SignalRoute signals;
    Machine machine(host, config);
    MachineScope scope(machine);
    int code = 0;
    std::string stopMessage;
    try {
        try {
            program();
            machine.dos.halt(0);
        } catch (const HostStop& stop) {
            stopMessage = stop.what();
            machine.dos.halt(stop.exitCode);
        }
    } catch (const ProgramEnd& end) {
        code = end.exitCode;
    } catch (const HostStop& stop) {
        // The host failed again while the exit procedures ran.
        if (stopMessage.empty()) stopMessage = stop.what();
        code = stop.exitCode;
    }
    host.programEnded(code);
    if (int failure = host.recordingFailure(); failure != 0 && code == 0) code = failure;
    if (o.verbose && machine.soundBlaster) {
        auto s = machine.soundBlaster->statistics();
        std::fprintf(stderr, "%s: sound card played %llu blocks, %llu of them came late\n", programName.c_str(),
                     (unsigned long long)s.blocks, (unsigned long long)s.lateBlocks);
    }
    if (!stopMessage.empty()) std::fprintf(stderr, "%s: %s\n", programName.c_str(), stopMessage.c_str());
    return code;
}

int runOnMachine(const HostOptions& o, const char* argv0, const std::string& programName,
                 const std::function<void()>& program) {
    std::unique_ptr<Host> host;
    try {
        host = makeHost(o);
    } catch (const HostStop& stop) {
        std::fprintf(stderr, "%s: %s\n", programName.c_str(), stop.what());
        return stop.exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", programName.c_str(), e.what());
        return 2;
    }
    return runOnHost(*host, o, dataDirectory(o, argv0), programName, program);
}

}  // namespace platform
