// The port traffic with the card's DSP and mixer: byte transfer to and from the DSP, the rate
// and block-size commands, starting and stopping auto-initialising output, and the interrupt
// acknowledge. Ports come from the configuration detection found (soundCard()); before a
// successful detection every operation here but the raw byte transfer does nothing.
//
// The waits on the DSP's status bits give up after kDspPollLimit reads (a card that stops
// answering would otherwise hold the program for ever).
#pragma once

#include <cstdint>

namespace drivers {

inline constexpr uint32_t kDspPollLimit = 65536;  // status reads; at least 65 ms on the ISA bus

// Waits for bit 7 of base + 0x0C to clear, then writes the value to it.
void writeDsp(uint8_t value);
// Waits for bit 7 of base + 0x0E to be set, then reads base + 0x0A.
uint8_t readDsp();

// 16-bit cards: 0x41, then the rate's high and low byte.
void setOutputRate16(uint16_t rate);
// Cards of version 2 and 3: 0x40, then the high byte of timeConstant(rate, stereo).
void setRateConstant(uint16_t rate, bool stereo);
// trunc(65536 - 256000000 / r), r = rate x 2 when stereo, limited to 0..65535 (a rate of 0
// or below 3907 Hz gives 0, the card's lowest rate).
uint16_t timeConstant(uint16_t rate, bool stereo);
// 8-bit cards: 0x48, then (bytes - 1) low and high byte.
void setBlockSize(uint16_t bytes);

// Starts auto-initialising output, by DSP major version. "4": 0xB6, mode 0x30 (output mode 1:
// signed stereo) or 0x10 (output mode 3: signed mono), then (halfSize / 2 - 1) low and high
// byte; output modes 0 and 2 send nothing. "3": 0xD1, 0x90. Other versions: nothing.
void startOutput(uint8_t outputMode, uint16_t halfSize);
// Stops the output. "4": the stop command of the last start (0xD9). "3": DSP reset, wait
// for data, then up to 300 reads for 0xAA. Other versions: nothing. When it returns, no
// interrupt of the card is running or will come.
void stopOutput();

// Busy wait of about n milliseconds; returns at once for 0.
void waitMs(uint16_t n);

// Mixer register access (the caller disables interrupts around a read-modify-write).
uint8_t readMixer(uint8_t reg);
void writeMixer(uint8_t reg, uint8_t value);

// The interrupt handler's acknowledge: one read of the acknowledge port.
void acknowledgeSoundCard();

}  // namespace drivers
