// The show in the browser: the page's URL parameters arrive as options, the program runs on
// the web host.
#include "intro/intro_sequence.h"
#include "platform/hosts/web/web_host.h"
#include "platform/machine/program_run.h"
#include "programs/common/machine_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <sstream>

namespace {

// "100,400,900" into refresh numbers; false when an entry is not a number.
bool parseCaptures(const std::string& text, std::set<uint64_t>& captures) {
    std::stringstream in(text);
    std::string entry;
    while (std::getline(in, entry, ',')) {
        size_t used = 0;
        try {
            captures.insert(std::stoull(entry, &used));
        } catch (const std::exception&) {
            return false;
        }
        if (used != entry.size()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"SKV intro in the browser"};
    programs::MachineOptions options;
    std::string keys, captures;
    bool virtualTime = false;
    app.add_flag("--virtual", virtualTime, "Run in virtual time, as fast as the page can");
    app.add_option("--keys", keys, "Key script, a comma list of KEY@SECONDS");
    app.add_option("--capture", captures, "Virtual time: refresh numbers whose picture the page keeps");
    programs::addMachineOptions(app, options, {"none", "sb2", "sbpro", "sb16"});
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    platform::WebHost::Options web;
    web.virtualTime = virtualTime;
    web.fontFile = SKV_WEB_FONT_FILE;  // packed there by the build
    try {
        web.keys = platform::parseKeyScript(keys);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "intro: %s\n", e.what());
        return 2;
    }
    if (!parseCaptures(captures, web.captures)) {
        std::fprintf(stderr, "intro: capture wants refresh numbers, as 100,400,900\n");
        return 2;
    }
    try {
        platform::WebHost host(std::move(web));
        return platform::runProgram(host, programs::machineConfig(options, "/data"), "intro",
                                    [] { intro::runIntro(); });
    } catch (const platform::HostStop& stop) {
        std::fprintf(stderr, "intro: %s\n", stop.what());
        return stop.exitCode;
    }
}
