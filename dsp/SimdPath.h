#pragma once

namespace dsp {

// Which instruction set the audio loops run on. It is chosen once, when an instance is
// constructed (on the control thread), and handed to the stages in prepare: never per sample.
enum class SimdPath : int {
    Plain = 0, // scalar code: the reference every fast path is tested against
    Sse2 = 1,  // x86-64 baseline
    Neon = 2,  // always on aarch64; on 32-bit ARM only where the processor reports it
};

// The fastest path this processor runs.
SimdPath detectSimdPath() noexcept;

// detectSimdPath(), unless the environment variable SPOOLCRAFT_SIMD is "plain": the tests use
// that to run the reference path of the shipped module on any processor.
SimdPath chooseSimdPath() noexcept;

const char* simdPathName(SimdPath path) noexcept;

} // namespace dsp
