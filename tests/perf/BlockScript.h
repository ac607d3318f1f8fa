// The scripted performance the per-block costs are counted on: what a host does to a live
// instrument, block by block, in phases (silence, a chord in one block, held notes, a MIDI
// program change, every parameter moved, a state chunk, released and restarted notes, all
// notes off, a played passage). It names only MIDI messages and host actions, so the same
// script drives the instrument and the SF2 player it is compared with.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/EventList.h"

namespace spoolcraft::test::perf {

enum class Phase {
    Silence,     // nothing has played yet
    Chord,       // 40 note-ons in one block, then the attack
    Held,        // the 40 notes held: the steady full load
    Program,     // a MIDI program change while they sound (to a program without the delay)
    Parameters,  // every parameter moved before each block
    Chunk,       // a state chunk loaded (the instrument resets in the next block)
    Rechord,     // 40 note-ons again after the reset
    Steal,       // the 40 released and 40 new ones started at once, half of them stealing
    AllOff,      // all notes off, then the release tails
    Passage,     // two notes every 16 ms, each held 160 ms
};
constexpr int kPhaseCount = 10;

const char* phaseName(Phase phase);

struct ScriptBlock {
    Phase phase = Phase::Silence;
    int blockInPhase = 0;
    std::vector<test::MidiMessage> events;  // in frame order
    bool moveParameters = false;            // before the block: every parameter moved
    bool loadState = false;                 // before the block: the saved state chunk loaded
};

// The whole script at 48 kHz in blocks of 128 frames (tests/perf/BenchScenario.h).
std::vector<ScriptBlock> blockScript();

// Blocks of the held phase taken as the steady full load: its second half, after the
// attack and the voice-count gain have settled.
bool isSteadyBlock(const ScriptBlock& block);

}  // namespace spoolcraft::test::perf
