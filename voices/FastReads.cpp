#include "voices/FastReads.h"

namespace spoolcraft::fastreads {

ReadKernel readKernelFor(dsp::SimdPath path) {
    switch (path) {
        case dsp::SimdPath::Plain:
            return nullptr;
        case dsp::SimdPath::Sse2:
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

}  // namespace spoolcraft::fastreads
