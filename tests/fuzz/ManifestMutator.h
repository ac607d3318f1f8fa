// The content target's structural mutations of the manifest's numbers: the byte mutations
// rarely turn a loop field into the 32-bit minimum or put a loop exactly on the edge of the
// loop rule, where the loader's and the voices' arithmetic is most at risk. These take a
// note line of the input apart and set its fields to extremes and to the rule's edges, add
// lines with such fields for the keys whose tapes the input writes, and repeat lines (a key
// named many times).
#pragma once

#include <cstddef>
#include <cstdint>

namespace spoolcraft::test::fuzz {

// One mutation of a content input (ContentFuzz.cpp's layout) in place; the new size, at
// most maxSize.
size_t mutateManifestNumbers(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

// The content and manifest targets' custom mutation: half libFuzzer's own on the bytes,
// half mutateManifestNumbers.
size_t mutateContentInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

}  // namespace spoolcraft::test::fuzz
