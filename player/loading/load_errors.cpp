#include "player/loading/load_errors.h"

namespace player {

std::string_view loadErrorText(LoadError error) {
    switch (error) {
    case LoadError::None: return "no error";
    case LoadError::HeapAtStart: return "not enough heap memory to load";
    case LoadError::OutputBuffer: return "the output buffer cannot be placed";
    case LoadError::SongLength: return "song length is 0 or above 128, or there are no orders";
    case LoadError::FileTooShort: return "the file is cut short: it ends before anything of the song can play";
    case LoadError::TooManyInstruments: return "more than 128 instruments or samples";
    case LoadError::S3mNoPlayableOrder: return "S3M order list has no playable entry";
    case LoadError::S3mNotSample: return "S3M instrument is not a sample";
    case LoadError::S3mStereoSample: return "S3M stereo samples are not supported";
    case LoadError::UnknownFormat: return "unrecognised file format";
    case LoadError::PatternDataShort: return "pattern data is shorter than announced";
    case LoadError::EmsAllocation: return "EMS allocation failed";
    case LoadError::EmsMapping: return "EMS mapping failed";
    case LoadError::PatternHeap: return "not enough heap memory for a pattern";
    case LoadError::SampleBufferHeap: return "not enough heap memory for the sample load buffer";
    case LoadError::ChannelCount: return "channel count is 0 or above 32";
    case LoadError::TooManyXmSamples: return "more than 128 XM samples";
    case LoadError::XmVersion: return "XM version below 1.04";
    case LoadError::XmHeaderSize: return "XM header size too small for the header's fields";
    case LoadError::SampleMemory: return "not enough EMS, XMS or conventional memory for the samples";
    }
    return "unknown load error";
}

}  // namespace player
