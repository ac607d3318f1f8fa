// Note handling and rendering never allocate: every global allocation made while the
// engine plays is counted.
#include <gtest/gtest.h>

#include <vector>

#include "VoiceTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace spoolcraft::test {
namespace {

TEST(VoiceEngineAllocation, PlayingAllocatesNothing) {
    TestLibrary tapes;
    for (int model : {0, 3}) {
        tapes.fillNotes(model, sineTape(6000, 100, 10000.0, 5000, 3000, 1000));
        tapes.fillClicks(model, constantTape(300, 2000));
        tapes.setReady(model);
    }
    VoiceEngine engine;
    engine.prepare(48000.0f);
    engine.reset();
    dsp::RandomGenerator random;
    NoteSettings notes;
    notes.polyphony = 40;
    notes.blendPercent = 50.0f;
    VoiceRenderSettings render;
    render.blendPercent = 50.0f;
    std::vector<float> left(512), right(512);

    // Tapes, engine and buffers are built before counting starts, so only the work of playing is
    // measured.
    startCounting();
    for (int block = 0; block < 50; ++block) {
        engine.render(left.data(), right.data(), 0, 100, render, random);
        // Ten keys from 30 to 93, shifted by block % 5. On and off alternate while the shift runs
        // in fives, so a key pressed in block 0 is lifted in block 5 and other notes start
        // meanwhile.
        for (int key = 30; key < 100; key += 7)
            engine.handleEvent(block % 2 == 0 ? kNoteOn : kNoteOff, static_cast<uint8_t>(key + block % 5), 100, notes,
                               tapes.library, random);
        engine.handleEvent(kControl, 64, block % 3 == 0 ? 127 : 0, notes, tapes.library, random);
        engine.handleEvent(0xE0, 0, static_cast<uint8_t>(block), notes, tapes.library, random);
        engine.render(left.data(), right.data(), 100, 512, render, random);
    }
    EXPECT_EQ(stopCounting(), 0u);
    // An engine that played nothing would also allocate nothing.
    EXPECT_GT(engine.activeVoiceCount(), 0);

    // The counter itself sees allocations.
    startCounting();
    // Two allocations: the vector object itself and its storage for 16 floats. Counting stops
    // before the delete.
    auto* probe = new std::vector<float>(16);
    const size_t probeCount = stopCounting();
    delete probe;
    EXPECT_EQ(probeCount, 2u);
}

}  // namespace
}  // namespace spoolcraft::test
