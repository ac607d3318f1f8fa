/*
 * Gives the NEON frame loop to non-plain ARM paths and a null entry otherwise.
 */
#include "effects/space/DelayKernels.h"

namespace spoolcraft {

DelayKernels delayKernelsFor(dsp::SimdPath path) {
#if SPOOLCRAFT_TARGET_ARM
    if (path != dsp::SimdPath::Plain) {
        return {delaykernels::runFramesNeon};
    }
#endif
    (void)path;
    return {nullptr};
}

}  // namespace spoolcraft
