// What the file being compiled targets, named once: every choice of code by processor reads
// these (with #if, never #ifdef) instead of spelling the compiler's own macros again.
//
//   SPOOLCRAFT_TARGET_X86_64   x86-64, where SSE2 is the baseline
//   SPOOLCRAFT_TARGET_AARCH64  64-bit ARM, where NEON is the baseline
//   SPOOLCRAFT_TARGET_ARM32    32-bit ARM (VFPv3-D16; NEON only in the files of
//                              spoolcraft_simd_sources, for processors that report it)
//   SPOOLCRAFT_TARGET_ARM      either ARM
//   SPOOLCRAFT_NEON_HERE       NEON intrinsics compile in this file: aarch64, or a 32-bit
//                              file built with -mfpu=neon
//   SPOOLCRAFT_ARM32_NEON_HERE a 32-bit file built with -mfpu=neon
//   SPOOLCRAFT_SSE2_HERE       SSE2 intrinsics compile in this file
//   SPOOLCRAFT_VECTOR_PAIRS    two-float vectors map to vector registers in this file
//                              (SSE2 or NEON; 32-bit ARM without NEON splits them)
#pragma once

#if defined(__x86_64__)
#define SPOOLCRAFT_TARGET_X86_64 1
#else
#define SPOOLCRAFT_TARGET_X86_64 0
#endif

#if defined(__aarch64__)
#define SPOOLCRAFT_TARGET_AARCH64 1
#else
#define SPOOLCRAFT_TARGET_AARCH64 0
#endif

#if defined(__arm__) && !defined(__aarch64__)
#define SPOOLCRAFT_TARGET_ARM32 1
#else
#define SPOOLCRAFT_TARGET_ARM32 0
#endif

#define SPOOLCRAFT_TARGET_ARM (SPOOLCRAFT_TARGET_AARCH64 || SPOOLCRAFT_TARGET_ARM32)

#if defined(__ARM_NEON) && (defined(__aarch64__) || defined(__arm__))
#define SPOOLCRAFT_NEON_HERE 1
#else
#define SPOOLCRAFT_NEON_HERE 0
#endif

#define SPOOLCRAFT_ARM32_NEON_HERE (SPOOLCRAFT_TARGET_ARM32 && SPOOLCRAFT_NEON_HERE)

#if defined(__SSE2__)
#define SPOOLCRAFT_SSE2_HERE 1
#else
#define SPOOLCRAFT_SSE2_HERE 0
#endif

#define SPOOLCRAFT_VECTOR_PAIRS (SPOOLCRAFT_SSE2_HERE || SPOOLCRAFT_NEON_HERE)
