#include "player/loading/format_detection.h"

#include "platform/machine/machine.h"
#include "player/loading/byte_fields.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"
#include "player/loading/mod_signatures.h"
#include "player/loading/module_file.h"

namespace player {

namespace {

void clearSourceFormat() {
    Module& m = currentModule();
    m.sourceFormat = SourceFormat::None;
    m.rules = {};
    m.linearFrequencies = false;
}

}  // namespace

Detected detectBySignature(const uint8_t* bytes, size_t count) {
    ByteFields b(bytes, count);
    if (b.matches(44, "SCRM", 4)) return Detected::S3m;
    if (b.matches(0, "MTM", 3)) return Detected::Mtm;
    if (b.matches(0, "Extended Module: ", 17)) return Detected::Xm;
    if (hasModSignature(b)) return Detected::Mod;
    if (b.matches(0, "if", 2)) return Detected::Try669;
    return Detected::Unknown;
}

bool nameSaysMod(std::string_view name) {
    return name.find(".MOD") != std::string_view::npos || name.find(".NST") != std::string_view::npos;
}

void detectFormatAndLoad() {
    LoadContext& c = loadContext();
    c.fileName = upperCaseCopy(c.fileName);
    clearSourceFormat();

    platform::Heap& heap = platform::pc().heap;
    platform::FarPtr buffer = heap.allocate(kDetectionBytes);
    if (buffer.isNull()) {
        keepFirstError(load_error::kHeapAtStart);
        return;
    }
    ModuleFile f;
    uint32_t got = 0;
    if (openModuleFile(f, kDetectionBytes)) {
        readRecords(f, buffer, 1, &got);
        closeModuleFile(f);
    }
    Detected d = detectBySignature(platform::pc().memory.at(buffer), got);
    heap.free(buffer, kDetectionBytes);
    if (!playerError().ok()) return;

    switch (d) {
    case Detected::S3m: return loadS3m();
    case Detected::Mtm: return loadMtm();
    case Detected::Xm: return loadXm();
    case Detected::Mod: return loadMod();
    case Detected::Try669:
        load669();
        if (playerError().ok()) return;
        // The 669 loader may have counted sample bytes and marked patterns: the MOD loader
        // must not add to them.
        clearSourceFormat();
        clearLoadRecords();
        break;
    case Detected::Unknown: break;
    }
    if (nameSaysMod(c.fileName)) {
        playerError().clear();
        loadMod();
    } else {
        playerError() = load_error::kUnknownFormat;
    }
}

}  // namespace player
