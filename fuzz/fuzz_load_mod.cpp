// Load-only fuzzing of the loaders of the older formats (see module_load_only.h): MOD with a
// signature, MTM, 669 (and the MOD loader it falls back to), and the 15-sample MOD that a
// file without a signature is taken for when its name ends in ".MOD".
//   fuzz_load_mod -dict=fuzz/module_load_fuzz.dict CORPUS_DIR SEED_DIR
#include "module_load_only.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using player::Detected;
    return fuzz_load::loadOnce("fuzz_load_mod", data, size, "FUZZ.MOD",
                               {Detected::Mod, Detected::Mtm, Detected::Try669, Detected::Unknown});
}
