// A fresh headless machine for a test, installed as the machine the program's code runs on.
#pragma once

#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace testing_support {

struct TestMachine {
    explicit TestMachine(platform::HeadlessHost::Options options = quiet(), platform::MachineConfig config = defaults())
        : host(std::make_unique<platform::HeadlessHost>(std::move(options))),
          machine(*host, std::move(config)),
          scope(machine) {}

    static platform::HeadlessHost::Options quiet() {
        platform::HeadlessHost::Options o;
        o.echoText = false;
        return o;
    }
    static platform::MachineConfig defaults() {
        platform::MachineConfig c;
        c.dataDirectory = SKV_DATA_DIR;
        c.extendedKilobytes = 16384;
        c.expandedKilobytes = 4096;
        return c;
    }

    // Runs a program to its end as the runtime does: a return ends with code 0, and the exit
    // procedures run either way. Returns the exit code.
    int run(const std::function<void()>& program) {
        try {
            program();
            machine.dos.halt(0);
        } catch (const platform::ProgramEnd& end) {
            return end.exitCode;
        }
    }

    std::string screenText() const {
        std::string s;
        for (int r = 0; r < platform::TextScreen::kRows; ++r) s += machine.text.rowText(r) + "\n";
        return s;
    }

    std::unique_ptr<platform::HeadlessHost> host;
    platform::Machine machine;
    platform::MachineScope scope;
};

}  // namespace testing_support
