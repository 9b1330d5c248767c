// The one way a program runs on the virtual PC: a fresh machine on the host given, SIGINT,
// SIGTERM and SIGHUP routed to a quit request, the program called, its end taken through the
// exit procedures (a normal return ends with code 0), and the host's outputs completed or given
// up. Every way out ends with one line on standard error saying what failed, unless nothing did:
// exit code 1 for a failure, 128 + N for signal N.
#pragma once

#include "platform/machine/host.h"
#include "platform/machine/machine.h"

#include <functional>
#include <map>
#include <string>

namespace platform {

// The variables of the host's environment that the program reads (BLASTER, windir).
std::map<std::string, std::string> hostEnvironment();

// Runs `program` on a fresh machine made with `config` on `host`. Messages are prefixed with
// `programName`. Returns the exit code.
int runProgram(Host& host, MachineConfig config, const std::string& programName, const std::function<void()>& program);

// SIGINT, SIGTERM and SIGHUP routed to a quit request while one lives: runProgram makes one,
// and a program that makes files before it calls runProgram (a recording's temporary file)
// makes one first, so that a signal then still ends the run through it. Routes nest; the
// outermost installs the handlers and puts the previous ones back.
class SignalRoute {
public:
    SignalRoute();
    ~SignalRoute();
    SignalRoute(const SignalRoute&) = delete;
    SignalRoute& operator=(const SignalRoute&) = delete;
};

// 0 until SIGINT, SIGTERM or SIGHUP has come while a SignalRoute lives; then 128 + the number of the
// first that came, for as long as the run lasts. Work that goes on after the program's end (a
// video's tail, an encoder's drain) asks this and gives up.
int signalExitCode();

// "SIGTERM" for 128 + SIGTERM and the like.
std::string signalName(int exitCode);

}  // namespace platform
