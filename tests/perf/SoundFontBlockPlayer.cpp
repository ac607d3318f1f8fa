// The block script through FluidSynth, the SF2 player the instrument is compared with: the
// same MIDI at the same frames, rendered in spans between the events as the instrument
// renders them. What the instrument's host does besides MIDI has a nearest match here:
// moving every parameter sends the common sound controllers, loading a state is the
// player's system reset.
#include "tests/perf/BlockPlayer.h"

#ifdef SPOOLCRAFT_BLOCKS_FLUIDSYNTH

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tests/perf/BenchScenario.h"

namespace spoolcraft::test::perf {

namespace {

// Modulation, volume, pan, expression, resonance, release, attack, brightness, reverb and
// chorus sends.
constexpr std::array<int, 10> kMovedControllers = {1, 7, 10, 11, 71, 72, 73, 74, 91, 93};

// Owns one FluidSynth synthesiser and the two channel buffers it renders into. open must succeed
// before any other call, since the block methods use the synthesiser without checking it.
class SoundFontPlayer : public BlockPlayer {
public:
    // The synthesiser goes first because it still refers to its settings. Either pointer may be
    // null when open stopped early.
    ~SoundFontPlayer() override {
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    bool open(const std::string& path, std::string& error) {
        // Silences warnings, information and debug output for the whole process; errors are still
        // logged.
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        settings_ = new_fluid_settings();
        if (!settings_) return fail(error, "no FluidSynth settings");
        // The settings come before the synthesiser is created, since it takes its sample rate and
        // core count from them at that point.
        fluid_settings_setnum(settings_, "synth.sample-rate", kBenchRateHz);
        fluid_settings_setint(settings_, "synth.reverb.active", 1);
        fluid_settings_setint(settings_, "synth.chorus.active", 1);
        // Without the API's locking, all calls must come from one thread; with one core, rendering
        // also stays on the caller's thread, where its cost is counted.
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return fail(error, "no FluidSynth synthesiser");
        // The 1 makes FluidSynth reassign the channels' presets, so they pick up the new
        // SoundFont.
        if (fluid_synth_sfload(synth_, path.c_str(), 1) == FLUID_FAILED)
            return fail(error, "the SoundFont " + path + " does not load");
        return true;
    }

    void prepareBlock(const ScriptBlock& block) override {
        if (block.moveParameters) {
            // Alternates between 65 and 66, so each block in a run of moves brings a changed
            // value.
            const int value = 64 + 1 + block.blockInPhase % 2;
            for (int controller : kMovedControllers) fluid_synth_cc(synth_, 0, controller, value);
        }
        if (block.loadState) fluid_synth_system_reset(synth_);
    }

    // Applies the events here and not in prepareBlock, so their cost counts as part of the block.
    // They must be in frame order and lie inside the block. An event at frame 40 gives the spans 0
    // to 40 and 40 to 128; events sharing a frame cause no empty render between them.
    void renderBlock(const ScriptBlock& block) override {
        int position = 0;
        for (const test::MidiMessage& message : block.events) {
            if (message.frame > position) {
                render(position, message.frame);
                position = message.frame;
            }
            apply(message);
        }
        render(position, kBenchBlockFrames);
    }

    // Each renderBlock overwrites both buffers in full, so this sees the last block only, or zeros
    // before the first.
    double lastPeak(bool& finite, uint64_t& checksum) const override {
        return inspectChannels({std::span<const float>(left_), std::span<const float>(right_)}, finite, checksum);
    }

private:
    static bool fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }

    void render(int from, int to) {
        // Both channels are written from index `from` with a stride of 1, so successive spans join
        // up in the buffers.
        fluid_synth_write_float(synth_, to - from, left_.data(), from, 1, right_.data(), from, 1);
    }

    void apply(const test::MidiMessage& m) {
        const int channel = m.status & 0x0F;
        switch (m.status & 0xF0) {
            case 0x90:
                // In MIDI a note-on with velocity 0 means note-off, hence the fall-through.
                if (m.data2 > 0) {
                    fluid_synth_noteon(synth_, channel, m.data1, m.data2);
                    break;
                }
                [[fallthrough]];
            case 0x80: fluid_synth_noteoff(synth_, channel, m.data1); break;
            // All notes off arrives here too, as controller 123.
            case 0xB0: fluid_synth_cc(synth_, channel, m.data1, m.data2); break;
            case 0xC0: fluid_synth_program_change(synth_, channel, m.data1); break;
            default: break;
        }
    }

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::array<float, kBenchBlockFrames> left_{};
    std::array<float, kBenchBlockFrames> right_{};
};

}  // namespace

std::unique_ptr<BlockPlayer> makeSoundFontPlayer(const std::string& soundFontPath, std::string& error) {
    auto player = std::make_unique<SoundFontPlayer>();
    // On failure the player's destructor frees whatever open had already created.
    if (!player->open(soundFontPath, error)) return nullptr;
    return player;
}

}  // namespace spoolcraft::test::perf

#else

namespace spoolcraft::test::perf {

// Keeps the same signature, so callers link either way and learn from the null result and the
// message that there is no player to compare with.
std::unique_ptr<BlockPlayer> makeSoundFontPlayer(const std::string&, std::string& error) {
    error = "this build has no FluidSynth (libfluidsynth-dev was not found when it was configured)";
    return nullptr;
}

}  // namespace spoolcraft::test::perf

#endif
