// A prepared engine with a test library, plus shortcuts for the MIDI a test plays.
#pragma once

#include <gtest/gtest.h>

#include "VoiceTestSupport.h"

namespace spoolcraft::test {

class EngineFixture : public ::testing::Test {
protected:
    TestLibrary tapes;
    VoiceEngine engine;
    dsp::RandomGenerator random;
    NoteSettings notes = quietNotes();
    VoiceRenderSettings render = steadyRender();

    // Reset runs second and keeps the envelope times prepare has just set, so a test can call this
    // again for another rate and start from idle voices.
    void prepareAt(float sampleRate) {
        engine.prepare(sampleRate);
        engine.reset();
    }
    void SetUp() override { prepareAt(44100.0f); }

    // The fixture's own notes go along with each event, so a test must change them before the
    // press that should use them.
    int send(uint8_t status, uint8_t data1, uint8_t data2) {
        return engine.handleEvent(status, data1, data2, notes, tapes.library, random);
    }
    void press(int key, int velocity = 127) {
        send(kNoteOn, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity));
    }
    void lift(int key) { send(kNoteOff, static_cast<uint8_t>(key), 0); }
    void pedal(bool down) { send(kControl, 64, down ? 127 : 0); }

    StereoBlock play(int frames) { return renderBlock(engine, frames, render, random); }

    const Voice& voice(int index) const { return engine.voices[static_cast<size_t>(index)]; }
    Voice& voice(int index) { return engine.voices[static_cast<size_t>(index)]; }
    // The first voice in index order that still sounds the key, or -1. The envelope check matters
    // because a matching note number alone does not show that a voice is sounding.
    int voiceOf(int key) const {
        for (int i = 0; i < VoiceEngine::kVoiceCount; ++i)
            if (voice(i).note == key && !voice(i).envelope.isIdle()) return i;
        return -1;
    }
    // A click player counts as busy for as long as it holds a tape.
    int busyClickPlayers() const {
        int busy = 0;
        for (const ClickPlayer& p : engine.clickPlayers) busy += p.tape != nullptr ? 1 : 0;
        return busy;
    }
};

}  // namespace spoolcraft::test
