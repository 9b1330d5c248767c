#include "programs/modplay/command_line.h"

#include "programs/modplay/channel_list.h"
#include "programs/modplay/option_numbers.h"
#include "programs/modplay/standard_output.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <map>

namespace modplay {

namespace {

// --seconds and --seek above a day are a mistake, not a song.
constexpr double kLongestSeconds = 24 * 3600;

constexpr const char* kDescription =
    "modplay: plays tracker modules (XM, S3M, MOD, MTM, 669) on the audio device,\n"
    "renders one to a sound file (-o) or describes them (--info).";

constexpr const char* kFooter =
    "Keys while playing: h or ? lists them.\n"
    "Exit status: 0 every file played (or q), 1 a file failed, 2 bad usage,\n"
    "128 + N ended by signal N.\n"
    "\n"
    "The sound card: modplay plays through an emulated Sound Blaster on an emulated\n"
    "DOS PC, mixing as that card mixes; the options of that machine come last.";

// A numeric option as its text, checked by readWholeNumber once the line is read.
struct WholeOption {
    const char* name;
    long lowest, highest;
    std::string text;
    long* value = nullptr;
};

// Every error as one line: "modplay: " and CLI11's words, which name the option.
int usageError(const std::string& what) {
    std::fprintf(stderr, "modplay: %s\n", what.c_str());
    return kBadUsage;
}

// A CLI11 validator that takes only plain decimal digits (CLI11 alone also reads 0x10 and
// leading spaces).
CLI::Validator plainDigits() {
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            long value = 0;
            if (readWholeNumber(text, 0, 999999999, value)) return "\"" + text + "\" is not a whole number";
            return {};
        },
        "", "digits");
}

// "--loop 3": the count after --loop is its value; "--loop" before anything else is for ever,
// so that "--loop song.xm" plays song.xm.
std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--loop") {
            const bool count = i + 1 < argc && argv[i + 1][0] != '\0' &&
                               std::strspn(argv[i + 1], "0123456789") == std::strlen(argv[i + 1]);
            word += std::string("=") + (count ? argv[++i] : "forever");
        }
        words.push_back(word);
    }
    // CLI11 takes them last first.
    return {words.rbegin(), words.rend()};
}

