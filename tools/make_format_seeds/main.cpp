// Writes the example S3M, MOD, MTM and 669 songs, and some broken variants of them, into a
// folder: seeds of the module load fuzzers and sample input for modplay.
#include "tools/module_writers/byte_writer.h"
#include "tools/module_writers/example_songs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_format_seeds DIRECTORY\n");
        return 2;
    }
    std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    using module_writers::writeFile;
    struct File {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files = {
        {"EXAMPLE.S3M", module_writers::exampleS3m()}, {"EXAMPLE.MOD", module_writers::exampleMod()},
        {"OLD15.MOD", module_writers::exampleModFifteen()}, {"EXAMPLE.MTM", module_writers::exampleMtm()},
        {"EXAMPLE.669", module_writers::example669()},
    };
    // The signatures of the other channel counts on the same file, for the load-only MOD
    // fuzzer: its patterns are then read as that many channels' (and run short).
    for (const char* signature : {"6CHN", "8CHN", "FLT8", "12CH", "OCTA"}) {
        std::vector<uint8_t> b = module_writers::exampleMod();
        std::copy(signature, signature + 4, b.begin() + 1080);
        files.push_back({std::string("SIG_") + signature + ".MOD", b});
    }
    // The same song as the other trackers of the family store it.
    struct Variant {
        const char* name;
        std::string signature;
        int channels;
    };
    for (const Variant& v : {Variant{"MANDK", "M&K!", 4}, Variant{"FEST", "FEST", 4}, Variant{"CD81", "CD81", 8},
                             Variant{"CD61", "CD61", 6}, Variant{"FA08", "FA08", 8}, Variant{"FLT8", "FLT8", 8},
                             Variant{"MTN", std::string("MTN\0", 4), 4}, Variant{"IT10", "IT10", 4}})
        files.push_back({std::string("VARIANT_") + v.name + ".MOD", module_writers::exampleModVariant(v.signature, v.channels)});
    // Cut inside the patterns and inside the samples.
    for (size_t i = 0, n = files.size(); i < n; ++i) {
        std::vector<uint8_t> b = files[i].bytes;
        files.push_back({"CUT_A_" + files[i].name, std::vector<uint8_t>(b.begin(), b.begin() + long(b.size() / 3))});
        files.push_back({"CUT_B_" + files[i].name, std::vector<uint8_t>(b.begin(), b.end() - 500)});
    }
    for (const File& f : files) {
        if (!writeFile(f.bytes, (dir / f.name).string())) {
            std::fprintf(stderr, "make_format_seeds: cannot write %s\n", (dir / f.name).c_str());
            return 1;
        }
    }
    return 0;
}
