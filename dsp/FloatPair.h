// Two floats as the lanes of one small vector, for stereo stages whose left and right
// channels run the same arithmetic side by side. The compiler maps it to one 64-bit SIMD
// register where the target has them (SSE2, NEON) and to two scalar operations where it
// has not (32-bit ARM without NEON). Each lane sees exactly the operations a scalar loop
// would, in the same order, so results match the scalar code bit for bit (the effects build
// with -ffp-contract=off, so nothing fuses a multiply and an add there).
#pragma once

#include "dsp/IsaNamespace.h"
#include "dsp/SimdPath.h"
#include "dsp/Target.h"

namespace dsp {

using FloatPair = float __attribute__((vector_size(8)));
using IntPair = int __attribute__((vector_size(8)));

SPOOLCRAFT_ISA_BEGIN

inline FloatPair splatPair(float value) { return FloatPair{value, value}; }

// std::fabs per lane: the sign bit cleared.
inline FloatPair absPair(FloatPair v) { return reinterpret_cast<FloatPair>(reinterpret_cast<IntPair>(v) & 0x7fffffff); }

// Whether a stage should run its channels as pairs on this path: only where the build has
// vector registers for them. 32-bit ARM builds without NEON would split every pair into
// two scalars and lose by it, so there the scalar loops run whatever the path. Compiling a
// pair loop with -mfpu=neon does not change that: GCC keeps float vector arithmetic of
// this kind on the scalar VFP unit for 32-bit ARM (NEON flushes denormals, so it is used for
// floats only under -funsafe-math-optimizations), and such a loop measured slower than the
// scalar one. On 32-bit ARM only NEON intrinsics in a file of spoolcraft_simd_sources run
// on NEON.
inline bool pairsPay(SimdPath path) {
#if SPOOLCRAFT_VECTOR_PAIRS
    return path != SimdPath::Plain;
#else
    (void)path;
    return false;
#endif
}

SPOOLCRAFT_ISA_END

}  // namespace dsp
