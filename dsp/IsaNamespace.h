// Inline functions and small types that a file compiled for another instruction set also
// includes. On 32-bit ARM the build is VFPv3-D16, and a few files are compiled with
// -mfpu=neon for processors that report NEON (see spoolcraft_simd_sources in the top
// CMakeLists). An inline function with external linkage that such a file does not inline is
// emitted there as a weak copy built with NEON instructions, and the linker keeps one copy of
// each name for the whole module: the VFP code could end up calling the NEON one and die with
// SIGILL on a processor without NEON.
//
// Wrapping a header's inline code in SPOOLCRAFT_ISA_BEGIN / SPOOLCRAFT_ISA_END puts it in an
// inline namespace named after the instruction set the file is compiled for, so each set has
// its own names and no copy can stand in for another. Callers see no difference. Only inline
// functions and types that never cross between files belong inside: a function declared
// there and defined in an ordinary file, or a type that appears in another file's interface,
// would get a different name in the NEON files and fail to link (a loud failure, never a
// silent one).
//
// What the macros cannot tag (the standard library's templates, member functions of shared
// classes) a NEON file must inline or avoid: the test neon-confined (scripts/check-module.sh)
// fails when a NEON object defines any weak function, or when a function of the module
// outside the NEON objects holds a NEON instruction.
#pragma once

#include "dsp/Target.h"

#if SPOOLCRAFT_ARM32_NEON_HERE
#define SPOOLCRAFT_ISA_BEGIN inline namespace isa_neon {
#define SPOOLCRAFT_ISA_END }
#elif defined(__AVX2__)
// The same hazard on x86-64, for files compiled with -mavx or -mavx2 next to the SSE2
// baseline.
#define SPOOLCRAFT_ISA_BEGIN inline namespace isa_avx2 {
#define SPOOLCRAFT_ISA_END }
#elif defined(__AVX__)
#define SPOOLCRAFT_ISA_BEGIN inline namespace isa_avx {
#define SPOOLCRAFT_ISA_END }
#else
// Every other file of a build shares one instruction set: the names stay untagged.
#define SPOOLCRAFT_ISA_BEGIN
#define SPOOLCRAFT_ISA_END
#endif
