// Playing the built plug-in in tests: the level a constant tape reaches in a mono block,
// blocks copied out of the host, and the threads of this process.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {

constexpr float kQuarterPi = 0.785398163f;

// In a mono block both pan sides of a voice land in the one buffer, each at half. Keys lean
// left or right by 0.012 of the pan range per key from 60, held within 0.4.
inline float monoPanGain(int key) {
    const float x = std::clamp(static_cast<float>(key - 60) * 0.012f, -0.4f, 0.4f);
    const float angle = (x + 1.0f) * kQuarterPi;
    return 0.5f * (std::cos(angle) + std::sin(angle)) * 1.4142f;
}

// What a 16-bit sample of a WAV file becomes in memory: x / 32768 * 32767, truncated.
inline int16_t storedSample(int16_t fileValue) {
    return static_cast<int16_t>(std::trunc(static_cast<double>(fileValue) / 32768.0 * 32767.0));
}

// A held note of velocity 127 on a tape file of one constant value, once its attack is over,
// as a mono block hears it: the stored sample as a fraction of full scale, panned.
inline float heldLevel(int16_t fileValue, int key = 60) {
    return static_cast<float>(storedSample(fileValue)) / 32768.0f * monoPanGain(key);
}

// The key-on click of a velocity 127 note at the default click level of 35 %, on a click file
// of one constant value: (0.4 + 0.6) * 0.35^2 * 0.5 of it, on both sides at half.
inline float keyOnClickLevel(int16_t fileValue) {
    return static_cast<float>(storedSample(fileValue)) / 32768.0f * 0.06125f;
}

inline std::vector<float> copyOf(std::span<const float> block) { return {block.begin(), block.end()}; }

// One block with the same buffer passed as both outputs, which the effects never touch.
inline std::vector<float> playMono(PluginHost& host, int32_t frames) {
    host.processSameBuffer(frames);
    return copyOf(host.left());
}

inline float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// A value given as its plain number through the host's text entry, as a user types it.
inline void setPlain(PluginHost& host, ParameterIndex index, const std::string& text) {
    host.setParameterText(index, text);
}

// Threads of this process right now (the emulator's own threads included under cross
// testing, which only matters for differences).
inline size_t threadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

}  // namespace spoolcraft::test
