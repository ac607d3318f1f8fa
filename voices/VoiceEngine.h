// The voice engine: 40 tape voices and 8 click players, driven by MIDI between spans of
// rendering. The instrument owns one engine and hands it plain settings; the engine knows
// nothing of the host or the parameter model. Audio thread only, after prepare.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/RandomGenerator.h"
#include "dsp/SimdPath.h"
#include "tapes/TapeLibrary.h"
#include "voices/QuietestTournament.h"
#include "voices/Voice.h"
#include "voices/VoiceSettings.h"

namespace spoolcraft {

struct VoiceEngine {
    static constexpr int kVoiceCount = 40;
    static constexpr int kClickPlayerCount = 8;
    // Pitch, wobble and envelope times are recomputed once per chunk of this many frames.
    static constexpr int kChunkFrames = 32;

    std::array<Voice, kVoiceCount> voices{};
    std::array<ClickPlayer, kClickPlayerCount> clickPlayers{};
    ControllerState controllers;
    bool sustain = false;  // the pedal as the voices see it
    float pitchBendSemitones = 0.0f;
    uint32_t noteCounter = 0;   // started notes, stamped into each voice as its serial
    float vibratoPhase = 0.0f;  // 0 to 1
    float sampleRate = 44100.0f;
    dsp::SimdPath simdPath = dsp::SimdPath::Plain;  // the tape reads' instruction set
    bool widerReads = true;                         // AVX2 reads where the processor has them (tests turn it off)

    // Stores the rate and the instruction set, re-times every envelope with the times it
    // holds, and sets the controller glide (10 ms) with each controller jumping to its target.
    void prepare(float sampleRateHz, dsp::SimdPath path = dsp::SimdPath::Plain);

    // Every voice free, every click stopped, controllers at their targets, pedal up,
    // vibrato phase and note counter 0. Envelope times, pitch bend stay.
    void reset();

    // One short MIDI message at the current position. Returns the program number that a
    // program selection (controller 3 or a program change) asks for, unchecked, else -1;
    // the instrument applies it, ignoring numbers it has no program for.
    int handleEvent(uint8_t status, uint8_t data1, uint8_t data2, const NoteSettings& settings,
                    const TapeLibrary& library, dsp::RandomGenerator& random);

    // Adds frames [firstFrame, endFrame) of all voices and clicks into the buffers, which
    // may be the same buffer (a mono block gets both sides added).
    void render(float* left, float* right, int firstFrame, int endFrame, const VoiceRenderSettings& settings,
                dsp::RandomGenerator& random);

    // Voices whose envelope is not idle.
    int activeVoiceCount() const;

    // No voice sounding and no click playing: a render would add nothing.
    bool nothingSounds() const;

    // The pieces of handleEvent, public so that the instrument and tests can drive them.
    void noteOn(int key, int velocity, const NoteSettings& settings, const TapeLibrary& library,
                dsp::RandomGenerator& random);
    void noteOff(int key, const NoteSettings& settings, const TapeLibrary& library, dsp::RandomGenerator& random);
    void releasePedal();
    void allNotesOff();
    bool updateController(uint8_t status, uint8_t data1, uint8_t data2);
    void triggerClick(const TapeSet& set, float gain, dsp::RandomGenerator& random);

    // While on, note-ons reuse what the last one found out about the voices, as long as only
    // note-ons have touched them since: the steal scores (a chord that steals scores the
    // voices once, not once a note) and the counts of sounding and released voices (a chord
    // into free voices looks for a released voice of its key only where there is one). Render
    // and every other message drop them. Only for a caller that changes the voices through
    // the engine alone between render calls, as the instrument's block does; off (the
    // default), every note-on looks at every voice.
    void keepStealScores(bool on) {
        keepStealScores_ = on;
        dropKeptChoice();
    }

    // The voices of every key (see voicesOfKey_) match the voices' notes. For tests.
    bool keyIndexMatchesVoices() const;

private:
    // Keys 0..255 (every MIDI data byte) have a set of voices; other keys, which only a
    // direct call can give, are looked for voice by voice.
    static constexpr int kIndexedKeys = 256;
    static_assert(kVoiceCount <= 64, "a key's voices are the bits of one 64-bit word");
    static_assert(kVoiceCount <= QuietestTournament::kLeaves);

    int chooseVoice(int key, int polyphony);
    int releasedVoiceOf(int key) const;
    int quietestVoice();
    void setVoiceNote(int index, int key);
    void dropKeptChoice() {
        stealScoresValid_ = false;
        voiceCountsValid_ = false;
    }
    void keepChoiceAfterNoteOn(int chosen, bool wasIdle, bool wasReleased);
    // Starts a voice's envelope with the note's times; a chord's notes share the
    // coefficients worked out for the first.
    void startEnvelope(Envelope& envelope, float attackMs, float releaseMs);

    Envelope startShape_{.sampleRate = 0.0f};  // the last note's start; rate 0 until one
    bool keepStealScores_ = false;
    bool stealScoresValid_ = false;
    std::array<float, kVoiceCount> stealScores_{};  // of sounding voices; valid as above
    QuietestTournament quietest_;                   // over the kept scores, valid with them
    // Bit v of voicesOfKey_[k]: voice v's note is k. Kept by every change of a note, so
    // a key's release and retrigger look only at its own voices.
    std::array<uint64_t, kIndexedKeys> voicesOfKey_{};
    bool voiceCountsValid_ = false;
    int keptActive_ = 0;    // sounding voices
    int keptReleased_ = 0;  // sounding voices whose key is up
    int keptIdleFrom_ = 0;  // no idle voice below this index
};

}  // namespace spoolcraft
