// The one way a program runs on the virtual PC: a fresh machine on the host given, SIGINT and
// SIGTERM routed to a quit request, the program called, and its end taken through the exit
// procedures (a normal return ends with code 0).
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

}  // namespace platform
