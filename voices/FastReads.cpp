/*
 * Picks vector kernels by instruction set: the read kernel comes first, from the path, and its
 * address is then the key to the matching fade, pan and line kernels. Null means there is none.
 */
#include "voices/FastReads.h"

namespace spoolcraft::fastreads {

ReadKernel readKernelFor(dsp::SimdPath path, [[maybe_unused]] bool wider) {
    switch (path) {
        case dsp::SimdPath::Plain: return nullptr;
        case dsp::SimdPath::Sse2:
        case dsp::SimdPath::Avx:
        case dsp::SimdPath::Avx2:
#if defined(__x86_64__)
            // When either test fails, even Avx2 goes on to the SSE2 kernel below.
            if (wider && dsp::runsAvx2(path)) return &readsAvx2;
#endif
#if defined(__SSE2__)
            return &readsSse2;
#else
            return nullptr;
#endif
        case dsp::SimdPath::Neon:
#if defined(__aarch64__) || defined(__arm__)
            return &readsNeon;
#else
            return nullptr;
#endif
    }
    return nullptr;
}

FadeKernel fadeKernelOf([[maybe_unused]] ReadKernel kernel) {
#if defined(__aarch64__) || defined(__arm__)
    // Naming readsNeon only in ARM builds lets others link without it.
    if (kernel == &readsNeon) return &fadeNeon;
#endif
    return nullptr;
}

PanKernel panKernelOf([[maybe_unused]] ReadKernel kernel) {
#if defined(__arm__) && !defined(__aarch64__)
    // 32-bit ARM's plain build has no vectors of its own; 64-bit ARM vectorises the loop.
    if (kernel == &readsNeon) return &panNeon;
#endif
    return nullptr;
}

LineKernel lineKernelOf([[maybe_unused]] ReadKernel kernel) {
#if defined(__arm__) && !defined(__aarch64__)
    // On 64-bit ARM this test is compiled out, so readsNeon gets null here though it has a fade
    // kernel.
    if (kernel == &readsNeon) return &lineNeon;
#endif
    return nullptr;
}

}  // namespace spoolcraft::fastreads
