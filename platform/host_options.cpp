#include "platform/host_options.h"


namespace platform {

void addShowOptions(CLI::App& app, HostOptions& o) {
    const std::string group = "Host";
    app.add_flag("--headless", o.headless,
                 "Run without window or sound device, in virtual time, as fast as the CPU allows")
        ->group(group);
    app.add_option("--keys", o.keys,
                   "Headless: key script, a comma list of KEY@SECONDS (KEY is a character or a name: "
                   "space, enter, esc, tab, backspace, f1..f10, up, down, left, right)")
        ->group(group);
    app.add_option("--frames", o.framesDir, "Headless: write every displayed frame as a PNG into this folder")
        ->group(group);
    app.add_option("--wav", o.wavFile, "Headless: write the sound card's output to this WAV file")->group(group);
    app.add_option("--data", o.dataDir, "Folder holding the data files (default: the installed data folder)")
        ->group(group);
    app.add_flag("--fullscreen", o.fullscreen, "Start the window in full screen (F11 or Alt+Enter toggles)")
        ->group(group);
    app.add_option("--scale", o.scale, "Window size as a multiple of 320x240")->check(CLI::Range(1, 8))->group(group);
    app.add_flag("--v86", o.v86, "Run as under a protected-mode monitor (virtual 8086 mode)")->group(group);
}

void addMachineOptions(CLI::App& app, HostOptions& o, const std::vector<std::string>& cards) {
    const std::string group = "Virtual PC";
    app.add_option("--xms", o.xmsKilobytes, "Extended memory behind the XMS driver (0: no XMS driver)")
        ->check(CLI::Range(0u, 65535u))
        ->option_text("KB")
        ->group(group);
    app.add_option("--ems", o.emsKilobytes, "Expanded memory behind the EMS driver (0: no EMS driver)")
        ->check(CLI::Range(0u, 32768u))
        ->option_text("KB")
        ->group(group);
    std::string names;
    for (const std::string& card : cards) names += (names.empty() ? "" : ", ") + card;
    app.add_option("--card", o.card, "Sound card: " + names + " (default sb16)")
        ->check(CLI::IsMember(cards))
        ->option_text("CARD")
        ->group(group);
    app.add_flag("--verbose", o.verbose, "Report the virtual PC's activity on standard error")->group(group);
}

void addHostOptions(CLI::App& app, HostOptions& o) {
    addShowOptions(app, o);
    addMachineOptions(app, o, {"none", "sb2", "sbpro", "sb16"});
}

void addVideoOptions(CLI::App& app, HostOptions& o) {
    app.add_option("--video", o.videoFile,
                   "Headless: write picture and sound as one video file; the extension picks the format: "
                   ".mp4 (H.264, AAC), .webm (VP9, Opus), .mkv (lossless FFV1, FLAC)");
    app.add_option("--video-quality", o.videoQuality,
                   "Video quality as a constant rate factor, lower is better (default: H.264 18, VP9 24; "
                   "FFV1 is lossless)")
        ->check(CLI::Range(0, 63));
    app.add_option("--video-size", o.videoSize, "Video frame size WIDTHxHEIGHT, even numbers (default 1600x1200)");
    app.add_option("--video-tail", o.videoTailSeconds,
                   "Seconds the end message stays in the video after the program ends (default 3)")
        ->check(CLI::Range(0.0, 600.0));
}

std::filesystem::path dataDirectory(const HostOptions& o, const char* argv0) {
    if (!o.dataDir.empty()) return o.dataDir;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    // Installed, the data lies where the install put it relative to the program's folder, so
    // an installed tree works under any prefix and wherever it is moved.
    const std::filesystem::path installed = exe.parent_path() / SKV_INSTALLED_DATA_FROM_BIN;
    if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    return exe.parent_path().parent_path() / "data";  // the build tree: build/bin and build/data
}

}  // namespace platform
