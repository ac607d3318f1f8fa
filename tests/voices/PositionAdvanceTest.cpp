// The closed form of a chunk's tape positions against the serial additions the walk makes:
// wherever the closed form is taken it must give the same double, bit for bit, and where
// it cannot (a binade crossed, a step finer than the position's last place) the fallback
// must too.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/SimdPath.h"
#include "voices/FastReads.h"
#include "voices/KernelSounds.h"
#include "voices/ReferenceWalk.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::voicechunk;

double serial(double position, double step, int frames) {
    for (int f = 0; f < frames; ++f) position += step;
    return position;
}

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

// A seeded stream of 32-bit values for the sweeps.
auto seeded(uint32_t state) {
    return [state]() mutable {
        state = state * 1664525u + 1013904223u;
        return state;
    };
}

struct AdvanceCase {
    const char* name;
    double position;
    float step;
    bool closedForm;  // whether the closed form applies over a whole chunk
};

TEST(PositionAdvance, ClosedFormEqualsTheSerialAdditions) {
    const AdvanceCase cases[] = {
        {"typical", 12345.678901234, 1.0594631f, true},
        {"slow", 3000.25, 0.0313f, true},
        {"fast", 70000.123456789, 7.4f, true},
        {"zero step", 512.5, 0.0f, true},
        {"negative zero step", 512.5, -0.0f, true},
        {"crosses 4096", 4090.000001, 0.75f, false},
        {"ends on 2^14", 16384.0 - 32 * 0.5, 0.5f, false},
        // A step whose last bit lies below the position's last place: rounded additions.
        {"finer than the position", 1.0e9 + 0.1, 1.0e-6f, false},
        {"large position, coarse step", 6.0e8, 2.0f, true},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double step = static_cast<double>(c.step);
        EXPECT_EQ(additionsExact(c.position, c.position + step * kMaxFrames, step), c.closedForm);
        for (int frames = 0; frames <= kMaxFrames; ++frames) {
            ASSERT_EQ(bitsOf(advancedPosition(c.position, step, frames)), bitsOf(serial(c.position, step, frames)))
                << frames << " frames";
            // The form for a float's step, which skips the step's own test.
            ASSERT_EQ(bitsOf(advancedPosition(c.position, c.step, frames)), bitsOf(serial(c.position, step, frames)))
                << frames << " frames, float step";
            // And the tight chunk's, for positions from 1 and steps from 0, every case here.
            ASSERT_EQ(bitsOf(advancedRisingPosition(c.position, c.step, frames)),
                      bitsOf(serial(c.position, step, frames)))
                << frames << " frames, rising";
        }
    }
}

// Seeded positions and steps of every size a tape takes, near and far from binade edges.
TEST(PositionAdvance, SweepOfPositionsAndSteps) {
    auto next = seeded(2024u);
    int closedForms = 0;
    constexpr int kCases = 200000;
    for (int i = 0; i < kCases; ++i) {
        const int binade = static_cast<int>(next() % 24);
        const double position = std::ldexp(1.0 + static_cast<double>(next()) / 4294967296.0, binade);
        const float step = std::ldexp(static_cast<float>(next() >> 8) / 16777216.0f, static_cast<int>(next() % 6) - 3);
        const int frames = 1 + static_cast<int>(next() % kMaxFrames);
        const double s = static_cast<double>(step);
        closedForms += additionsExact(position, position + s * frames, s) ? 1 : 0;
        ASSERT_EQ(bitsOf(advancedPosition(position, s, frames)), bitsOf(serial(position, s, frames)))
            << "position " << position << " step " << step << " frames " << frames;
        ASSERT_EQ(bitsOf(advancedPosition(position, step, frames)), bitsOf(serial(position, s, frames)))
            << "float step: position " << position << " step " << step << " frames " << frames;
        ASSERT_EQ(bitsOf(advancedRisingPosition(position, step, frames)), bitsOf(serial(position, s, frames)))
            << "rising: position " << position << " step " << step << " frames " << frames;
    }
    // Most chunks take the closed form, or there is nothing to gain.
    EXPECT_GT(closedForms, kCases * 3 / 4);
}

