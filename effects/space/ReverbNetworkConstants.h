// The feedback network's fixed mixing constants, shared by its plain and SIMD loops.
#pragma once

#include "dsp/RationalTanh.h"

namespace spoolcraft {

constexpr float kReverbMixScale = 0.35355338f;  // 1/sqrt(8) makes the Hadamard mix lossless
// Input signs per line, so the lines do not all start in phase.
constexpr float kReverbInputSign[8] = {1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
// Where rationalTanh reaches +-1, for the NEON loop that evaluates it with its own constants.
constexpr float kSaturationLimit = kRationalTanhLimit;

}  // namespace spoolcraft
