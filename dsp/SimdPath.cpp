#include "dsp/SimdPath.h"

#include <cstdlib>
#include <cstring>

#if defined(__arm__) && !defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace dsp {

namespace {
#if defined(__arm__) && !defined(__aarch64__)
// Linux's AT_HWCAP bit for Advanced SIMD on 32-bit ARM (the kernel's published ABI).
constexpr unsigned long kHwcapNeon = 1ul << 12;
#endif
} // namespace

SimdPath detectSimdPath() noexcept
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return SimdPath::Avx2;
    }
    return __builtin_cpu_supports("avx") ? SimdPath::Avx : SimdPath::Sse2;
#elif defined(__SSE2__)
    return SimdPath::Sse2;
#elif defined(__aarch64__)
    return SimdPath::Neon;
#elif defined(__arm__)
    return (getauxval(AT_HWCAP) & kHwcapNeon) != 0 ? SimdPath::Neon : SimdPath::Plain;
#else
    return SimdPath::Plain;
#endif
}

SimdPath chooseSimdPath() noexcept
{
    const char* request = std::getenv("SPOOLCRAFT_SIMD");
    if (request != nullptr && std::strcmp(request, "plain") == 0) {
        return SimdPath::Plain;
    }
    return detectSimdPath();
}

const char* simdPathName(SimdPath path) noexcept
{
    switch (path) {
    case SimdPath::Plain: return "plain";
    case SimdPath::Sse2: return "sse2";
    case SimdPath::Neon: return "neon";
    case SimdPath::Avx: return "avx";
    case SimdPath::Avx2: return "avx2";
    }
    return "plain";
}

} // namespace dsp
