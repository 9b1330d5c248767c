// Fuzzing of the archive reader (platform/archives): an input written to a file is listed as
// an archive and the members it lists are read, each to at most 1 MB so that a bomb costs
// little. The reader must answer with members or with a reason, never both or neither, and a
// member it reads is never longer than the limit.
//   fuzz_archive_reader CORPUS_DIR SEED_DIR
#include "fuzz_folder.h"
#include "platform/archives/archive_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

constexpr uint64_t kLimit = 1 << 20;
constexpr size_t kMostMembersRead = 16;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_archive_reader: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file = fuzzing::fuzzFolder("fuzz_archive_reader") / "input";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const platform::ArchiveListing listing = platform::listArchive(file);
    if (listing.error.empty() == listing.members.empty()) fault("a listing with both members and a reason, or neither");
    for (size_t i = 0; i < listing.members.size() && i < kMostMembersRead; ++i) {
        const platform::MemberBytes member = platform::readArchiveMember(file, listing.members[i], kLimit);
        if (!member.error.empty() && !member.bytes.empty()) fault("a member read with a reason and bytes");
        if (member.bytes.size() > kLimit) fault("a member read past the limit");
    }
    return 0;
}
