// The flavour stage's values of one block, shared by the stage and its kernels.
#pragma once

namespace spoolcraft {

// Values of one block, derived from the flavour parameters.
struct FlavourBlockValues {
    int mode = 0;
    float depth = 0.0f;
    float drive = 1.0f;            // G, 1..5
    float makeupDivisor = 1.0f;    // K = 0.5 G + 0.5
    float hiss = 0.0f;             // N
    float preGain = 1.0f;          // p
    float saturationScale = 1.0f;  // q
    float outputScale = 1.0f;      // o
    float noise = 0.0f;            // h
};

// Runs run.template operator()<kColour, kDrive, kHiss>() for the block's switches (they are
// fixed for a block, so each combination gets its own loop); nothing when all are off.
template <class Run>
void forFlavourVariant(bool colour, bool drive, bool hiss, Run&& run) {
    switch ((colour ? 4 : 0) | (drive ? 2 : 0) | (hiss ? 1 : 0)) {
        case 0: return;
        case 1: return run.template operator()<false, false, true>();
        case 2: return run.template operator()<false, true, false>();
        case 3: return run.template operator()<false, true, true>();
        case 4: return run.template operator()<true, false, false>();
        case 5: return run.template operator()<true, false, true>();
        case 6: return run.template operator()<true, true, false>();
        default: return run.template operator()<true, true, true>();
    }
}

}  // namespace spoolcraft
