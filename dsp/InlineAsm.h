// The one switch for the few hand-written instruction sequences (the NEON read loop's tap
// loaders and 32-bit ARM's four-lane divide): 1 takes the inline assembly, 0 its intrinsics
// twin, which computes the same values (tests compare the two bit for bit). The assembly only
// fixes registers and addressing that GCC 12 chose badly; CMake sets the switch from its
// option SPOOLCRAFT_INLINE_ASM and warns when another compiler builds it.
#pragma once

#if !defined(SPOOLCRAFT_INLINE_ASM)
#define SPOOLCRAFT_INLINE_ASM 1
#endif
