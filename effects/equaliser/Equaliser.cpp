/*
 * Passes a stereo signal through four filters in series, a low shelf, two peaks and a high shelf,
 * at fixed frequencies with gains from the settings. prepare picks the processing form, update
 * redesigns the filters when a gain has changed, and process calls the chosen form. Both forms
 * work on the same bands_, which hold coefficients and states per channel.
 */
#include "effects/equaliser/Equaliser.h"

#include <algorithm>
#include <iterator>

#include "effects/common/RestState.h"
#include "effects/filters/BiquadCascade.h"
#include "effects/filters/BiquadDesign.h"

namespace spoolcraft {

namespace {

constexpr float kLowShelfHz = 110.0f;
constexpr float kLowMidHz = 420.0f;
constexpr float kHighMidHz = 2600.0f;
constexpr float kHighShelfHz = 8000.0f;
constexpr float kShelfDivisor = 1.4f;
constexpr float kPeakDivisor = 1.8f;

}  // namespace

void Equaliser::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    form_ = path == dsp::SimdPath::Plain ? &Equaliser::processPlain : &Equaliser::processCascade;
    reset();
}

void Equaliser::reset() {
    for (auto& channel : bands_) {
        for (Biquad& b : channel) {
            b.reset();
        }
    }
    // prepare may have changed the sample rate, on which the designs depend, so the next update
    // must design again even if the gains are the same.
    designed_ = false;
}

// Clears all states or none: a single one at 1e-9 in either channel keeps every band running,
// because its output still feeds the bands after it.
bool Equaliser::settle() {
    float peak = 0.0f;
    for (const auto& channel : bands_) {
        for (const Biquad& b : channel) {
            peak = std::max(peak, b.statePeak());
        }
    }
    if (peak >= kRestMagnitude) {
        return false;
    }
    for (auto& channel : bands_) {
        for (Biquad& b : channel) {
            b.reset();
        }
    }
    return true;
}

void Equaliser::update(const ChainSettings& settings) {
    const float gainsDb[kBandCount] = {settings.eqLowDb, settings.eqLowMidDb, settings.eqHighMidDb, settings.eqHighDb};
    bool changed = !designed_;
    for (int i = 0; i < kBandCount; ++i) {
        // An exact compare is enough here, as unchanged settings bring back the same floats; any
        // real change, however small, redesigns all four bands.
        changed = changed || gainsDb[i] != designedGainsDb_[i];
    }
    if (!changed) {
        return;
    }
    designed_ = true;
    ++designCount_;
    const BiquadCoefficients design[kBandCount] = {
        designLowShelf(kLowShelfHz, sampleRate_, kShelfDivisor, gainsDb[0]),
        designPeak(kLowMidHz, sampleRate_, kPeakDivisor, gainsDb[1]),
        designPeak(kHighMidHz, sampleRate_, kPeakDivisor, gainsDb[2]),
        designHighShelf(kHighShelfHz, sampleRate_, kShelfDivisor, gainsDb[3]),
    };
    for (int i = 0; i < kBandCount; ++i) {
        designedGainsDb_[i] = gainsDb[i];
        // Only the coefficients are replaced. The states carry on, so a gain change in mid-signal
        // does not restart the filters.
        bands_[0][i].coefficients = design[i];
        bands_[1][i].coefficients = design[i];
    }
}

void Equaliser::process(float* left, float* right, int numFrames) { (this->*form_)(left, right, numFrames); }

void Equaliser::processCascade(float* left, float* right, int numFrames) {
    // A band at 0 dB with empty states passes the signal through exactly: the fast path
    // leaves it out.
    StereoBiquad sections[kBandCount];
    int count = 0;
    for (int band = 0; band < kBandCount; ++band) {
        // A band is left out only if both channels pass through; one channel still ringing keeps
        // the pair.
        if (!(bands_[0][band].passesThrough() && bands_[1][band].passesThrough())) {
            // The sections point at the bands themselves, not at copies, and keep their order from
            // low to high.
            sections[count++] = {&bands_[0][band], &bands_[1][band]};
        }
    }
    runBiquadCascade(sections, count, {nullptr, nullptr}, left, right, left, right, numFrames);
}

void Equaliser::processPlain(float* left, float* right, int numFrames) {
    // The loop runs on local copies, so the states must be copied back afterwards, or the next
    // block would start from old ones.
    Biquad l[kBandCount];
    Biquad r[kBandCount];
    std::copy(std::begin(bands_[0]), std::end(bands_[0]), l);
    std::copy(std::begin(bands_[1]), std::end(bands_[1]), r);
    for (int i = 0; i < numFrames; ++i) {
        float a = left[i];
        float b = right[i];
        // Each band takes the previous band's output, so one frame passes all four before the next
        // begins.
        for (int band = 0; band < kBandCount; ++band) {
            a = l[band].process(a);
            b = r[band].process(b);
        }
        left[i] = a;
        right[i] = b;
    }
    std::copy(std::begin(l), std::end(l), bands_[0]);
    std::copy(std::begin(r), std::end(r), bands_[1]);
}

}  // namespace spoolcraft
