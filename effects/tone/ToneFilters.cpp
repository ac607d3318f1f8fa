/*
 * Filters the stereo mix through four biquads and a low-pass per channel. prepare picks the loop
 * that process calls and drops the cached settings, so an update has to come before the next
 * process to design for the new rate. update compares each setting with its cache and redesigns
 * only the sections that depend on it, with the same coefficients for both channels. Both loops
 * work on the filter states in channels_; settle clears those states once the sound has died away,
 * but keeps the cached settings.
 */
#include "effects/tone/ToneFilters.h"

#include <algorithm>

#include "effects/common/RestState.h"
#include "effects/filters/BiquadCascade.h"
#include "effects/filters/BiquadDesign.h"

namespace spoolcraft {

namespace {

// The high-pass runs with clean off too, at this lower cutoff.
constexpr float kCleanOffHighpassHz = 22.0f;
constexpr float kCleanExtraHighpassHz = 95.0f;  // 117 Hz with clean on
constexpr float kButterworthDivisor = 1.4142f;
constexpr float kCleanShelfHz = 5500.0f;
constexpr float kCleanShelfDb = -9.0f;
constexpr float kShelfDivisor = 1.4f;
constexpr float kFormantPeakHz = 1400.0f;
constexpr float kFormantPeakDb = 9.0f;  // at formant +-100 %
constexpr float kFormantPeakDivisor = 1.6f;
constexpr float kFormantShelfHz = 3000.0f;
constexpr float kFormantShelfDb = 6.0f;  // at formant +-100 %

}  // namespace

void ToneFilters::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    form_ = path == dsp::SimdPath::Plain ? &ToneFilters::processPlain : &ToneFilters::processCascade;
    // The caches compare settings but not the rate, so without this reset an unchanged setting
    // would keep coefficients designed for the old rate.
    reset();
}

void ToneFilters::reset() {
    for (ToneChannel& c : channels_) {
        c.highpass.reset();
        c.cleanShelf.reset();
        c.formantPeak.reset();
        c.formantShelf.reset();
        c.lowpass.reset();
    }
    // Clean is held as 0 or 1, so -1 matches neither and forces a new design. designCount_ is not
    // cleared and runs on.
    cleanCache_ = -1.0f;
    formantCache_ = 1e9f;
    cutoffCache_ = -1.0f;
}

bool ToneFilters::settle() {
    float peak = 0.0f;
    for (const ToneChannel& c : channels_) {
        peak = std::max({peak, c.highpass.statePeak(), c.cleanShelf.statePeak(), c.formantPeak.statePeak(),
                         c.formantShelf.statePeak(), c.lowpass.statePeak()});
    }
    // A single state at or above the limit, in either channel, keeps them all, so a tail still
    // sounding in one section is not cut.
    if (peak >= kRestMagnitude) {
        return false;
    }
    for (ToneChannel& c : channels_) {
        c.highpass.reset();
        c.cleanShelf.reset();
        c.formantPeak.reset();
        c.formantShelf.reset();
        c.lowpass.reset();
    }
    return true;
}

void ToneFilters::update(const ChainSettings& settings) {
    const float clean = settings.clean ? 1.0f : 0.0f;
    if (clean != cleanCache_) {
        cleanCache_ = clean;
        ++designCount_;
        // Clean on gives 22 + 95 * 1 = 117 Hz and a shelf of -9 dB; off gives 22 Hz and a shelf of
        // 0 dB.
        const BiquadCoefficients hp =
            designHighpass(kCleanOffHighpassHz + kCleanExtraHighpassHz * clean, sampleRate_, kButterworthDivisor);
        const BiquadCoefficients shelf =
            designHighShelf(kCleanShelfHz, sampleRate_, kShelfDivisor, kCleanShelfDb * clean);
        for (ToneChannel& c : channels_) {
            c.highpass.coefficients = hp;
            c.cleanShelf.coefficients = shelf;
        }
    }
    if (settings.formantPercent != formantCache_) {
        formantCache_ = settings.formantPercent;
        ++designCount_;
        // At -50 % the amount is -0.5, which makes the peak -4.5 dB and the shelf -3 dB; at 0 %
        // both are 0 dB.
        const float amount = settings.formantPercent / 100.0f;
        const BiquadCoefficients peak =
            designPeak(kFormantPeakHz, sampleRate_, kFormantPeakDivisor, kFormantPeakDb * amount);
        const BiquadCoefficients shelf =
            designHighShelf(kFormantShelfHz, sampleRate_, kShelfDivisor, kFormantShelfDb * amount);
        for (ToneChannel& c : channels_) {
            c.formantPeak.coefficients = peak;
            c.formantShelf.coefficients = shelf;
        }
    }
    // The low-pass design depends on nothing but the cutoff and the rate, so an unchanged
    // cutoff keeps the coefficients it would recompute.
    if (settings.cutoffHz != cutoffCache_) {
        cutoffCache_ = settings.cutoffHz;
        ++designCount_;
        for (ToneChannel& c : channels_) {
            c.lowpass.design(settings.cutoffHz, sampleRate_);
        }
    }
}

void ToneFilters::process(float* left, float* right, int numFrames) { (this->*form_)(left, right, numFrames); }

void ToneFilters::processCascade(float* left, float* right, int numFrames) {
    // The clean shelf, and the formant's peak and shelf, are 0 dB designs while clean and
    // formant are off: at rest they pass the signal through exactly, so the fast path leaves
    // them out.
    ToneChannel& l = channels_[0];
    ToneChannel& r = channels_[1];
    // The high-pass is always in and the others follow in signal order. With clean off and formant
    // on, count ends at 3.
    StereoBiquad sections[kMaxCascadeSections] = {{&l.highpass, &r.highpass}};
    int count = 1;
    // A section filters both channels as a pair, so it is left out only when neither side needs
    // it.
    if (!(l.cleanShelf.passesThrough() && r.cleanShelf.passesThrough())) {
        sections[count++] = {&l.cleanShelf, &r.cleanShelf};
    }
    if (!(l.formantPeak.passesThrough() && r.formantPeak.passesThrough() && l.formantShelf.passesThrough() &&
          r.formantShelf.passesThrough())) {
        sections[count++] = {&l.formantPeak, &r.formantPeak};
        sections[count++] = {&l.formantShelf, &r.formantShelf};
    }
    runBiquadCascade(sections, count, {&l.lowpass, &r.lowpass}, left, right, left, right, numFrames);
}

void ToneFilters::processPlain(float* left, float* right, int numFrames) {
    // Both channels and all five sections in one pass: ten independent recursions side by
    // side keep the processor busy where one section alone would wait on its own result.
    ToneChannel l = channels_[0];
    ToneChannel r = channels_[1];
    for (int i = 0; i < numFrames; ++i) {
        float a = left[i];
        float b = right[i];
        a = l.highpass.process(a);
        b = r.highpass.process(b);
        a = l.cleanShelf.process(a);
        b = r.cleanShelf.process(b);
        a = l.formantPeak.process(a);
        b = r.formantPeak.process(b);
        a = l.formantShelf.process(a);
        b = r.formantShelf.process(b);
        left[i] = l.lowpass.process(a);
        right[i] = r.lowpass.process(b);
    }
    // The loop ran on local copies, which the writes to left and right cannot alias. Without this
    // store the next block would start from the old states.
    channels_[0] = l;
    channels_[1] = r;
}

}  // namespace spoolcraft
