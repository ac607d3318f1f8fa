#include "tools/tapes/ClickSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/RandomGenerator.h"
#include "tools/tapes/PeriodicTone.h"

namespace spoolcraft::tools {

std::vector<int16_t> synthClick(int model, int click) {
    dsp::RandomGenerator random;
    random.state = 0x85EBCA6Bu ^ static_cast<uint32_t>(model * 100 + click);
    const auto vary = [&](double low, double high) { return low + (high - low) * 0.5 * (1.0 + random.draw()); };

    const int length = static_cast<int>(vary(0.06, 0.11) * kTapeRateHz);
    const double ringHz = vary(1400.0, 3600.0);
    const double ringDecaySeconds = vary(0.004, 0.012);
    const double thumpHz = vary(90.0, 180.0);
    const double thumpDecaySeconds = vary(0.012, 0.03);
    const double tickDecaySeconds = vary(0.0008, 0.002);
    const double rattleDelaySeconds = vary(0.012, 0.03);  // the key bouncing back once
    const double rattleLevel = vary(0.15, 0.4);

    std::vector<float> signal(static_cast<size_t>(length));
    double lowPassed = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kTapeRateHz;
        const double white = random.draw();
        // The tick: noise that dies within a couple of milliseconds, its lows thinned.
        lowPassed += 0.3 * (white - lowPassed);
        const double tick = (white - lowPassed) * std::exp(-t / tickDecaySeconds);
        const double ring = 0.5 * std::sin(2.0 * std::numbers::pi * ringHz * t) * std::exp(-t / ringDecaySeconds);
        const double thump =
            0.6 * std::sin(2.0 * std::numbers::pi * thumpHz * t) * std::exp(-t / thumpDecaySeconds) * smoothRise(i, 40);
        const double sinceRattle = t - rattleDelaySeconds;
        const double rattle = sinceRattle > 0.0 ? rattleLevel * white * std::exp(-sinceRattle / 0.002) : 0.0;
        // A rise of a third of a millisecond keeps the tick sharp without a step from silence;
        // the last milliseconds fade so the click never ends on one.
        const double tail = smoothRise(i, 16) * (1.0 - smoothRise(i - (length - 200), 200));
        signal[static_cast<size_t>(i)] = static_cast<float>((tick + ring + thump + rattle) * tail);
    }
    float peak = 0.0f;
    for (float value : signal) peak = std::max(peak, std::fabs(value));
    const float scale = peak > 0.0f ? kClickPeak / peak * 32767.0f : 0.0f;
    std::vector<int16_t> samples(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        samples[i] = static_cast<int16_t>(std::clamp(std::lround(signal[i] * scale), -32768L, 32767L));
    }
    return samples;
}

}  // namespace spoolcraft::tools
