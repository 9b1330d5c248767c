// Load-only fuzzing of the XM loader (see module_load_only.h).
//   fuzz_load_xm -dict=fuzz/module_load_fuzz.dict CORPUS_DIR SEED_DIR
#include "module_load_only.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_load::loadOnce("fuzz_load_xm", data, size, "FUZZ.XM", {player::Detected::Xm});
}