// A note's first chunks climb from its start (0, or a whole or coarse sample) through
// binades: the closed form across them where the position has no bit below the end's last
// place (additionsExactUpTo), the serial additions elsewhere, bit for bit either way; and
// the climbs from 0 take the closed form.
TEST(PositionAdvance, ClimbsAcrossBinadesEqualTheSerialAdditions) {
    auto next = seeded(77u);
    int fromZero = 0;
    int fromZeroClosed = 0;
    for (int i = 0; i < 100000; ++i) {
        const int kind = static_cast<int>(next() % 4);
        // From 0, from -0, from a coarse position (a few significant bits) and from any.
        double position = kind == 0 ? 0.0 : kind == 1 ? -0.0 : 0.0;
        if (kind == 2) position = std::ldexp(static_cast<double>(next() % 64), static_cast<int>(next() % 12) - 6);
        if (kind == 3)
            position = std::ldexp(1.0 + static_cast<double>(next()) / 4294967296.0, static_cast<int>(next() % 8));
        const float step = std::ldexp(static_cast<float>(next() >> 8) / 16777216.0f, static_cast<int>(next() % 6) - 3);
        const int frames = static_cast<int>(next() % (kMaxFrames + 1));
        const double s = static_cast<double>(step);
        const double end = position + s * frames;
        ASSERT_EQ(bitsOf(advancedPosition(position, s, frames)), bitsOf(serial(position, s, frames)))
            << "position " << position << " step " << step << " frames " << frames;
        ASSERT_EQ(bitsOf(advancedPosition(position, step, frames)), bitsOf(serial(position, s, frames)))
            << "float step: position " << position << " step " << step << " frames " << frames;
        if (kind == 0 && frames > 0 && step > 0.0f) {
            ++fromZero;
            fromZeroClosed += additionsExactUpTo(position, end, s) ? 1 : 0;
        }
    }
    EXPECT_EQ(fromZeroClosed, fromZero);
    // Rounded additions across a binade are refused: 1 + 2^-52 to past 2.
    EXPECT_FALSE(additionsExactUpTo(1.0 + 0x1p-52, 2.5, 0.5));
    EXPECT_TRUE(additionsExactUpTo(1.5, 2.5, 0.5));
}

// The stored positions of a run the kernel read: the same as stepping frame by frame.
TEST(PositionAdvance, PassPositionsEqualTheSerialOnes) {
    for (const double position : {1.5, 4095.2, 100000.001, 1.0e9 + 0.1}) {
        for (const float step : {0.37f, 1.0f, 2.9999f, 1.0e-6f}) {
            TapeCursor cursor;
            cursor.position = position;
            cursor.step = static_cast<double>(step);
            SoundPass pass;
            pass.advance(cursor, kMaxFrames);
            double p = position;
            for (int f = 0; f <= kMaxFrames; ++f) {
                ASSERT_EQ(bitsOf(pass.readAt[f]), bitsOf(p)) << position << " " << step << " frame " << f;
                p += cursor.step;
            }
        }
    }
}

// A chunk through a loop's crossfade on the vector path: the positions it leaves in the
// pass (which set where the voice goes on) equal the scalar walk's, bit for bit, for chunks
// that start before, inside and at the end of the crossfade, cross a binade or not, and
// wrap in their first, a middle or their last frame.
TEST(PositionAdvance, CrossfadeChunkPositionsEqualTheWalk) {
    const fastreads::ReadKernel kernel = fastreads::readKernelFor(dsp::detectSimdPath());
    if (kernel == nullptr) GTEST_SKIP() << "this processor has no vector path";
    TapeSlot tape;
    tape.samples.assign(20000, 1000);
    tape.loopEnd = 16384;  // a binade edge: the crossing chunks take the serial form
    tape.loopLength = 12000;
    tape.crossfade = 300;
    TapeSlot offEdge = tape;
    offEdge.loopEnd = 15000;
    int compared = 0;
    for (const TapeSlot* slot : {&tape, &offEdge}) {
        for (const float step : {0.37f, 1.0f, 1.4983071f, 7.25f}) {
            for (const double before : {400.0, 290.5, 150.25, 31.0 * step, 3.0 * step, 0.5 * step, 1e-9}) {
                const TapeCursor cursor(*slot, static_cast<double>(slot->loopEnd) - before, step, true);
                for (const int frames : {1, 7, 32}) {
                    SoundPass walked;
                    walked.walk<false>(cursor, frames);
                    SoundPass fast;
                    float y[kMaxFrames] = {};
                    if (!kernelFadeSound(cursor, frames, 1.0f, kernel, fast, y)) continue;
                    ++compared;
                    for (int f = 0; f <= frames; ++f)
                        ASSERT_EQ(bitsOf(fast.readAt[f]), bitsOf(walked.readAt[f]))
                            << "loop end " << slot->loopEnd << " step " << step << " before " << before << " frame "
                            << f;
                    EXPECT_EQ(fast.frames, walked.frames);
                    EXPECT_FALSE(fast.ended);
                }
            }
        }
    }
    EXPECT_GT(compared, 100);
}

