// The 8-point Hadamard transform in natural (Sylvester) order: out[j] is the sum over i of
// H(j, i)·in[i], with H(j, i) = -1 when i AND j has an odd number of set bits, else +1.
// Done as three butterfly stages (24 additions instead of 56). Unscaled: the caller applies
// 1/sqrt(8) to keep the mix energy-preserving.
#pragma once

namespace spoolcraft {

inline void hadamard8(float (&values)[8]) {
    for (int span = 1; span < 8; span *= 2) {
        for (int start = 0; start < 8; start += 2 * span) {
            for (int i = start; i < start + span; ++i) {
                const float a = values[i];
                const float b = values[i + span];
                values[i] = a + b;
                values[i + span] = a - b;
            }
        }
    }
}

}  // namespace spoolcraft
