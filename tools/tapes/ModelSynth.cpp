#include "tools/tapes/ModelSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/common/ToolError.h"
#include "tools/tapes/PeriodicTone.h"

namespace spoolcraft::tools {

namespace {

constexpr double kHighestPartialHz = 18000.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct ModelRecipe {
    double spectrumTilt;                // partial h weighs h^-tilt before the resonances
    std::vector<Resonance> resonances;  // formants or body modes
    bool cascade;                       // formants in series (a vocal tract), else side by side
    double resonanceFloor;              // weight left between parallel resonances
    double highCutHz;                   // gentle roll-off of what the resonances leave
    bool randomPhases;                  // voices sound smoother with scattered phases
    std::vector<double> detuneCents;    // one entry per ensemble voice
    double vibratoHz;
    double vibratoCents;
    double vibratoDelaySeconds;  // vibrato grows in over this time
    double tremoloDepth;         // amplitude swing with the vibrato
    double noiseLevel;           // breath or bow noise, relative to the tone
    std::vector<Resonance> noiseBands;
    double noiseFollowsTone;  // 0: steady noise, 1: noise pulsed by each period
    double attackSeconds;
    double onsetNoiseBoost;  // extra noise at the start (chiff, bow scratch)
    double onsetNoiseSeconds;
};

// Vowel "ah" of an alto voice: a glottal source through formants at 800, 1150, 2800,
// 3500 and 4950 Hz in series.
ModelRecipe choirRecipe() {
    return {1.6,
            {{800, 80, 1.0}, {1150, 90, 1.0}, {2800, 120, 1.0}, {3500, 130, 1.0}, {4950, 140, 1.0}},
            true,
            0.0,
            7000,
            true,
            {-14.0, -6.0, 0.0, 7.0, 15.0},
            5.2,
            16.0,
            0.6,
            0.04,
            0.08,
            {{800, 200, 1.0}, {1150, 250, 0.7}, {2800, 500, 0.4}},
            0.6,
            0.35,
            0.8,
            0.3};
}

// Sawtooth-like bowed string through a wooden body with modes near 210, 440, 1100, 2600 Hz.
ModelRecipe celloRecipe() {
    return {1.0,
            {{210, 60, 1.0}, {440, 120, 0.8}, {1100, 400, 0.5}, {2600, 900, 0.3}},
            false,
            0.12,
            4500,
            false,
            {0.0},
            5.5,
            12.0,
            0.45,
            0.02,
            0.05,
            {{3500, 3000, 1.0}},
            0.8,
            0.16,
            4.0,
            0.12};
}

// Nearly a sine with a few weak overtones, and a lot of breath.
ModelRecipe fluteRecipe() {
    return {
        3.0, {},   false, 1.0, 5000, false, {0.0}, 4.8, 10.0, 0.5, 0.05, 0.05, {{2500, 2000, 1.0}, {5000, 3000, 0.4}},
        0.5, 0.09, 3.0,   0.08};
}

// Detuned bright saws of a section, body modes high up for brilliance.
ModelRecipe violinsRecipe() {
    return {1.0,
            {{450, 150, 0.6}, {1000, 300, 0.8}, {3000, 2500, 2.0}},
            false,
            0.35,
            9000,
            false,
            {-17.0, -10.0, -4.0, 0.0, 5.0, 11.0, 18.0},
            5.8,
            14.0,
            0.4,
            0.02,
            0.03,
            {{4000, 4000, 1.0}},
            0.7,
            0.2,
            2.0,
            0.1};
}

ModelRecipe recipeOf(int model) {
    switch (model) {
        case 0: return choirRecipe();
        case 1: return celloRecipe();
        case 2: return fluteRecipe();
        default: return violinsRecipe();
    }
}

WaveTable toneTable(const ModelRecipe& recipe, double frequencyHz, dsp::RandomGenerator& random) {
    const int partials =
        std::max(1, std::min(static_cast<int>(kHighestPartialHz / frequencyHz), WaveTable::kSize / 2 - 1));
    std::vector<double> amplitudes(static_cast<size_t>(partials));
    std::vector<double> phases(static_cast<size_t>(partials));
    for (int h = 1; h <= partials; ++h) {
        const double f = frequencyHz * h;
        double weight = recipe.cascade ? 1.0 : recipe.resonanceFloor;
        for (const Resonance& resonance : recipe.resonances) {
            if (recipe.cascade) {
                weight *= resonatorGain(f, resonance);
            } else {
                weight += resonanceGain(f, resonance);
            }
        }
        const double rollOff = 1.0 / (1.0 + (f / recipe.highCutHz) * (f / recipe.highCutHz));
        amplitudes[static_cast<size_t>(h - 1)] =
            std::pow(static_cast<double>(h), -recipe.spectrumTilt) * weight * rollOff;
        phases[static_cast<size_t>(h - 1)] = recipe.randomPhases ? std::numbers::pi * random.draw() : 0.0;
    }
    return WaveTable(amplitudes, phases);
}

struct EnsembleVoice {
    int64_t cycles = 0;
    double phaseOffset = 0.0;    // cycles; keeps the voices from lining up once per loop
    double vibratoCycles = 0.0;  // phase swing of the vibrato, in cycles of the tone
    double vibratoCos = 1.0;     // the voice's vibrato phase offset
    double vibratoSin = 0.0;
};

}  // namespace

double keyFrequencyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

NoteTape synthNoteTape(int model, int key) {
    const ModelRecipe recipe = recipeOf(model);
    dsp::RandomGenerator random;
    random.state = 0x9E3779B9u ^ static_cast<uint32_t>(model * 1000 + key);

    const LoopPeriod period = choosePeriod(keyFrequencyHz(key), kShortestLoopSamples, kLongestLoopSamples);
    const int32_t loopSamples = period.lengthSamples;
    NoteTape tape;
    tape.frequencyHz = period.frequencyHz();
    tape.loop.loopEnd = kNoteTapeSamples - kLoopEndFromTapeEnd;
    tape.loop.loopLength = loopSamples;
    tape.loop.crossfade = kNoteCrossfadeSamples;

    const auto seconds = [](double s) { return static_cast<int64_t>(s * kTapeRateHz); };
    const int64_t attack = seconds(recipe.attackSeconds);
    const int64_t vibratoDelay = seconds(recipe.vibratoDelaySeconds);
    const int64_t onsetNoise = seconds(recipe.onsetNoiseSeconds);
    tape.steadyFromSample = static_cast<int32_t>(std::max({attack, vibratoDelay, onsetNoise}));
    const int64_t fadeStart = tape.loop.loopEnd - tape.loop.crossfade;
    if (tape.steadyFromSample > fadeStart - loopSamples) {
        throw ToolError("model " + std::to_string(model) + " key " + std::to_string(key) +
                        ": the onset reaches into the loop");
    }

    // Vibrato in whole cycles per loop, so it repeats with the loop too.
    const int64_t vibratoCyclesPerLoop = cyclesNear(recipe.vibratoHz, loopSamples);
    const double vibratoRateHz = static_cast<double>(vibratoCyclesPerLoop) * kTapeRateHz / loopSamples;
    std::vector<EnsembleVoice> voices;
    for (double cents : recipe.detuneCents) {
        EnsembleVoice voice;
        voice.cycles = cyclesNear(tape.frequencyHz * std::exp2(cents / 1200.0), loopSamples);
        const double voiceHz = static_cast<double>(voice.cycles) * kTapeRateHz / loopSamples;
        const double swingHz = voiceHz * (std::exp2(recipe.vibratoCents / 1200.0) - 1.0);
        voice.vibratoCycles = swingHz / (kTwoPi * vibratoRateHz);
        const double offset = voices.empty() ? 0.0 : std::numbers::pi * random.draw();
        voice.phaseOffset = voices.empty() ? 0.0 : 0.5 * (1.0 + random.draw());
        voice.vibratoCos = std::cos(offset);
        voice.vibratoSin = std::sin(offset);
        voices.push_back(voice);
    }
    const WaveTable table = toneTable(recipe, tape.frequencyHz, random);
    const std::vector<float> noise = loopedNoise(loopSamples, recipe.noiseBands, random);

    std::vector<float> signal(static_cast<size_t>(kNoteTapeSamples), 0.0f);
    const double voiceScale = 1.0 / std::sqrt(static_cast<double>(voices.size()));
    for (int64_t i = 0; i < tape.loop.loopEnd; ++i) {
        const double lfoPhase = kTwoPi * loopPhase(i, vibratoCyclesPerLoop, loopSamples);
        const double lfoSin = std::sin(lfoPhase);
        const double lfoCos = std::cos(lfoPhase);
        const double vibratoAmount = smoothRise(i, vibratoDelay);
        double tone = 0.0;
        for (const EnsembleVoice& voice : voices) {
            const double swing =
                voice.vibratoCycles * vibratoAmount * (lfoSin * voice.vibratoCos + lfoCos * voice.vibratoSin);
            tone += table.at(loopPhase(i, voice.cycles, loopSamples) + voice.phaseOffset + swing);
        }
        tone *= voiceScale * (1.0 + recipe.tremoloDepth * vibratoAmount * lfoSin);
        // Breath pulses with the main voice's period, which itself repeats with the loop.
        const double pulse = 0.5 + 0.5 * std::cos(kTwoPi * loopPhase(i, voices.front().cycles, loopSamples));
        const double noiseShape = 1.0 - recipe.noiseFollowsTone + recipe.noiseFollowsTone * pulse;
        const double onset = 1.0 + recipe.onsetNoiseBoost * (1.0 - smoothRise(i, onsetNoise));
        const double breath = recipe.noiseLevel * noiseShape * onset * noise[static_cast<size_t>(i % loopSamples)];
        double level = smoothRise(i, attack);
        if (i >= fadeStart) {
            const double t = static_cast<double>(i - fadeStart) / tape.loop.crossfade * (std::numbers::pi / 2.0);
            level *= std::tan(std::numbers::pi / 4.0 - t / 2.0);
        }
        signal[static_cast<size_t>(i)] = static_cast<float>(level * (tone + breath));
    }

    float peak = 0.0f;
    for (float value : signal) peak = std::max(peak, std::fabs(value));
    const float scale = peak > 0.0f ? kNotePeak / peak * 32767.0f : 0.0f;
    tape.samples.resize(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        tape.samples[i] = static_cast<int16_t>(std::clamp(std::lround(signal[i] * scale), -32768L, 32767L));
    }
    return tape;
}

}  // namespace spoolcraft::tools
