// The settings record handed to SpaceEngine with every call. The chain builds one for each
// of its two engine instances: the delay instance only ever switches its delay section on,
// the reverb instance only its reverb section.
#pragma once

namespace spoolcraft {

struct SpaceSettings {
    bool delayOn = false;
    float delayTimeMs = 380.0f;
    float delayRatio = 0.0f;  // -0.5..0.5: positive shortens the right tap, negative the left
    float feedbackHighpassHz = 100.0f;
    float crossfeed = 0.5f;
    float feedback = 0.35f;  // 0..0.92 after limiting
    float feedbackLowpassHz = 9000.0f;
    float bellGain = 0.0f;  // 0..1
    float bellFrequencyHz = 1200.0f;
    float delayMix = 0.25f;  // 0..1

    bool reverbOn = false;
    float reverbSize = 0.55f;  // 0..1
    float reverbDecaySeconds = 2.0f;
    float reverbPreDelayMs = 12.0f;
    float reverbDampingHz = 4500.0f;
    float reverbWet = 1.0f;
};

}  // namespace spoolcraft
