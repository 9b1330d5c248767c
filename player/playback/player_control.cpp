#include "player/playback/player_control.h"

#include "drivers/dsp_programming.h"
#include "drivers/interrupt_controller.h"
#include "drivers/sound_blaster_detection.h"
#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/mixer.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"

#include <cmath>

namespace playback {

namespace {

constexpr uint16_t kLowestRate = 8000;
constexpr uint16_t kHighestStereo8Rate = 21740;
constexpr uint16_t kHighestRate = 46000;

bool sixteenBitCard() { return drivers::soundCard().sixteenBitCard(); }

uint32_t bytesPerFrame(uint8_t mode) {
    static constexpr uint32_t kBytes[4] = {2, 4, 1, 2};
    return kBytes[mode & 3];
}

void allocateTablesStep() {
    if (!allocateMixerTables()) player::playerError() = player::load_error::kHeapAtStart;
}

uint32_t outputBufferBytes() { return playerState().output.bufferSize; }

// Everything the load took, the Module's heap, XMS block and EMS handles; the mixer's
// tables and the output buffer were on that heap.
void releasePlayerMemory() {
    Player& p = playerState();
    player::releaseModule();
    p.mixer.volumeTable = nullptr;
    p.mixer.rows = nullptr;
    p.mixer.accumulators = nullptr;
    p.mixer.volumeTableBlock = p.mixer.accumulatorBlock = {};
    releaseOutputBuffers();
}

}  // namespace

player::PlaybackLoadSteps playbackLoadSteps() {
    player::PlaybackLoadSteps steps;
    steps.outputBufferBytes = &outputBufferBytes;
    steps.allocateMixerTables = &allocateTablesStep;
    steps.setUpOutputBuffers = &setUpOutputBuffers;
    steps.buildVolumeTable = &buildVolumeTable;
    steps.applyAfterLoadSettings = &applyAfterLoadSettings;
    return steps;
}

void loadModule(std::string_view fileName) {
    player::loadModule(fileName, playbackLoadSteps());
}

void initSound() {
    Player& p = playerState();
    p.song.stopped = true;
    if (p.settings.installed) return;
    player::playerError().clear();
    // The driver says what failed; the player keeps it in its error number.
    const drivers::CardError error = drivers::detectSoundCard();
    if (error != drivers::CardError::None) {
        player::playerError() = error;
        return;
    }
    platform::FarPtr handler =
        platform::pc().cpu.defineEntry(platform::layout::kProgramCodeSegment, [](platform::Regs& r) { soundInterrupt(r); });
    drivers::hookSoundLine(drivers::soundCard().interruptLine, handler, p.settings.previousVector);
    p.settings.installed = true;
}

void selectOutputMode(uint8_t& mode, uint16_t& lowestRate, uint16_t& highestRate) {
    if (sixteenBitCard()) {
        if (mode == 0) mode = 1;
        if (mode == 2) mode = 3;
    } else {
        if (mode == 1) mode = 0;
        if (mode == 3) mode = 2;
    }
    if (mode == 0 || mode == 2) {
        platform::Cpu& cpu = platform::pc().cpu;
        cpu.disableInterrupts();
        uint8_t v = drivers::readMixer(0x0E);
        drivers::writeMixer(0x0E, mode == 0 ? uint8_t(v | 0x22) : uint8_t(v & ~0x20));
        cpu.enableInterrupts();
    }
    settings().outputMode = mode;
    lowestRate = kLowestRate;
    highestRate = mode == 0 ? kHighestStereo8Rate : kHighestRate;
}

uint16_t effectiveMixingRate(uint16_t rate, uint8_t outputMode, char dspMajor) {
    if (rate == 0) return 0;
    // The 16-bit card takes the rate itself, not a time constant: it plays what it is given.
    if (dspMajor >= '4') return rate;
    double m = outputMode == 0 ? 2.0 : 1.0;
    // The older cards take the time constant's high byte only.
    int64_t tc = int64_t(std::trunc(65536.0 - 256000000.0 / (rate * m))) & 0xFF00;
    return uint16_t(std::trunc(256000000.0 / (double(65536 - tc) * m)));
}

void setMixingRate(uint16_t requested, uint16_t& clampedRate) {
    PlayerSettings& s = settings();
    const char major = drivers::soundCard().dspMajor;
    clampedRate = 0;
    // A rate of 0 would leave nothing to divide the song's time by: the lowest rate plays.
    uint16_t rate = requested == 0 ? kLowestRate : requested;
    if (major == '4') {
        drivers::setOutputRate16(rate);
    } else if (major == '3') {
        if (s.outputMode == 0) {
            if (rate > kHighestStereo8Rate) rate = clampedRate = kHighestStereo8Rate;
            drivers::setRateConstant(rate, true);
        } else {
            drivers::setRateConstant(rate, false);
        }
    }
    s.mixingRate = effectiveMixingRate(rate, s.outputMode, major);
    setTempoTiming(s.mixingRate, playerState().song.tempo);
    SongState& song = playerState().song;
    song.subStepCount = 1;
}

void setInterpolation(uint8_t on) { settings().interpolation = on != 0; }
void setInterpolationForm(InterpolationForm form) { settings().interpolationForm = form; }

void setAmplification(uint8_t amplification) {
    settings().amplification = amplification;
    buildVolumeTable();
}

void setEndMode(uint8_t mode) { settings().endMode = mode; }
void setSmoothing(uint8_t on) { settings().smoothing = on != 0; }
void setSmoothingPasses(uint8_t passes) { settings().smoothingPasses = passes; }
void setSmoothingFilter(SmoothingFilter filter) { settings().smoothingFilter = filter; }

void setVolumeResolution(VolumeResolution resolution) {
    PlayerSettings& s = settings();
    // While playing, the voices hold volumes for the table in use until their next tick.
    if (s.playing || s.volumeResolution == resolution) return;
    if (resolution == VolumeResolution::Fine && !allocateFineVolumeTable()) return;
    s.volumeResolution = resolution;
    buildVolumeTable();
}

void setNoteFades(bool on) { settings().noteFades = on; }

void setChannelPanning(int8_t amount) {
    Player& p = playerState();
    // The Module keeps the file's channel panning; the channels take the setting.
    const player::Module& m = player::currentModule();
    for (int c = 0; c <= std::min<int>(m.lastChannel, kMaxChannels - 1); ++c) {
        int k = ((c + 1) / 2) % 2;
        p.channels[c].pan = (2 * k - 1) * amount;
    }
}

void setFadeStepDelay(uint16_t milliseconds) { settings().fadeStepDelay = milliseconds; }
void setMasterVolume(uint8_t volume) { settings().masterVolume = volume; }

void startPlayback() {
    Player& p = playerState();
    if (!player::moduleLoaded()) return;
    readyVolumeRows();
    platform::Cpu& cpu = platform::pc().cpu;
    cpu.disableInterrupts();
    p.settings.playing = true;
    p.song.stopped = false;
    resetPlayback();
    clearOutputBuffer();
    p.mixer.mappedSample = p.mixer.mappedPage = 0xFFFF;
    cpu.enableInterrupts();
    drivers::startOutput(p.settings.outputMode, p.output.halfSize);
}

void restartSong(uint32_t rate) {
    Player& p = playerState();
    takeSongValues();  // the load alone leaves the song's running values as they were
    setTempoTiming(rate, p.song.tempo);
    p.song.stopped = false;
    resetPlayback();  // stops when there is no playable order
}

void startSongWithoutCard(uint32_t rate) {
    Player& p = playerState();
    readyVolumeRows();
    restartSong(rate);
    p.settings.playing = true;
    clearOutputBuffer();
    p.mixer.mappedSample = p.mixer.mappedPage = 0xFFFF;
    p.output.mixingArmed = true;
}

void stopPlayback() {
    Player& p = playerState();
    PlayerSettings& s = p.settings;
    if (s.playing) {
        bool remembered = false;
        uint8_t volume = 0;
        if (!p.song.stopped) {
            remembered = true;
            volume = s.masterVolume;
            uint8_t v = volume;
            do {
                if (v > 0) --v;
                if (v == 1) v = 0;
                s.masterVolume = v;
                drivers::waitMs(s.fadeStepDelay);
            } while (v != 0);
        }
        p.song.stopped = true;
        uint32_t t = 1;
        if (s.mixingRate != 0)
            t = uint32_t(std::lround(1000.0 * (p.output.bufferSize / bytesPerFrame(s.outputMode)) / s.mixingRate)) + 1;
        drivers::waitMs(uint16_t(t));
        drivers::stopOutput();
        drivers::waitMs(uint16_t(t / 2));
        if (remembered) s.masterVolume = volume;
    }
    if (player::moduleLoaded()) releasePlayerMemory();
    s.playing = false;
}

AppliedOptions applyPlayerOptions(const PlayerOptions& o) {
    AppliedOptions a;
    a.outputMode = o.outputMode;
    selectOutputMode(a.outputMode, a.lowestRate, a.highestRate);
    setMixingRate(o.rate, a.clampedRate);
    setInterpolation(o.interpolation);
    setInterpolationForm(o.interpolationForm);
    setVolumeResolution(o.volumeResolution);
    setNoteFades(o.noteFades);
    setAmplification(o.amplification);
    setEndMode(o.endMode);
    setSmoothingFilter(o.smoothingFilter);
    setSmoothing(o.smoothingPasses != 0 || o.smoothingFilter == SmoothingFilter::Fitted);
    setSmoothingPasses(o.smoothingPasses);
    setChannelPanning(o.channelPanning);
    setFadeStepDelay(o.fadeStepDelay);
    setMasterVolume(o.masterVolume);
    return a;
}

void holdPlayback(bool held) { settings().held.store(held, std::memory_order_relaxed); }
bool playbackHeld() { return settings().held.load(std::memory_order_relaxed); }
void setMutedChannels(uint32_t mask) { settings().mutedChannels.store(mask, std::memory_order_relaxed); }

void cutVoices() {
    for (Channel& c : playerState().channels) {
        c.active = false;
        c.mixVolume = c.leftVolume = c.rightVolume = 0;
    }
    playerState().mixer.fades.clear();
}

void removeSound() {
    PlayerSettings& s = settings();
    if (!s.installed) return;
    drivers::unhookSoundLine(drivers::soundCard().interruptLine, s.previousVector);
    // Cleared, so that a later initSound hooks the line again instead of playing silence.
    s.installed = false;
}

}  // namespace playback
