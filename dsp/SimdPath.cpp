/*
 * Picks the instruction set the audio loops run on and turns a pick into a printable name. The
 * compile target selects one branch of detectSimdPath, and only x86-64 and 32-bit ARM then ask the
 * running processor. chooseSimdPath looks at the environment first.
 */
#include "dsp/SimdPath.h"
#include "dsp/Target.h"

#include <cstdlib>
#include <cstring>

#if SPOOLCRAFT_TARGET_ARM32
#include <sys/auxv.h>
#endif

namespace dsp {

namespace {
#if SPOOLCRAFT_TARGET_ARM32
// Linux's AT_HWCAP bit for Advanced SIMD on 32-bit ARM (the kernel's published ABI).
constexpr unsigned long kHwcapNeon = 1ul << 12;
#endif
}  // namespace

SimdPath detectSimdPath() noexcept {
#if SPOOLCRAFT_TARGET_X86_64
    // Both features are required: a processor with AVX2 but without FMA gets Avx.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return SimdPath::Avx2;
    }
    return __builtin_cpu_supports("avx") ? SimdPath::Avx : SimdPath::Sse2;
#elif SPOOLCRAFT_SSE2_HERE
    return SimdPath::Sse2;
#elif SPOOLCRAFT_TARGET_AARCH64
    return SimdPath::Neon;
#elif SPOOLCRAFT_TARGET_ARM32
    return (getauxval(AT_HWCAP) & kHwcapNeon) != 0 ? SimdPath::Neon : SimdPath::Plain;
#else
    return SimdPath::Plain;
#endif
}

SimdPath chooseSimdPath() noexcept {
    const char* request = std::getenv("SPOOLCRAFT_SIMD");
    // Only this exact lower-case word counts; any other value, even "sse2", leaves the choice to
    // detection.
    if (request != nullptr && std::strcmp(request, "plain") == 0) {
        return SimdPath::Plain;
    }
    return detectSimdPath();
}

const char* simdPathName(SimdPath path) noexcept {
    switch (path) {
        case SimdPath::Plain: return "plain";
        case SimdPath::Sse2: return "sse2";
        case SimdPath::Neon: return "neon";
        case SimdPath::Avx: return "avx";
        case SimdPath::Avx2: return "avx2";
    }
    // Reached only by a value outside the enumerators.
    return "plain";
}

}  // namespace dsp
