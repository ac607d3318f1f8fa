// Note handling and rendering never allocate: every global allocation made while the
// engine plays is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "VoiceTestSupport.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
}  // namespace

// The replacements pair malloc with free on purpose; the compiler cannot see that pairing
// across the replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

    gCounting.store(true);
    for (int block = 0; block < 50; ++block) {
        engine.render(left.data(), right.data(), 0, 100, render, random);
        for (int key = 30; key < 100; key += 7)
            engine.handleEvent(block % 2 == 0 ? kNoteOn : kNoteOff, static_cast<uint8_t>(key + block % 5), 100, notes,
                               tapes.library, random);
        engine.handleEvent(kControl, 64, block % 3 == 0 ? 127 : 0, notes, tapes.library, random);
        engine.handleEvent(0xE0, 0, static_cast<uint8_t>(block), notes, tapes.library, random);
        engine.render(left.data(), right.data(), 100, 512, render, random);
    }
    gCounting.store(false);
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(engine.activeVoiceCount(), 0);

    // The counter itself sees allocations.
    gCounting.store(true);
    auto* probe = new std::vector<float>(16);
    gCounting.store(false);
    delete probe;
    EXPECT_EQ(gAllocations.load(), 2);
}

}  // namespace
}  // namespace spoolcraft::test
