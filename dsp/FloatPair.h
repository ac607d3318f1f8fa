// Two floats as the lanes of one small vector, for stereo stages whose left and right
// channels run the same arithmetic side by side. The compiler maps it to one 64-bit SIMD
// register where the target has them (SSE2, NEON) and to two scalar operations where it
// has not (32-bit ARM without NEON). Each lane sees exactly the operations a scalar loop
// would, in the same order, so results match the scalar code bit for bit (the build never
// fuses multiply-adds).
#pragma once

#include "dsp/IsaNamespace.h"
#include "dsp/SimdPath.h"

namespace dsp {

using FloatPair = float __attribute__((vector_size(8)));
using IntPair = int __attribute__((vector_size(8)));

SPOOLCRAFT_ISA_BEGIN

inline FloatPair makePair(float first, float second) { return FloatPair{first, second}; }
inline FloatPair splatPair(float value) { return FloatPair{value, value}; }

// std::fabs per lane: the sign bit cleared.
inline FloatPair absPair(FloatPair v) { return reinterpret_cast<FloatPair>(reinterpret_cast<IntPair>(v) & 0x7fffffff); }

// Whether a stage should run its channels as pairs on this path: only where the file is
// compiled with vector registers for them. 32-bit ARM files without NEON would split every
// pair into two scalars and lose by it, so there the scalar loops run whatever the path. A
// pair loop in a file of spoolcraft_simd_sources is compiled for NEON on 32-bit ARM: such a
// file's loops pay on every path but the plain one (pairsCompiledForSimd), and the scalar
// file that dispatches to them asks that instead.
inline bool pairsPay(SimdPath path) {
#if defined(__SSE2__) || defined(__ARM_NEON)
    return path != SimdPath::Plain;
#else
    (void)path;
    return false;
#endif
}

// Lane by lane: mask ? ifTrue : ifFalse.
inline FloatPair selectPair(IntPair mask, FloatPair ifTrue, FloatPair ifFalse) { return mask ? ifTrue : ifFalse; }

SPOOLCRAFT_ISA_END

// Whether the pair loops of the files in spoolcraft_simd_sources run on this path: those
// files have vector registers on every target (SSE2, NEON on aarch64, NEON by their own
// compile options on 32-bit ARM, where the path is Neon only if the processor has it).
constexpr bool pairsCompiledForSimd(SimdPath path) { return path != SimdPath::Plain; }

}  // namespace dsp
