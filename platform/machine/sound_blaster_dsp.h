// The digital sound processor of the Sound Blaster family (versions 2.01, 3.02 and 4.05):
// the reset handshake, the command and data bytes, and the output transfer the commands
// program. What the DSP does with time, DMA and its interrupt line belongs to the card
// (sound_blaster.h); this class is the command interpreter and the transfer's description.
//
// Modelled commands: 0x10 direct output (ignored), 0x14 8-bit single-cycle output, 0x1C
// 8-bit auto-initialise output, 0x40 time constant, 0x41/0x42 sample rate (4.x), 0x48 block
// size, 0x90/0x91 high-speed 8-bit auto-initialise and single-cycle output, 0xB0-0xCF
// 16- and 8-bit output (4.x; mode byte bit 4 signed, bit 5 stereo), 0xD1/0xD3 speaker on
// and off, 0xD8 speaker status, 0xD9/0xDA exit 16- and 8-bit auto-initialise output, 0xE0
// identification, 0xE1 version. The high-speed modes take no command until a reset, as on
// the real DSP. The 3.02's stereo output (mixer bit) takes each pair right channel first, the
// order this program's 8-bit output is written in; the 4.05's stereo modes take left first.
// Not modelled: input (recording; input commands take their parameters and do nothing),
// ADPCM, MIDI, pause and continue, direct output, the test and copyright commands. Exiting
// auto-initialise output ends it at once, not after the block that is playing, so that no
// interrupt follows the exit command.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class SoundBlasterMixer;

class SoundBlasterDsp {
public:
    // What a transfer plays; sample counts cover all channels.
    struct Transfer {
        bool running = false;
        bool autoInitialise = false;
        bool sixteenBit = false;  // 16-bit samples, moved by the 16-bit DMA channel if there is one
        bool stereo = false;
        bool isSigned = false;
        bool rightFirst = false;    // stereo pairs come right channel first
        uint32_t blockSamples = 0;  // samples between two interrupts
    };

    enum class Change { None, Started, Stopped };

    // `mixer` is null on cards without one (the stereo bit then never applies).
    SoundBlasterDsp(uint8_t major, uint8_t minor, const SoundBlasterMixer* mixer);

    // The reset port (base + 6): 1 then 0 resets the DSP, which then offers 0xAA.
    Change writeReset(uint8_t value);
    // The command and data port (base + 0x0C).
    Change writeCommand(uint8_t value);
    // The read data port (base + 0x0A) and the data-available bit of base + 0x0E.
    uint8_t readData();
    bool dataAvailable() const { return queued_ > 0; }

    const Transfer& transfer() const { return transfer_; }
    void endTransfer() { transfer_.running = false; }  // a single-cycle transfer's last block played
    bool speakerOn() const { return speaker_; }
    uint8_t major() const { return major_; }
    // The time one frame of the running transfer takes, as `numerator / denominator` ns.
    void framePeriod(uint64_t& numerator, uint64_t& denominator) const;
    // Commands this DSP does not model; each is logged once by the card.
    bool takeUnmodelled(uint8_t& command);

private:
    struct CommandInfo {
        uint8_t parameters;
        uint8_t minimumMajor;
        bool modelled;
    };
    static CommandInfo info(uint8_t command);
    Change execute();
    Change startOldOutput(bool autoInitialise, bool highSpeed, uint32_t samples);
    Change startOutput(uint8_t command, uint8_t mode, uint32_t samples);
    Change stop(bool sixteenBit);
    void push(uint8_t value);

    const uint8_t major_, minor_;
    const SoundBlasterMixer* mixer_;
    bool resetHigh_ = false;
    bool highSpeed_ = false;
    bool speaker_ = false;
    uint8_t command_ = 0;
    uint8_t expected_ = 0;  // parameter bytes still to come for command_
    uint8_t received_ = 0;
    std::array<uint8_t, 3> parameters_{};
    std::array<uint8_t, 16> queue_{};
    uint8_t queueHead_ = 0, queued_ = 0;
    uint8_t timeConstant_ = 0xD2;  // about 22 kHz, until set
    uint16_t rateHz_ = 22050;
    bool rateFromHz_ = false;      // the last rate command was 0x41/0x42
    uint16_t blockSize_ = 0x7FF;   // 0x48's value: bytes - 1
    Transfer transfer_;
    int unmodelled_ = -1;
};

}  // namespace platform
