// WAV files read back with libsndfile, for checking what the tools wrote.
#pragma once

#include <string>
#include <vector>

namespace spoolcraft::test {

struct WavContents {
    bool opened = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0;  // libsndfile's major and minor format
    long long frames = 0;
    std::vector<float> interleaved;  // as floats, full scale ±1
};

WavContents readWav(const std::string& path);
std::vector<short> readWavShorts(const std::string& path);

struct Levels {
    float peak = 0.0f;
    double rms = 0.0;
    bool finite = true;
};
Levels levelsOf(const std::vector<float>& samples);

}  // namespace spoolcraft::test
