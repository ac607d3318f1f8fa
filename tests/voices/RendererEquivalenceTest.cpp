// The engine's chunked renderer against the frame-by-frame one, over seeded random
// sessions: notes, pedal, controllers, bend, changing blend, loop mode and envelope times,
// tapes that loop, end, start near their edges or have odd loop fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "ReferenceRenderer.h"
#include "VoiceTestSupport.h"
#include "tests/support/TestSeed.h"
#include "voices/FastReads.h"

namespace spoolcraft::test {
namespace {

// Without fused multiply-adds both renderers agree bit for bit; where the compiler fuses
// them the two may round differently in the last place.
#if defined(__x86_64__) || defined(__i386__)
constexpr float kTolerance = 0.0f;
#else
constexpr float kTolerance = 2e-6f;
#endif

struct SessionRandom {
    uint32_t state;
    uint32_t next() {
        state = state * 747796405u + 2891336453u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65535.0f; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

void fillLibrary(TestLibrary& tapes) {
    // Model 0: looping sines; 1: ramps with a crossfade that reaches before the tape's
    // start; 2: short one-shots with a rejected loop that kept its crossfade; 3: mixed.
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
        const int k = key - kFirstTapeKey;
        tapes.set(0).noteSlot(key) = sineTape(6000 + 37 * k, 50 + k, 14000.0, 5000 + 37 * k, 3000, 1500);
        tapes.set(1).noteSlot(key) = rampTape(4000, 3000, 2900, 1200);
        tapes.set(2).noteSlot(key) =
            constantTape(300 + 5 * k, static_cast<int16_t>(1000 * (k - 17)), 296 + 5 * k, 0, 4000);
        tapes.set(3).noteSlot(key) = (k % 3 == 0)   ? constantTape(40, 5000)  // too short to play
                                     : (k % 3 == 1) ? sineTape(3000, 64, 9000.0, 2500, 1280, 0)
                                                    : rampTape(2500, 2400, 1200, 100);
    }
    for (int model = 0; model < 4; ++model) {
        for (int c = 1; c <= kClickCount; ++c)
            tapes.set(model).clickSlot(c) = constantTape(20 + 13 * c + model, static_cast<int16_t>(3000 * c - 12000));
        tapes.setReady(model);
    }
}

void expectSameState(const VoiceEngine& a, const VoiceEngine& b, int block, float tolerance) {
    for (int i = 0; i < VoiceEngine::kVoiceCount; ++i) {
        const Voice& x = a.voices[static_cast<size_t>(i)];
        const Voice& y = b.voices[static_cast<size_t>(i)];
        ASSERT_EQ(x.envelope.stage, y.envelope.stage) << "block " << block << " voice " << i;
        ASSERT_NEAR(x.envelope.level, y.envelope.level, tolerance) << "block " << block << " voice " << i;
        ASSERT_EQ(x.tapeA, y.tapeA) << "block " << block << " voice " << i;
        ASSERT_EQ(x.tapeB, y.tapeB) << "block " << block << " voice " << i;
        if (x.tapeA != nullptr) {
            ASSERT_NEAR(x.positionA, y.positionA, tolerance * (1.0 + std::fabs(y.positionA)));
        }
        if (x.tapeB != nullptr) {
            ASSERT_NEAR(x.positionB, y.positionB, tolerance * (1.0 + std::fabs(y.positionB)));
        }
    }
    for (int i = 0; i < VoiceEngine::kClickPlayerCount; ++i) {
        ASSERT_EQ(a.clickPlayers[static_cast<size_t>(i)].tape, b.clickPlayers[static_cast<size_t>(i)].tape);
        ASSERT_EQ(a.clickPlayers[static_cast<size_t>(i)].index, b.clickPlayers[static_cast<size_t>(i)].index);
    }
    ASSERT_EQ(a.vibratoPhase, b.vibratoPhase);
}

// A seeded random session played on two engines side by side: `renderFirst` and
// `renderSecond` render a span on the first and second engine; every block's output must
// agree within `tolerance` and, with `stateTolerance`, so must the engines' state.
template <class RenderFirst, class RenderSecond>
void playSession(uint32_t seed, dsp::SimdPath firstPath, RenderFirst renderFirst, RenderSecond renderSecond,
                 float tolerance, float stateTolerance, bool widerReads = true) {
    TestLibrary tapes;
    fillLibrary(tapes);
    SCOPED_TRACE(seedNote(seed));
    SessionRandom session{seed};
    const float rates[] = {44100.0f, 48000.0f, 22050.0f, 96000.0f};
    VoiceEngine engine;
    engine.prepare(rates[session.below(4)], firstPath);
    engine.widerReads = widerReads;
    engine.reset();
    VoiceEngine reference = engine;
    reference.simdPath = dsp::SimdPath::Plain;
    dsp::RandomGenerator random;
    dsp::RandomGenerator referenceRandom;

    NoteSettings notes;
    VoiceRenderSettings render;
    std::vector<float> left(256), right(256), refLeft(256), refRight(256);
    int soundingFrames = 0;
    for (int block = 0; block < 120; ++block) {
        // Settings move between blocks as a player would move them.
        notes.model = session.below(4);
        notes.modelB = session.below(4);
        notes.polyphony = 1 + session.below(40);
        notes.startPercent = session.below(3) == 0 ? session.unit() * 100.0f : 0.0f;
        notes.attackMs = 1.0f + session.unit() * 30.0f;
        notes.releaseMs = 5.0f + session.unit() * 60.0f;
        notes.transposeSemitonesA = (session.below(3) - 1) * 12;
        notes.transposeSemitonesB = (session.below(3) - 1) * 12;
        notes.blendPercent = static_cast<float>(session.below(5) * 25);
        notes.velocityAmountPercent = session.unit() * 100.0f;
        render.looping = session.below(4) != 0;
        render.agePercent = session.unit() * 100.0f;
        render.flutterPercent = session.unit() * 100.0f;
        render.tuneCents = session.unit() * 200.0f - 100.0f;
        render.tapeSpeedPercent = session.below(3) == 0 ? session.unit() * 200.0f - 100.0f : 0.0f;
        render.blendPercent = notes.blendPercent;
        render.attackMs = notes.attackMs;
        render.releaseMs = notes.releaseMs;
        render.vibratoSpeedHz = 0.5f + session.unit() * 9.5f;
        render.modWheelVibratoPercent = session.unit() * 100.0f;
        render.pressureVibratoPercent = session.unit() * 100.0f;

        const int frames = 1 + session.below(256);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::fill(refLeft.begin(), refLeft.end(), 0.0f);
        std::fill(refRight.begin(), refRight.end(), 0.0f);
        int position = 0;
        const int events = session.below(5);
        for (int e = 0; e <= events; ++e) {
            const int next = e == events ? frames : std::min(frames, position + session.below(frames));
            renderFirst(engine, left.data(), right.data(), position, next, render, random);
            renderSecond(reference, refLeft.data(), refRight.data(), position, next, render, referenceRandom);
            position = next;
            if (e == events) break;
            uint8_t status = kNoteOn, d1 = static_cast<uint8_t>(20 + session.below(90)),
                    d2 = static_cast<uint8_t>(session.below(128));
            switch (session.below(10)) {
                case 0: status = kNoteOff; break;
                case 1:
                    status = kControl;
                    d1 = 64;
                    break;
                case 2:
                    status = kControl;
                    d1 = 1;
                    break;
                case 3:
                    status = 0xD0;
                    d1 = static_cast<uint8_t>(session.below(128));
                    break;
                case 4:
                    status = 0xE0;
                    d1 = static_cast<uint8_t>(session.below(128));
                    break;
                case 5:
                    status = kControl;
                    d1 = session.below(2) ? 123 : 121;
                    break;
                default: break;
            }
            engine.handleEvent(status, d1, d2, notes, tapes.library, random);
            reference.handleEvent(status, d1, d2, notes, tapes.library, referenceRandom);
        }
        for (int f = 0; f < frames; ++f) {
            ASSERT_NEAR(left[static_cast<size_t>(f)], refLeft[static_cast<size_t>(f)], tolerance)
                << "block " << block << " frame " << f;
            ASSERT_NEAR(right[static_cast<size_t>(f)], refRight[static_cast<size_t>(f)], tolerance)
                << "block " << block << " frame " << f;
            soundingFrames += left[static_cast<size_t>(f)] != 0.0f ? 1 : 0;
        }
        ASSERT_EQ(random.state, referenceRandom.state) << "block " << block;
        expectSameState(engine, reference, block, stateTolerance);
    }
    EXPECT_GT(soundingFrames, 3000);
}

void engineRender(VoiceEngine& engine, float* left, float* right, int a, int b, const VoiceRenderSettings& s,
                  dsp::RandomGenerator& random) {
    engine.render(left, right, a, b, s, random);
}

class RendererEquivalence : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RendererEquivalence, ChunkedRendererMatchesFrameByFrame) {
    playSession(testSeed(GetParam()), dsp::SimdPath::Plain, engineRender, referenceRender, kTolerance, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RendererEquivalence, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

// The vector reads of this processor against the plain path of the same engine. Every
// sample agrees within 1e-5 (-100 dBFS); the state agrees exactly, as the vector path moves
// the positions with the same serial additions and leaves the rest to the plain code.
constexpr float kFastTolerance = 1e-5f;

bool hasVectorPath() { return fastreads::readKernelFor(dsp::detectSimdPath()) != nullptr; }

// Parameters: the session's seed, and whether the wider reads (AVX2 on x86-64, where the
// processor has it) may be used or the baseline kernel must be.
class FastPathEquivalence : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {};

TEST_P(FastPathEquivalence, VectorReadsMatchThePlainPath) {
    if (!hasVectorPath()) GTEST_SKIP() << "this processor has no vector path";
    const auto [seed, wider] = GetParam();
    playSession(testSeed(seed), dsp::detectSimdPath(), engineRender, engineRender, kFastTolerance, 0.0f, wider);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FastPathEquivalence,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u), ::testing::Bool()));

// Forty held notes long enough to cross their loops' crossfades, as a player holds a chord:
// one sound, both, and at rates and speeds that make every tape step long or short.
struct HeldChordCase {
    float blendPercent;
    float rateHz;
    float tapeSpeedPercent;
    bool widerReads = true;
};

class FastPathHeldChord : public ::testing::TestWithParam<HeldChordCase> {};

TEST_P(FastPathHeldChord, MatchesThePlainPath) {
    if (!hasVectorPath()) GTEST_SKIP() << "this processor has no vector path";
    const HeldChordCase c = GetParam();
    TestLibrary tapes;
    fillLibrary(tapes);
    VoiceEngine fast;
    fast.prepare(c.rateHz, dsp::detectSimdPath());
    fast.widerReads = c.widerReads;
    fast.reset();
    dsp::RandomGenerator random;
    NoteSettings notes;
    notes.polyphony = 40;
    notes.blendPercent = c.blendPercent;
    for (int key = 30; key < 100; key += 3)
        fast.handleEvent(kNoteOn, static_cast<uint8_t>(key), 90, notes, tapes.library, random);
    VoiceEngine plain = fast;
    plain.simdPath = dsp::SimdPath::Plain;
    dsp::RandomGenerator plainRandom = random;
    VoiceRenderSettings render;
    render.blendPercent = c.blendPercent;
    render.agePercent = 80.0f;
    render.tapeSpeedPercent = c.tapeSpeedPercent;
    constexpr int kFrames = 40000;
    std::vector<float> a(kFrames), b(kFrames);
    // Blocks of 128 with a span split off now and then, as events split them.
    for (int start = 0; start < kFrames; start += 128) {
        const int split = start + ((start / 128) % 5 == 0 ? 37 : 128);
        fast.render(a.data(), a.data(), start, std::min(split, kFrames), render, random);
        plain.render(b.data(), b.data(), start, std::min(split, kFrames), render, plainRandom);
        if (split < start + 128) {
            fast.render(a.data(), a.data(), split, std::min(start + 128, kFrames), render, random);
            plain.render(b.data(), b.data(), split, std::min(start + 128, kFrames), render, plainRandom);
        }
    }
    float largest = 0.0f;
    float worst = 0.0f;
    for (int f = 0; f < kFrames; ++f) {
        largest = std::max(largest, std::fabs(b[static_cast<size_t>(f)]));
        worst = std::max(worst, std::fabs(a[static_cast<size_t>(f)] - b[static_cast<size_t>(f)]));
    }
    EXPECT_GT(largest, 0.1f);
    EXPECT_LE(worst, kFastTolerance);
    expectSameState(fast, plain, kFrames, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Chords, FastPathHeldChord,
                         ::testing::Values(HeldChordCase{50.0f, 48000.0f, 0.0f}, HeldChordCase{0.0f, 44100.0f, 0.0f},
                                           HeldChordCase{100.0f, 96000.0f, -60.0f},
                                           HeldChordCase{50.0f, 22050.0f, 100.0f},
                                           HeldChordCase{50.0f, 48000.0f, 0.0f, false},
                                           HeldChordCase{50.0f, 22050.0f, 100.0f, false}));

// Held notes through many loop crossfades on the vector path against the plain path: the
// crossfade entered and the loop end met mid-chunk, crossfades as long as and shorter than a
// chunk, loop ends and loop starts on binade edges (where the positions take the serial
// additions), slow and fast steps, one sound read or both, and notes released while they
// fade. Same tolerance as above; the state agrees exactly after every block.
struct CrossfadeCase {
    const char* name;
    int32_t loopEnd;
    int32_t loopLength;
    int32_t crossfade;
    float rateHz;
    float tapeSpeedPercent;
    float blendPercent;
};

TEST(FastPathLoopCrossfades, MatchThePlainPath) {
    if (!hasVectorPath()) GTEST_SKIP() << "this processor has no vector path";
    const CrossfadeCase cases[] = {
        {"long crossfade", 5000, 3000, 1500, 48000.0f, 0.0f, 50.0f},
        {"crossfade of a chunk", 4100, 2500, 32, 44100.0f, 0.0f, 50.0f},
        {"crossfade shorter than a chunk", 3333, 2000, 7, 48000.0f, 30.0f, 50.0f},
        {"loop end on a binade edge", 16384, 6000, 700, 48000.0f, 0.0f, 50.0f},
        {"loop start below a binade edge", 11192, 3100, 400, 96000.0f, 0.0f, 100.0f},
        {"fast steps", 9000, 6000, 900, 22050.0f, 100.0f, 50.0f},
        {"slow steps, one sound read", 6000, 3500, 2000, 96000.0f, -60.0f, 0.0f},
    };
    for (const CrossfadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestLibrary tapes;
        // Sound B's loop ends a little earlier, so that its crossfades come at other frames.
        tapes.fillNotes(0, sineTape(c.loopEnd + 300, 61, 14000.0, c.loopEnd, c.loopLength, c.crossfade));
        tapes.fillNotes(1, sineTape(c.loopEnd + 300, 97, 12000.0, c.loopEnd - 45, c.loopLength - 45, c.crossfade));
        tapes.setReady(0);
        tapes.setReady(1);
        VoiceEngine fast;
        fast.prepare(c.rateHz, dsp::detectSimdPath());
        fast.reset();
        VoiceEngine plain = fast;
        plain.simdPath = dsp::SimdPath::Plain;
        dsp::RandomGenerator random;
        dsp::RandomGenerator plainRandom;
        NoteSettings notes;
        notes.polyphony = 40;
        notes.modelB = 1;
        notes.transposeSemitonesB = 7;
        notes.blendPercent = c.blendPercent;
        notes.releaseMs = 150.0f;
        VoiceRenderSettings render;
        render.blendPercent = c.blendPercent;
        render.agePercent = 80.0f;
        render.flutterPercent = 60.0f;
        render.tapeSpeedPercent = c.tapeSpeedPercent;
        render.releaseMs = notes.releaseMs;
        const auto send = [&](uint8_t status, int key) {
            fast.handleEvent(status, static_cast<uint8_t>(key), 100, notes, tapes.library, random);
            plain.handleEvent(status, static_cast<uint8_t>(key), 100, notes, tapes.library, plainRandom);
        };
        for (int key = 40; key < 80; key += 3) send(kNoteOn, key);
        constexpr int kBlocks = 400;
        std::vector<float> a(128), b(128);
        float largest = 0.0f;
        float worst = 0.0f;
        for (int block = 0; block < kBlocks; ++block) {
            // Now and then a note lets go and comes back, so that releases meet crossfades.
            if (block % 37 == 20) send(kNoteOff, 40 + 3 * (block % 13));
            if (block % 37 == 30) send(kNoteOn, 40 + 3 * ((block - 10) % 13));
            std::fill(a.begin(), a.end(), 0.0f);
            std::fill(b.begin(), b.end(), 0.0f);
            // A span split off now and then, as events split them.
            const int split = block % 5 == 0 ? 37 : 128;
            fast.render(a.data(), a.data(), 0, split, render, random);
            plain.render(b.data(), b.data(), 0, split, render, plainRandom);
            fast.render(a.data(), a.data(), split, 128, render, random);
            plain.render(b.data(), b.data(), split, 128, render, plainRandom);
            for (size_t f = 0; f < a.size(); ++f) {
                largest = std::max(largest, std::fabs(b[f]));
                worst = std::max(worst, std::fabs(a[f] - b[f]));
            }
            expectSameState(fast, plain, block, 0.0f);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(largest, 0.1f);
        EXPECT_LE(worst, kFastTolerance);
    }
}

// While nothing sounds the engine only moves its vibrato phase and controller glides; spans
// of every length, a wheel still gliding and the note after the silence come out exactly as
// the frame-by-frame renderer, which walks every chunk, has them.
TEST(RendererEquivalenceSilence, NothingSoundingMovesOnlyThePhaseAndTheGlides) {
    TestLibrary tapes;
    fillLibrary(tapes);
    VoiceEngine engine;
    engine.prepare(48000.0f);
    engine.reset();
    dsp::RandomGenerator random;
    NoteSettings notes;
    VoiceRenderSettings render;
    render.vibratoSpeedHz = 7.3f;
    render.modWheelVibratoPercent = 100.0f;
    render.agePercent = 60.0f;
    engine.handleEvent(kControl, 1, 127, notes, tapes.library, random);
    VoiceEngine reference = engine;
    dsp::RandomGenerator referenceRandom = random;
    ASSERT_TRUE(engine.nothingSounds());

    std::vector<float> a(4096, 0.0f), b(4096, 0.0f);
    int position = 0;
    for (const int length : {1, 31, 32, 33, 127, 500, 2}) {
        engine.render(a.data(), a.data(), position, position + length, render, random);
        referenceRender(reference, b.data(), b.data(), position, position + length, render, referenceRandom);
        position += length;
        ASSERT_EQ(engine.vibratoPhase, reference.vibratoPhase) << "after " << position;
        ASSERT_EQ(engine.controllers.modWheel.current, reference.controllers.modWheel.current) << "after " << position;
    }
    EXPECT_EQ(random.state, referenceRandom.state);
    engine.handleEvent(kNoteOn, 60, 100, notes, tapes.library, random);
    reference.handleEvent(kNoteOn, 60, 100, notes, tapes.library, referenceRandom);
    EXPECT_FALSE(engine.nothingSounds());
    engine.render(a.data(), a.data(), position, 4096, render, random);
    referenceRender(reference, b.data(), b.data(), position, 4096, render, referenceRandom);
    for (size_t f = 0; f < a.size(); ++f) ASSERT_NEAR(a[f], b[f], kTolerance) << f;
    EXPECT_GT(std::fabs(a[4000]), 0.0f);
}

#if defined(__x86_64__) || defined(__i386__)
// Without fused multiply-adds the shortcuts change nothing at all.
TEST(RendererEquivalenceExact, BitIdenticalOnThisTarget) {
    TestLibrary tapes;
    fillLibrary(tapes);
    VoiceEngine engine;
    engine.prepare(48000.0f);
    engine.reset();
    dsp::RandomGenerator random;
    NoteSettings notes;
    notes.polyphony = 40;
    notes.blendPercent = 50.0f;
    for (int key = 30; key < 100; key += 3)
        engine.handleEvent(kNoteOn, static_cast<uint8_t>(key), 90, notes, tapes.library, random);
    VoiceEngine reference = engine;
    dsp::RandomGenerator referenceRandom = random;
    VoiceRenderSettings render;
    render.blendPercent = 50.0f;
    render.agePercent = 80.0f;
    std::vector<float> a(70000), b(70000);
    engine.render(a.data(), a.data(), 0, 70000, render, random);
    referenceRender(reference, b.data(), b.data(), 0, 70000, render, referenceRandom);
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}
#endif

}  // namespace
}  // namespace spoolcraft::test
