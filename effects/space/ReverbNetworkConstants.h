// The feedback network's fixed mixing constants, shared by its plain and SIMD loops.
#pragma once

namespace spoolcraft {

constexpr float kReverbMixScale = 0.35355338f;  // 1/sqrt(8) makes the Hadamard mix lossless
// Input signs per line, so the lines do not all start in phase.
constexpr float kReverbInputSign[8] = {1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
// rationalTanh's limits and coefficients, for the loops that evaluate it four lanes wide.
constexpr float kSaturationLimit = 4.97f;

}  // namespace spoolcraft
