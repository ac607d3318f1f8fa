// The state chunk from the host through effSetChunk. A refused chunk must leave the state
// exactly as it was (effGetChunk byte for byte); an accepted one must round-trip: the chunk
// saved after it loads again and saves the same bytes. Parameters stay finite and in 0..1.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/FuzzHost.h"

using spoolcraft::test::fuzz::fail;
using spoolcraft::test::fuzz::FuzzHost;
using spoolcraft::test::fuzz::ReusedHost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the preset flag (index) the host passes and whether the state
    // differs from the defaults before the chunk arrives; the rest is the chunk.
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    // One instance for every input, back in a new instance's state before each (ReusedHost).
    static ReusedHost reused;
    FuzzHost& host = reused.fresh();
    if (mode & 2) host.dispatch(vst::effSetProgram, 0, (mode >> 2) % 36);
    const std::vector<uint8_t> before = host.chunk();

    // The host's bytes in a buffer of exactly their size, so reading past them shows.
    std::vector<uint8_t> chunk(data, data + size);
    const intptr_t accepted = host.dispatch(vst::effSetChunk, mode & 1, static_cast<intptr_t>(chunk.size()),
                                            chunk.empty() ? nullptr : chunk.data());
    host.checkParameters();
    const std::vector<uint8_t> after = host.chunk();
    if (accepted == 0) {
        if (after != before) fail("a refused chunk of %zu bytes changed the state", size);
        return 0;
    }
    if (accepted != 1) fail("effSetChunk answered %ld", static_cast<long>(accepted));

    std::vector<uint8_t> again = after;
    if (host.dispatch(vst::effSetChunk, mode & 1, static_cast<intptr_t>(again.size()), again.data()) != 1)
        fail("the plug-in refused its own chunk");
    if (host.chunk() != after) fail("the plug-in's own chunk did not round-trip");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spoolcraft::test::fuzz::useTemporaryPluginFolder();
    return 0;
}
