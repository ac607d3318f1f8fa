// Tapes in memory: one TapeSet per sound model, 35 note tapes (keys 43 to 77) and eight
// click tapes. A TapeSet is filled by the loader and never changed once published.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace spoolcraft {

constexpr int kModelCount = 4;
constexpr int kFirstTapeKey = 43;
constexpr int kLastTapeKey = 77;
constexpr int kNoteSlotCount = kLastTapeKey - kFirstTapeKey + 1;  // 35
constexpr int kClickCount = 8;
constexpr int kSlotCount = kNoteSlotCount + kClickCount;  // 43
constexpr int kFirstClickSlot = kNoteSlotCount;           // click k (1..8) is slot 34 + k

// Model keys by model index, the order of the `model` and `modelb` choices.
constexpr const char* kModelKeys[kModelCount] = {"choir", "cello", "flute", "violins"};

struct TapeSlot {
    std::vector<int16_t> samples;  // mono; empty when nothing was loaded
    int32_t loopEnd = 0;           // a looping voice jumps back when it reaches this index
    int32_t loopLength = 0;        // distance of that jump; 0 means no loop
    int32_t crossfade = 0;         // samples of crossfade ending at loopEnd
};

struct TapeSet {
    std::array<TapeSlot, kSlotCount> slots{};

    TapeSlot& noteSlot(int key) { return slots[static_cast<size_t>(key - kFirstTapeKey)]; }
    const TapeSlot& noteSlot(int key) const { return slots[static_cast<size_t>(key - kFirstTapeKey)]; }
    TapeSlot& clickSlot(int clickNumber) { return slots[static_cast<size_t>(kFirstClickSlot + clickNumber - 1)]; }
    const TapeSlot& clickSlot(int clickNumber) const {
        return slots[static_cast<size_t>(kFirstClickSlot + clickNumber - 1)];
    }
};

}  // namespace spoolcraft
