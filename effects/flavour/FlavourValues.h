// The flavour stage's values of one block, shared by the stage and its kernels.
#pragma once

namespace spoolcraft {

// Values of one block, derived from the flavour parameters.
struct FlavourBlockValues {
    int mode = 0;
    float depth = 0.0f;
    float drive = 1.0f;          // G, 1..5
    float makeupDivisor = 1.0f;  // K = 0.5 G + 0.5
    float hiss = 0.0f;           // N
    float preGain = 1.0f;        // p
    float saturationScale = 1.0f;  // q
    float outputScale = 1.0f;      // o
    float noise = 0.0f;            // h
};

}  // namespace spoolcraft
