// Tapes made in the test, a library that owns them and small helpers to drive a VoiceEngine.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/RandomGenerator.h"
#include "tapes/TapeLibrary.h"
#include "voices/VoiceEngine.h"

namespace spoolcraft::test {

inline TapeSlot constantTape(int count, int16_t value, int32_t loopEnd = -1, int32_t loopLength = 0,
                             int32_t crossfade = 0) {
    TapeSlot slot;
    slot.samples.assign(static_cast<size_t>(count), value);
    slot.loopEnd = loopEnd < 0 ? count - 4 : loopEnd;
    slot.loopLength = loopLength;
    slot.crossfade = crossfade;
    return slot;
}

// s[i] = i: a cubic read at a whole position returns the position itself.
inline TapeSlot rampTape(int count, int32_t loopEnd, int32_t loopLength, int32_t crossfade) {
    TapeSlot slot;
    slot.samples.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) slot.samples[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    slot.loopEnd = loopEnd;
    slot.loopLength = loopLength;
    slot.crossfade = crossfade;
    return slot;
}

inline TapeSlot sineTape(int count, int period, double amplitude, int32_t loopEnd, int32_t loopLength,
                         int32_t crossfade) {
    TapeSlot slot;
    slot.samples.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        slot.samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * i / period)));
    slot.loopEnd = loopEnd;
    slot.loopLength = loopLength;
    slot.crossfade = crossfade;
    return slot;
}

// Owns the tape sets; models become ready only when asked.
struct TestLibrary {
    TapeLibrary library;

    TapeSet& set(int model) {
        if (!library.sets[model]) library.sets[model] = std::make_unique<TapeSet>();
        return *library.sets[model];
    }
    void setReady(int model) {
        set(model);
        library.ready[model].store(1, std::memory_order_release);
    }
    // Every key of the model gets the same tape.
    void fillNotes(int model, const TapeSlot& tape) {
        for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) set(model).noteSlot(key) = tape;
    }
    void fillClicks(int model, const TapeSlot& tape) {
        for (int k = 1; k <= kClickCount; ++k) set(model).clickSlot(k) = tape;
    }
};

// Settings under which a voice neither wobbles nor clicks and reaches full level at once.
inline NoteSettings quietNotes() {
    NoteSettings s;
    s.keyOnClick = false;
    s.keyOffClick = false;
    s.attackMs = 1.0f;
    s.velocityAmountPercent = 0.0f;
    return s;
}

inline VoiceRenderSettings steadyRender() {
    VoiceRenderSettings s;
    s.agePercent = 0.0f;
    s.flutterPercent = 0.0f;
    s.attackMs = 1.0f;
    return s;
}

struct StereoBlock {
    std::vector<float> left;
    std::vector<float> right;
};

inline StereoBlock renderBlock(VoiceEngine& engine, int frames, const VoiceRenderSettings& settings,
                               dsp::RandomGenerator& random) {
    StereoBlock block{std::vector<float>(static_cast<size_t>(frames)), std::vector<float>(static_cast<size_t>(frames))};
    engine.render(block.left.data(), block.right.data(), 0, frames, settings, random);
    return block;
}

// The instrument's generator, written out, to follow the order of draws independently.
inline uint32_t nextState(uint32_t s) { return s * 1664525u + 1013904223u; }

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kControl = 0xB0;

}  // namespace spoolcraft::test
