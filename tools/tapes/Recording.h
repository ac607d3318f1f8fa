// A user's recording read with libsndfile (WAV, AIFF, FLAC and whatever else it reads, any
// depth and channel count), mixed down to mono, and brought to the tapes' 44.1 kHz.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace spoolcraft::tools {

struct Recording {
    std::vector<float> mono;  // the channels' mean, full scale ±1
    double sampleRateHz = 0.0;
    int channels = 0;
};

// Rates a recording may have; others are a damaged header (and 1 Hz would be resampled
// into 44,100 times as many samples).
constexpr int kLowestRecordingRateHz = 1000;
constexpr int kHighestRecordingRateHz = 768000;

// Throws ToolError naming the file and what libsndfile said; also for a rate outside the
// bounds above and for a file cut short (its header claims more sound than it holds).
Recording readRecording(const std::string& path);

// Resamples by outputRate / inputRate with libsamplerate's sinc converter: to change the
// rate, or, played back at the old rate, to transpose (ratio 2^(-semitones/12)).
std::vector<float> resampled(std::span<const float> samples, double ratio);

}  // namespace spoolcraft::tools
