// RIFF/WAVE files as the tapes are stored: 8-, 16-, 24- and 32-bit integer PCM and 32-bit
// float, plain or extensible format, any channel count from 1 to 16, decoded whole from memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tapes/WholeFile.h"

namespace spoolcraft {

struct WavAudio {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // one per channel, all of the frame count
    uint16_t formatTag = 0;                    // as read from the format chunk (extensible resolved)
    uint16_t bitsPerSample = 0;
    uint64_t missingDataBytes = 0;  // what the data chunk claims beyond the end of the file
};

// Why a file is or is not a tape, in the order the reader finds out.
enum class WavStatus {
    Ok,
    Unreadable,         // cannot be opened or read
    NotRegularFile,     // a folder, a FIFO, a device: skipped unread
    FileTooLarge,       // larger than kMaxTapeFileBytes: skipped unread
    NotRiffWave,        // no "RIFF" ... "WAVE" header
    NoDataChunk,        // the chunks end (or run past the file) before a data chunk
    BadFormat,          // no format chunk before the data, no channels, more than 16, or rate 0
    UnsupportedFormat,  // neither 8/16/24/32-bit integer PCM nor 32-bit float
    NoWholeFrame,       // the data chunk holds less than one frame
    TooShort,           // fewer than 64 frames: never played
};

// A short English phrase for the status ("no data chunk").
const char* describeWavStatus(WavStatus status);

// Decodes a file image into floats in -1..+1 (float files as stored). Starts by resetting
// the result, so a failure never leaves the samples of an earlier file.
bool parseWav(std::span<const uint8_t> bytes, WavAudio& audio);

// The same decoding with the reason for a failure (none of TooShort and the file's own).
WavStatus decodeWav(std::span<const uint8_t> bytes, WavAudio& audio);

// One float sample as a tape sample: scaled by 32767, clamped, truncated toward zero.
int16_t toTapeSample(float value);

// The first channel as a tape; false and samples untouched when it has fewer than 64 frames.
bool toTapeSamples(const WavAudio& audio, std::vector<int16_t>& samples);

// Reads, decodes and converts one file; false and samples untouched on any failure.
bool loadTape(const std::string& path, std::vector<int16_t>& samples);

// What loadTape would make of the file, with the decoded audio kept for inspection (all
// channels, at the file's rate). Ok exactly when loadTape succeeds.
WavStatus inspectTape(const std::string& path, WavAudio& audio);

}  // namespace spoolcraft
