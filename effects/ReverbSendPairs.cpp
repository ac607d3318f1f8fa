// The reverb send's two low-cuts as the lanes of one pair. A SIMD file
// (spoolcraft_simd_sources): compiled for NEON on 32-bit ARM, so it uses only ISA-tagged or
// inlined helpers (dsp/IsaNamespace.h).
#include "dsp/FloatPair.h"
#include "effects/Biquad.h"
#include "effects/ReverbSend.h"

namespace spoolcraft {

void ReverbSend::lowCutPairs(const float* left, const float* right, int numFrames) {
    BiquadPair lowCut(lowCut_[0], lowCut_[1]);
    for (int i = 0; i < numFrames; ++i) {
        const dsp::FloatPair y = lowCut.process(dsp::FloatPair{left[i], right[i]});
        scratchLeft_[i] = y[0];
        scratchRight_[i] = y[1];
    }
    lowCut.storeTo(lowCut_[0], lowCut_[1]);
}

}  // namespace spoolcraft
