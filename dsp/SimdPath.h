#pragma once

namespace dsp {

// Which instruction set the audio loops run on. It is chosen once, when an instance is
// constructed (on the control thread), and handed to the stages in prepare: never per sample.
// Each x86-64 path runs the loops of the ones below it as well.
enum class SimdPath : int {
    Plain = 0,  // scalar code: the reference every fast path is tested against
    Sse2 = 1,   // x86-64 baseline
    Neon = 2,   // always on aarch64; on 32-bit ARM only where the processor reports it
    Avx = 3,    // x86-64 with AVX: the reverb network's eight lines in one vector
    Avx2 = 4,   // x86-64 with AVX2 and FMA: the voices' wider reads too
};

// Whether the path runs the SSE2 loops (every x86-64 path), the AVX ones, the AVX2 ones.
constexpr bool runsSse2(SimdPath path) noexcept {
    return path == SimdPath::Sse2 || path == SimdPath::Avx || path == SimdPath::Avx2;
}
constexpr bool runsAvx(SimdPath path) noexcept { return path == SimdPath::Avx || path == SimdPath::Avx2; }
constexpr bool runsAvx2(SimdPath path) noexcept { return path == SimdPath::Avx2; }

// The fastest path this processor runs (on x86-64 as libgcc found the processor at start-up).
SimdPath detectSimdPath() noexcept;

// detectSimdPath(), unless the environment variable SPOOLCRAFT_SIMD is "plain": the tests use
// that to run the reference path of the shipped module on any processor.
SimdPath chooseSimdPath() noexcept;

const char* simdPathName(SimdPath path) noexcept;

}  // namespace dsp
