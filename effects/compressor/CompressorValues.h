// The compressor's values of one block, shared by the stage and its kernels.
#pragma once

namespace spoolcraft {

struct CompressorBlockValues {
    float thresholdDb = -18.0f;
    float ratio = 3.0f;
    float makeupGain = 1.0f;  // linear
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float kneeFactor = 0.0f;  // -(1 - 1/ratio)
};

}  // namespace spoolcraft
