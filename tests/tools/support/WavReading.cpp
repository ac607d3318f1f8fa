/*
 * Loads whole sound files into memory through libsndfile and sums up their loudness. The readers
 * size their buffer from the header's frame and channel counts, then read everything in one call.
 * Neither reports an error: a file that does not open gives opened == false from readWav and an
 * empty vector from readWavShorts.
 */
#include "tests/tools/support/WavReading.h"

#include <sndfile.h>

#include <cmath>

namespace spoolcraft::test {

WavContents readWav(const std::string& path) {
    WavContents contents;
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) return contents;
    contents.opened = true;
    contents.sampleRate = info.samplerate;
    contents.channels = info.channels;
    contents.format = info.format;
    contents.frames = info.frames;
    contents.interleaved.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(sound, contents.interleaved.data(), info.frames);
    sf_close(sound);
    return contents;
}

std::vector<short> readWavShorts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) return {};
    std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(sound, samples.data(), info.frames);
    sf_close(sound);
    return samples;
}

Levels levelsOf(const std::vector<float>& samples) {
    Levels levels;
    double energy = 0.0;
    for (float sample : samples) {
        // A non-finite sample is left out of peak and energy but still counts in the divisor: 0.5
        // and a NaN give peak 0.5 and rms 0.354.
        if (!std::isfinite(sample)) {
            levels.finite = false;
            continue;
        }
        levels.peak = std::fmax(levels.peak, std::fabs(sample));
        energy += static_cast<double>(sample) * sample;
    }
    if (!samples.empty()) levels.rms = std::sqrt(energy / static_cast<double>(samples.size()));
    return levels;
}

}  // namespace spoolcraft::test
