/*
 * Builds the same fixed list of blocks on every call, phase after phase. The builder appends a
 * phase and hands back its first block, which takes one-time events and flags, while the parameter
 * phase marks all its blocks and the passage spreads its notes over them. The order of phases
 * matters: held notes need the chord before them, and the steal needs the notes the rechord
 * started. The test for steady blocks relies on the position stored in each block.
 */
#include "tests/perf/BlockScript.h"

#include "tests/perf/BenchScenario.h"

namespace spoolcraft::test::perf {

namespace {

constexpr int kHeldBlocks = 400;
constexpr int kPassageBlocks = 750;          // 2 s
constexpr int kPassageStartEveryBlocks = 6;  // 768 frames, 16 ms
// Ten start intervals, so once the passage is under way ten pairs, 20 notes, sound together.
constexpr int kPassageHoldBlocks = 60;       // 7,680 frames, 160 ms
constexpr int kPassageFrame = 40;            // inside the block, not on its edge
constexpr uint8_t kVelocity = 100;

struct Builder {
    std::vector<ScriptBlock> blocks;

    // Returns the phase's first block, so count must be at least 1. The reference lasts only until
    // the next add, which may move the vector's storage.
    ScriptBlock& add(Phase phase, int count) {
        for (int i = 0; i < count; ++i) blocks.push_back({phase, i, {}, false, false});
        return blocks[blocks.size() - static_cast<size_t>(count)];
    }
};

uint8_t chordKey(int i) { return static_cast<uint8_t>(kBenchLowestKey + i); }

void addChord(ScriptBlock& block) {
    for (int i = 0; i < kBenchNotes; ++i) block.events.push_back(test::noteOn(0, chordKey(i), kVelocity));
}

// Two keys of the passage's pair k, 20 apart, walking through the chord's 40 keys; the
// 10 pairs held at once never share a key.
uint8_t passageKey(int pair, int which) { return chordKey((pair * 7 + which * 20) % kBenchNotes); }

}  // namespace

const char* phaseName(Phase phase) {
    switch (phase) {
        case Phase::Silence: return "silence";
        case Phase::Chord: return "chord";
        case Phase::Held: return "held";
        case Phase::Program: return "program";
        case Phase::Parameters: return "parameters";
        case Phase::Chunk: return "chunk";
        case Phase::Rechord: return "rechord";
        case Phase::Steal: return "steal";
        case Phase::AllOff: return "all-off";
        case Phase::Passage: return "passage";
    }
    return "?";
}

std::vector<ScriptBlock> blockScript() {
    Builder b;
    b.add(Phase::Silence, 20);
    addChord(b.add(Phase::Chord, 30));
    b.add(Phase::Held, kHeldBlocks);
    b.add(Phase::Program, 30).events.push_back(test::programChange(64, 0));
    b.add(Phase::Parameters, 100);
    // add returns only the first block, so the flag is set by walking the last 100.
    for (size_t i = b.blocks.size() - 100; i < b.blocks.size(); ++i) b.blocks[i].moveParameters = true;
    b.add(Phase::Chunk, 30).loadState = true;
    addChord(b.add(Phase::Rechord, 100));
    // The 40 keys go up, then 40 start 20 keys lower: 20 retrigger their own released
    // voices, 20 take the released voices of keys no longer played.
    ScriptBlock& steal = b.add(Phase::Steal, 60);
    for (int i = 0; i < kBenchNotes; ++i) steal.events.push_back(test::noteOff(0, chordKey(i)));
    // All the note-offs come first at the same frame, so these notes find released voices. The
    // lowest chord key must be at least 20, or the cast would wrap.
    for (int i = 0; i < kBenchNotes; ++i)
        steal.events.push_back(test::noteOn(0, static_cast<uint8_t>(chordKey(i) - 20), kVelocity));
    b.add(Phase::AllOff, 60).events.push_back(test::controlChange(0, 123, 0));
    const size_t passage = b.blocks.size();
    b.add(Phase::Passage, kPassageBlocks);
    for (int block = 0; block < kPassageBlocks; ++block) {
        ScriptBlock& target = b.blocks[passage + static_cast<size_t>(block)];
        if (block >= kPassageHoldBlocks && block % kPassageStartEveryBlocks == 0) {
            // Pair k starts at block 6k and ends at 6k + 60: block 60 releases pair 0, then starts
            // pair 10 at the same frame.
            const int ending = (block - kPassageHoldBlocks) / kPassageStartEveryBlocks;
            for (int which = 0; which < 2; ++which)
                target.events.push_back(test::noteOff(kPassageFrame, passageKey(ending, which)));
        }
        // Starts only pairs whose release still fits in the passage: the last is pair 114 at block
        // 684, released at block 744.
        if (block % kPassageStartEveryBlocks == 0 && block + kPassageHoldBlocks < kPassageBlocks) {
            const int starting = block / kPassageStartEveryBlocks;
            for (int which = 0; which < 2; ++which)
                target.events.push_back(test::noteOn(kPassageFrame, passageKey(starting, which), kVelocity));
        }
    }
    return b.blocks;
}

bool isSteadyBlock(const ScriptBlock& block) {
    // Blocks 200 to 399 of the held phase.
    return block.phase == Phase::Held && block.blockInPhase >= kHeldBlocks / 2;
}

}  // namespace spoolcraft::test::perf
