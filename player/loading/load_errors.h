// The numbers a module load fails with, and their words. They share the player's error number
// with the runtime's I/O results and the sound card's errors (PlayerError tells which is which).
#pragma once

#include <cstdint>
#include <string_view>

namespace player {

enum class LoadError : uint16_t {
    None = 0,
    HeapAtStart = 15,
    OutputBuffer = 16,
    SongLength = 17,
    FileTooShort = 19,
    TooManyInstruments = 20,
    S3mNoPlayableOrder = 21,
    S3mNotSample = 22,
    S3mStereoSample = 23,  // no longer raised: stereo samples are mixed to mono
    UnknownFormat = 24,
    PatternDataShort = 25,
    EmsAllocation = 27,
    EmsMapping = 30,
    PatternHeap = 33,
    SampleBufferHeap = 34,
    ChannelCount = 57,
    TooManyXmSamples = 59,
    XmVersion = 60,
    XmHeaderSize = 61,
    SampleMemory = 99,
};

std::string_view loadErrorText(LoadError error);

// The names the loaders use.
namespace load_error {
inline constexpr LoadError kNone = LoadError::None;
inline constexpr LoadError kHeapAtStart = LoadError::HeapAtStart;
inline constexpr LoadError kOutputBuffer = LoadError::OutputBuffer;
inline constexpr LoadError kSongLength = LoadError::SongLength;
inline constexpr LoadError kFileTooShort = LoadError::FileTooShort;
inline constexpr LoadError kTooManyInstruments = LoadError::TooManyInstruments;
inline constexpr LoadError kS3mNoPlayableOrder = LoadError::S3mNoPlayableOrder;
inline constexpr LoadError kS3mNotSample = LoadError::S3mNotSample;
inline constexpr LoadError kS3mStereoSample = LoadError::S3mStereoSample;
inline constexpr LoadError kUnknownFormat = LoadError::UnknownFormat;
inline constexpr LoadError kPatternDataShort = LoadError::PatternDataShort;
inline constexpr LoadError kEmsAllocation = LoadError::EmsAllocation;
inline constexpr LoadError kEmsMapping = LoadError::EmsMapping;
inline constexpr LoadError kPatternHeap = LoadError::PatternHeap;
inline constexpr LoadError kSampleBufferHeap = LoadError::SampleBufferHeap;
inline constexpr LoadError kChannelCount = LoadError::ChannelCount;
inline constexpr LoadError kTooManyXmSamples = LoadError::TooManyXmSamples;
inline constexpr LoadError kXmVersion = LoadError::XmVersion;
inline constexpr LoadError kXmHeaderSize = LoadError::XmHeaderSize;
inline constexpr LoadError kSampleMemory = LoadError::SampleMemory;
}  // namespace load_error

}  // namespace player
