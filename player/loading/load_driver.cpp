#include "player/loading/load_driver.h"

#include "drivers/ems_driver.h"
#include "platform/machine/machine.h"
#include "player/loading/file_cut.h"
#include "player/loading/format_detection.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"
#include "player/loading/pattern_conversion.h"
#include "player/loading/sample_loading.h"
#include "player/loading/sample_placement.h"

namespace player {

namespace {

struct LoadState {
    PlaybackLoadSteps steps;
    bool loaded = false;
    bool marked = false;
    platform::Heap::Mark heapMark;
    std::string fileName;
    std::string loadMessage;
    std::string loadWarning;
};

LoadState& state() { return platform::programUnit<LoadState>(); }

bool failed() { return !playerError().ok(); }

// Step 2: the mark, the heap check and the mixer's tables.
bool prepare() {
    LoadState& s = state();
    platform::Heap& heap = platform::pc().heap;
    s.heapMark = heap.mark();
    s.marked = true;
    uint32_t outputBuffer = s.steps.outputBufferBytes ? s.steps.outputBufferBytes() : 0;
    if (heap.largestFree() < outputBuffer + kLoadHeapReserve) {
        playerError() = load_error::kHeapAtStart;
        return false;
    }
    if (s.steps.allocateMixerTables) s.steps.allocateMixerTables();
    return !failed();
}

// Step 3.
bool allocateLoadTables() {
    LoadContext& c = loadContext();
    std::string name = c.fileName;
    c = LoadContext{};
    c.fileName = name;
    bool ok = c.sampleFileOffset.allocate() && c.patternSourceSize.allocate() && c.patternConvertedSize.allocate() &&
              c.patternPointer.allocate() && c.patternFileOffset.allocate() && c.patternLengthWord.allocate();
    if (!ok) playerError() = load_error::kHeapAtStart;
    return ok;
}

// Step 8: the Patterns stay; their pointers and sizes move into the Module.
void givePatternTablesBack() {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    for (int p = 0; p < kMaxPatterns; ++p) {
        m.patterns[size_t(p)] = {platform::FarPtr::fromPacked(c.patternPointer.get(p)), c.patternConvertedSize.get(p)};
        if (m.patterns[size_t(p)].data.isNull()) m.patterns[size_t(p)].size = 0;
    }
    c.patternLengthWord.free();
    c.patternFileOffset.free();
    c.patternPointer.free();
    c.patternConvertedSize.free();
    c.patternSourceSize.free();
}

void finish() {
    LoadState& s = state();
    Module& m = currentModule();
    s.loaded = true;
    s.loadWarning = fileCutWarning();
    setSampleAddresses();
    if (m.lastChannel == 0) m.lastChannel = 1;
    if (s.steps.applyAfterLoadSettings) s.steps.applyAfterLoadSettings();
}

bool runSteps() {
    const PlaybackLoadSteps& steps = state().steps;
    if (!prepare()) return false;
    if (!allocateLoadTables()) return false;
    detectFormatAndLoad();
    if (failed()) return false;
    cutSamplesToFile();
    if (nothingLeftToPlay()) playerError() = load_error::kFileTooShort;
    if (failed()) return false;
    if (steps.setUpOutputBuffers) steps.setUpOutputBuffers();
    if (failed()) return false;
    convertPatterns();
    if (failed()) return false;
    if (steps.buildVolumeTable) steps.buildVolumeTable();
    givePatternTablesBack();
    placeSamples();
    if (failed()) return false;
    decideStoredLengths();
    loadSamples();
    loadContext().sampleFileOffset.free();
    if (failed()) return false;
    finish();
    return true;
}

}  // namespace

void loadModule(std::string_view fileName, const PlaybackLoadSteps& steps) {
    LoadState& s = state();
    s.steps = steps;
    s.fileName = std::string(fileName.substr(0, kFileNameLength));
    s.loadMessage.clear();
    s.loadWarning.clear();
    s.loaded = false;
    s.marked = false;
    playerError().clear();
    currentModule() = Module{};
    loadContext().fileName = s.fileName;
    bool prepared = runSteps();
    if (!prepared && s.marked) releaseModule();
}

bool moduleLoaded() { return state().loaded; }
const std::string& loadMessage() { return state().loadMessage; }
const std::string& loadWarning() { return state().loadWarning; }
void setLoadMessage(std::string_view text) { state().loadMessage = std::string(text.substr(0, kLoadMessageLength)); }
const std::string& moduleFileName() { return state().fileName; }

void releaseModule() {
    LoadState& s = state();
    s.loaded = false;
    drivers::emsFreeAll();
    if (s.marked) platform::pc().heap.release(s.heapMark);
    s.marked = false;
    releaseXmsSampleBlock();
    loadContext() = LoadContext{};
}

}  // namespace player
