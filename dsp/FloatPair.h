// Two floats as the lanes of one small vector, for stereo stages whose left and right
// channels run the same arithmetic side by side. The compiler maps it to one 64-bit SIMD
// register where the target has them (SSE2, NEON) and to two scalar operations where it
// has not (32-bit ARM without NEON). Each lane sees exactly the operations a scalar loop
// would, in the same order, so results match the scalar code bit for bit (the build never
// fuses multiply-adds).
#pragma once

namespace dsp {

using FloatPair = float __attribute__((vector_size(8)));
using IntPair = int __attribute__((vector_size(8)));

inline FloatPair makePair(float first, float second) { return FloatPair{first, second}; }
inline FloatPair splatPair(float value) { return FloatPair{value, value}; }

// std::fabs per lane: the sign bit cleared.
inline FloatPair absPair(FloatPair v) { return reinterpret_cast<FloatPair>(reinterpret_cast<IntPair>(v) & 0x7fffffff); }

// Lane by lane: mask ? ifTrue : ifFalse.
inline FloatPair selectPair(IntPair mask, FloatPair ifTrue, FloatPair ifFalse) { return mask ? ifTrue : ifFalse; }

}  // namespace dsp
