// Flush-to-zero for the length of one audio callback. Denormal numbers in decaying filter
// and reverb states cost hundreds of cycles each on the processors the instrument runs on;
// the guard switches them off and gives the caller its own mode back afterwards.
#pragma once

#include <cstdint>

namespace mpc {

#if defined(__x86_64__) || defined(__i386__)
using FloatControl = uint32_t;
// MXCSR: flush-to-zero (bit 15) for results, denormals-are-zero (bit 6) for inputs.
constexpr FloatControl kFlushToZeroBits = (1u << 15) | (1u << 6);
// Everything but the sticky exception flags (bits 0 to 5).
constexpr FloatControl kFloatModeBits = ~FloatControl{0x3F};
inline FloatControl readFloatControl() {
    FloatControl value;
    asm volatile("stmxcsr %0" : "=m"(value));
    return value;
}
inline void writeFloatControl(FloatControl value) { asm volatile("ldmxcsr %0" : : "m"(value)); }
#elif defined(__aarch64__)
using FloatControl = uint64_t;
constexpr FloatControl kFlushToZeroBits = 1ull << 24;      // FPCR.FZ
constexpr FloatControl kFloatModeBits = ~FloatControl{0};  // FPCR holds no status
inline FloatControl readFloatControl() {
    FloatControl value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
inline void writeFloatControl(FloatControl value) { asm volatile("msr fpcr, %0" : : "r"(value)); }
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
using FloatControl = uint32_t;
constexpr FloatControl kFlushToZeroBits = 1u << 24;  // FPSCR.FZ
// Rounding, flush, default NaN, half precision, vector length and trap enables; the
// comparison flags and the sticky exception flags are status, not mode.
constexpr FloatControl kFloatModeBits = 0x07F79F00u;
inline FloatControl readFloatControl() {
    FloatControl value;
    asm volatile("vmrs %0, fpscr" : "=r"(value));
    return value;
}
inline void writeFloatControl(FloatControl value) { asm volatile("vmsr fpscr, %0" : : "r"(value)); }
#else
// No known control register: denormals stay as the processor handles them.
using FloatControl = uint32_t;
constexpr FloatControl kFlushToZeroBits = 0;
constexpr FloatControl kFloatModeBits = 0;
inline FloatControl readFloatControl() { return 0; }
inline void writeFloatControl(FloatControl) {}
#endif

// Sets flush-to-zero for its lifetime and then writes the caller's whole register back.
class DenormalGuard {
public:
    DenormalGuard() : saved_(readFloatControl()) { writeFloatControl(saved_ | kFlushToZeroBits); }
    ~DenormalGuard() { writeFloatControl(saved_); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    FloatControl saved_;
};

}  // namespace mpc
