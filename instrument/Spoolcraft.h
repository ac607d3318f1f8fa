// The instrument: the framework's one concrete plug-in. It owns every part of an instance
// as plain members and composes each block from the voice engine and the effects chain.
#pragma once

#include <cstdint>

#include "dsp/RandomGenerator.h"
#include "dsp/SimdPath.h"
#include "effects/chain/EffectsChain.h"
#include "effects/common/ChainSettings.h"
#include "framework/Plugin.h"
#include "tapes/TapeLibrary.h"
#include "tapes/TapeLoader.h"
#include "voices/VoiceEngine.h"
#include "voices/VoiceSettings.h"

namespace spoolcraft {

class Spoolcraft : public mpc::Plugin {
public:
    static constexpr const char* kName = "Spoolcraft";
    static constexpr const char* kVendor = "RUNE987";
    static constexpr int32_t kUniqueId = vst::fourCharCode('Q', 'z', '4', 'w');
    static constexpr int32_t kVersion = 1000;

    // [any] the thread the host opens the plug-in on.
    Spoolcraft();
    // [control] stops and joins the loader before anything it writes is freed.
    ~Spoolcraft() override;

    // [control | audio] resume, or the first block after a rate or size change.
    void prepare(double sampleRate, int maxBlockSize) override;
    // [control | audio] resume, or the first block after a program or state load.
    void reset() override;
    // [audio] after prepare.
    void render(mpc::ProcessContext& context) override;

private:
    // Note handling for one event at its frame.
    void handleEvent(const mpc::MidiEvent& event);
    // Program selection by MIDI: applies the values, tells the host nothing, asks for no
    // reset, so sounding voices and effect tails carry on.
    void selectProgramFromMidi(int index);

    // The note settings of the current values, read afresh only when a value was stored
    // since the last reading, as the block settings are.
    const NoteSettings& noteSettings();
    NoteSettings readNoteSettings() const;
    // The render and chain settings of the current values, read afresh only when a value
    // was stored since the last reading (audio thread).
    void refreshBlockSettings();
    VoiceRenderSettings readRenderSettings() const;
    ChainSettings readChainSettings() const;
    // The rounded, clamped `model` value: the model the loader takes first.
    int currentModel() const;

    VoiceEngine voices_;
    // The tape sets and their ready flags; the loader refers to them, so they come first.
    TapeLibrary tapes_;
    TapeLoader loader_{tapes_, &logTapeMessage};
    EffectsChain effects_;
    float sampleRateHz_ = 44100.0f;  // copy of the rate given to prepare, for the stages
    // The audio loops' instruction set, chosen once per instance; SPOOLCRAFT_SIMD=plain
    // forces the scalar reference.
    const dsp::SimdPath simdPath_ = dsp::chooseSimdPath();
    dsp::RandomGenerator random_;
    // The parameter generation a copy of settings was read at.
    struct ReadStamp {
        uint32_t generation = 0;
        bool read = false;
        // True when the copy is to be read again; it then counts as read at `now`.
        bool renew(uint32_t now) {
            if (read && now == generation) return false;
            generation = now;
            read = true;
            return true;
        }
    };
    // [audio] only: the settings refreshBlockSettings and noteSettings keep.
    VoiceRenderSettings renderSettings_;
    ChainSettings chainSettings_;
    ReadStamp blockSettingsStamp_;
    NoteSettings noteSettings_;
    ReadStamp noteSettingsStamp_;

    static void logTapeMessage(const char* text) noexcept;
};

// The factory the entry point hands to the framework: a new instrument on the heap. May throw.
mpc::Plugin* createInstrument();

}  // namespace spoolcraft