// Where a chunk meets its crossfade and loop end, found in closed form with a guess checked
// against the exact positions: the same frames as the walk (its first frame in the
// crossfade, the frame after which it wraps) and the same positions, bit for bit. Seeded
// starts before, in and at the end of the crossfade, at steps fine and coarse, with loop
// ends and loop starts on binade edges, where the serial additions are taken instead.
TEST(PositionAdvance, LoopRunEqualsTheWalk) {
    struct LoopCase {
        const char* name;
        int32_t loopEnd;
        int32_t loopLength;
        int32_t crossfade;
    };
    const LoopCase cases[] = {
        {"long crossfade", 15000, 12000, 3000},
        {"crossfade shorter than a chunk", 15000, 9000, 5},
        {"loop end on a binade edge", 16384, 9000, 300},
        {"loop start just below a binade edge", 8192 + 2000, 2010, 40},
    };
    auto next = seeded(77u);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        int wraps = 0;
        int serial = 0;
        TapeSlot tape;
        tape.samples.assign(20000, 1000);
        tape.loopEnd = c.loopEnd;
        tape.loopLength = c.loopLength;
        tape.crossfade = c.crossfade;
        for (int i = 0; i < 20000; ++i) {
            const float step =
                std::ldexp(static_cast<float>(next() >> 8) / 16777216.0f, static_cast<int>(next() % 4) - 2);
            const int frames = 1 + static_cast<int>(next() % kMaxFrames);
            // Half the starts within a chunk of the loop end, half anywhere in the crossfade.
            const double reach = static_cast<double>(step) * (frames + 2) + ((next() & 1) ? c.crossfade : 0.0);
            const double before = reach * static_cast<double>(next() & 0xFFFF) / 65536.0 + 1e-9;
            const TapeCursor cursor(tape, static_cast<double>(c.loopEnd) - before, step, true);
            if (!fadeRunFits(cursor, frames)) continue;
            SoundPass walked;
            walked.walk<true>(cursor, frames);
            double readAt[kMaxFrames + 1];
            const LoopRun run = loopRunOf<true>(cursor, frames, readAt);
            const LoopRun moved = loopRunOf<false>(cursor, frames, nullptr);
            int beforeEnd = frames;
            for (int f = 1; f < frames; ++f)
                if (walked.readAt[f] < walked.readAt[f - 1] && beforeEnd == frames) beforeEnd = f;
            const int fadeFrom = walked.fadeCount > 0 ? walked.fadeFrames[0] : beforeEnd;
            ASSERT_EQ(run.beforeEnd, beforeEnd)
                << "start " << cursor.position << " step " << step << " frames " << frames;
            ASSERT_EQ(run.fadeFrom, fadeFrom)
                << "start " << cursor.position << " step " << step << " frames " << frames;
            ASSERT_EQ(walked.fadeCount, run.beforeEnd - run.fadeFrom);
            wraps += run.wraps ? 1 : 0;
            serial += additionsExact(cursor.position, cursor.position + cursor.step * frames, cursor.step) ? 0 : 1;
            for (int f = 0; f <= frames; ++f)
                ASSERT_EQ(bitsOf(readAt[f]), bitsOf(walked.readAt[f]))
                    << "start " << cursor.position << " step " << step << " frame " << f;
            ASSERT_EQ(bitsOf(run.end), bitsOf(walked.readAt[frames]));
            ASSERT_EQ(bitsOf(moved.end), bitsOf(walked.readAt[frames]));
            ASSERT_EQ(moved.beforeEnd, run.beforeEnd);
            ASSERT_EQ(moved.fadeFrom, run.fadeFrom);
        }
        EXPECT_GT(wraps, 1000);
        // Only the binade edges take the serial additions.
        if (c.loopEnd == 16384) {
            EXPECT_GT(serial, 100);
        }
    }
}

}  // namespace
}  // namespace spoolcraft::test
