// Every value the effects chain reads, in plain units. The instrument fills one at the start
// of each block from its parameters; the chain never reads the parameter model itself.
// Switches arrive as bools and the flavour choice as its index, already rounded. Defaults
// are those of a new instrument.
#pragma once

namespace spoolcraft {

struct ChainSettings {
    float levelDb = -3.0f;

    bool clean = false;
    float formantPercent = 0.0f;  // -100..100
    float cutoffHz = 16000.0f;

    bool compressorOn = false;
    float compressorThresholdDb = -18.0f;
    float compressorRatio = 3.0f;  // :1
    float compressorAttackMs = 10.0f;
    float compressorReleaseMs = 200.0f;
    float compressorMakeupDb = 3.0f;

    bool equaliserOn = false;
    float eqLowDb = 0.0f;
    float eqLowMidDb = 0.0f;
    float eqHighMidDb = 0.0f;
    float eqHighDb = 0.0f;

    bool delayOn = false;
    float delayTimeMs = 380.0f;
    float delayRatioPercent = 0.0f;  // -100..100
    float delayFeedbackPercent = 35.0f;
    float delayLowpassHz = 9000.0f;
    float delayBellHz = 1200.0f;
    float delayBellGainPercent = 0.0f;
    float delayMixPercent = 25.0f;

    bool reverbOn = false;
    float reverbPreDelayMs = 12.0f;
    float reverbTimeSeconds = 2.0f;
    float reverbLowCutHz = 120.0f;
    float reverbDiffusionPercent = 60.0f;
    float reverbWidthPercent = 80.0f;
    float reverbMixPercent = 25.0f;

    int flavourMode = 0;  // 0 Neutral, 1 Radio, 2 Phone, 3 Tape (see FlavourMode)
    float flavourDepthPercent = 50.0f;
    float flavourDrivePercent = 0.0f;
    float flavourNoisePercent = 0.0f;

    bool operator==(const ChainSettings&) const = default;
};

}  // namespace spoolcraft