std::optional<int> checkNumbers(std::vector<WholeOption>& options) {
    for (WholeOption& o : options) {
        if (o.text.empty() && o.value) continue;
        if (auto why = readWholeNumber(o.text, o.lowest, o.highest, *o.value))
            return usageError(std::string(o.name) + ": " + *why);
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> readCommandLine(int argc, char** argv, CommandLine& line) {
    CLI::App app{kDescription, "modplay"};
    app.footer(kFooter);
    app.get_formatter()->column_width(24);
    app.get_formatter()->label("REQUIRED", "");
    PlayOptions& play = line.play;
    std::string smoothingText = "0", secondsText, seekText, muteText, soloText, formatText, loopText;
    long subsong = 1, start = -1, volume = 64, amplification = -1, panning = 42, interpolation = 1, fades = 1, mode = 1,
         rate = 44100;
    std::vector<WholeOption> numbers = {
        {"--subsong", 1, 256, "", &subsong},       {"--start", 0, 255, "", &start},           {"--volume", 0, 64, "", &volume},
        {"--amplification", 0, 255, "", &amplification}, {"--panning", -64, 64, "", &panning},
        {"--interpolation", 0, 1, "", &interpolation}, {"--fades", 0, 1, "", &fades},
        {"--mode", 0, 3, "", &mode},               {"--rate", 8000, 192000, "", &rate},
    };
    std::map<std::string, std::string*> text;
    for (WholeOption& o : numbers) text[o.name] = &o.text;
    bool version = false;

    const std::string playing = "Playing", output = "Writing a sound file", about = "Describing";
    app.add_option("--seconds", secondsText, "Stop after this many seconds")->option_text("SECONDS")->group(playing);
    app.add_option("--loop", loopText, "Play the song again after its end, N times\n(no N: for ever)")
        ->option_text("[N]")
        ->group(playing);
    auto* subsongOption = app.add_option("--subsong", *text["--subsong"],
                                         "Play this song of the file (1 first): a file\nmay hold several")
                              ->option_text("N")
                              ->group(playing);
    app.add_flag("--all-subsongs", line.allSubsongs, "Play every song of the file, one after another")
        ->excludes(subsongOption)
        ->group(playing);
    auto* startOption = app.add_option("--start", *text["--start"], "Start at this order position (0 first)")
                            ->option_text("ORDER")
                            ->group(playing);
    app.add_option("--seek", seekText, "Start at this time (the notes sounding there\nare cut)")
        ->option_text("SECONDS")
        ->excludes(startOption)
        ->group(playing);
    app.add_option("--mute", muteText, "Channels not heard, such as 1,3-4")->option_text("LIST")->group(playing);
    app.add_option("--solo", soloText, "Only these channels heard (with --mute: less\nthose)")
        ->option_text("LIST")
        ->group(playing);
    app.add_option("--volume", *text["--volume"], "Master volume (default 64)")->option_text("0..64")->group(playing);
    app.add_option("--amplification", *text["--amplification"],
                   "Loudness of the mix (default 14 x the square\nroot of the song's channel count)")
        ->option_text("0..255")
        ->group(playing);
    app.add_option("--panning", *text["--panning"], "Channels alternately at -N and +N (default 42)")
        ->option_text("N")
        ->group(playing);
    app.add_option("--interpolation", *text["--interpolation"], "1 linear interpolation (default), 0 off")
        ->option_text("0|1")
        ->group(playing);
    app.add_option("--fades", *text["--fades"],
                   "1 a replaced or cut note fades out over 1 ms\nas the new one fades in (default), 0 off")
        ->option_text("0|1")
        ->group(playing);
    app.add_option("--smoothing", smoothingText,
                   "Filter of 16-bit output: PASSES of the plain\naveraging filter (default 0, off), or fitted:\n"
                   "a five-tap low-pass")
        ->option_text("fitted|PASSES")
        ->group(playing);
    app.add_option("--rate", *text["--rate"], "Output rate, 8000 to 192000 (default 44100)")
        ->option_text("HZ")
        ->group(playing);
    app.add_flag("--meters", play.meters, "Level meters of the mix and of each channel\nunder the progress line")
        ->group(playing);

    const std::string list = "Playlists";
    app.add_option("--playlist", line.playlists, "Play the files of this M3U list (one path a\nline, # comments)")
        ->option_text("FILE")
        ->group(list);
    app.add_flag("--recursive,-r", line.recursive, "Play the modules in the folders given and\nthe folders below")
        ->group(list);
    app.add_flag("--shuffle", line.shuffle, "Play the files in a random order")->group(list);
    app.add_flag("--loop-list", line.loopList, "Start the list again after its last file")->group(list);

    app.add_option("-o,--output", line.output,
                   "Render the one file to FILE (- for standard\noutput); the format by its extension:\n"
                   ".wav, .flac, .ogg (Vorbis), .opus")
        ->option_text("FILE")
        ->group(output);
    app.add_option("--format", formatText,
                   "wav, wav-float (32-bit float), flac, ogg\n(Vorbis) or opus, whatever the extension")
        ->option_text("NAME")
        ->group(output);
    app.add_flag("--force", line.force, "Replace the file of -o when it exists")->group(output);

    app.add_flag("--info", line.info, "Describe the files instead of playing them")->group(about);
    app.add_flag("--dump-patterns", line.dumpPatterns,
                 "Print the order list and its patterns, each cell as a\ntracker shows it: note, instrument, volume, effect")
        ->group(about);
    app.add_flag("--json", line.json, "With --info or --dump-patterns: one JSON array, an\nobject a file")->group(about);
    app.add_flag("--version", version, "Print the version and end")->group(about);

    // The virtual PC's options last, in a group of their own.
    const std::string machineGroup = "The emulated sound card and PC";
    app.add_option("--mode", *text["--mode"],
                   "0 stereo 8-bit, 1 stereo 16-bit (default),\n2 mono 8-bit, 3 mono 16-bit\n"
                   "(the SB16 plays 0 as 1 and 2 as 3,\nthe SB Pro 1 as 0 and 3 as 2)")
        ->option_text("0..3")
        ->group(machineGroup);
    programs::addMachineOptions(app, line.machine, {"sbpro", "sb16"}, machineGroup);
    for (const char* name : {"--xms", "--ems"}) app.get_option(name)->check(plainDigits());
    app.add_option("file", line.files, "Module files, also in archives and compressed\nfiles (.zip, .gz, .xz, .bz2, .7z, .mdz, ...)")
        ->option_text(" ");

    std::vector<std::string> arguments = argumentsOf(argc, argv);
    try {
        app.parse(arguments);
    } catch (const CLI::CallForHelp& e) {
        const int code = app.exit(e);
        flushStandardOutput();
        return code;
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    if (version) {
        std::printf("modplay 1.0\n");
        flushStandardOutput();
        return kAllPlayed;
    }
    if (auto failed = checkNumbers(numbers)) return failed;
    line.rateGiven = !text["--rate"]->empty();
    line.subsong = int(subsong) - 1;
    play.startOrder = int(start);
    play.volume = uint8_t(volume);
    play.amplification = int(amplification);
    play.panning = int8_t(panning);
    play.interpolation = interpolation != 0;
    play.noteFades = fades != 0;
    if (smoothingText == "fitted") {
        play.smoothing = kFittedSmoothing;
    } else {
        long passes = 0;
        if (auto why = readWholeNumber(smoothingText, 0, 255, passes))
            return usageError("--smoothing: " + *why + " (or fitted)");
        play.smoothing = int(passes);
    }
    play.mode = uint8_t(mode);
    play.rate = uint32_t(rate);
    if (app.count("--loop") > 0) {
        long count = 0;
        if (loopText == "forever") play.loops = kLoopForever;
        else if (auto why = readWholeNumber(loopText, 1, 1000000, count)) return usageError("--loop: " + *why);
        else play.loops = int(count);
    }
    if (!secondsText.empty()) {
        if (auto why = readSeconds(secondsText, false, kLongestSeconds, play.seconds))
            return usageError("--seconds: " + *why);
    }
    if (!seekText.empty()) {
        if (auto why = readSeconds(seekText, true, kLongestSeconds, play.seekSeconds))
            return usageError("--seek: " + *why);
    }
    for (const auto& [option, list] : {std::pair{"--mute", &muteText}, std::pair{"--solo", &soloText}}) {
        if (list->empty()) continue;
        std::string error;
        std::optional<uint32_t> mask = parseChannelList(*list, error);
        if (!mask) return usageError(std::string(option) + ": " + error);
        play.muted |= std::string(option) == "--solo" ? ~*mask : *mask;
        play.namedChannels |= *mask;
    }
    if (!formatText.empty()) {
        line.format = platform::soundFileFormatNamed(formatText);
        if (!line.format)
            return usageError("--format: \"" + formatText + "\" is not one of " + platform::kSoundFileFormatNames);
        if (line.output.empty()) return usageError("--format goes with -o");
    }
    if (line.files.empty() && line.playlists.empty()) return usageError("no module file given (see --help)");
    if (line.json && !line.info && !line.dumpPatterns) return usageError("--json goes with --info or --dump-patterns");
    if (line.dumpPatterns && line.info) return usageError("--dump-patterns and --info: one or the other");
    if (line.dumpPatterns && !line.output.empty())
        return usageError("--dump-patterns prints the patterns and writes no sound: leave out -o");
    if (play.meters && (line.info || !line.output.empty()))
        return usageError("--meters shows the levels while playing: leave out " + std::string(line.info ? "--info" : "-o"));
    if (line.info && !line.output.empty())
        return usageError("--info describes the files and writes no sound: leave out -o");
    if (!line.output.empty() && line.files.size() != 1) return usageError("-o renders exactly one file");
    return std::nullopt;
}

}  // namespace modplay
