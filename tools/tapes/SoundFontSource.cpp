/*
 * Plays one preset of a SoundFont through fluidsynth and returns each note as mono samples. The
 * constructor does the work that is needed once: it configures the synth, loads the font and
 * settles which preset is meant. renderNote then resets the synth, selects that preset again and
 * renders block by block, with the note-off placed at an exact frame. All notes share the one
 * synth, so they have to be rendered one after another.
 */
#include "tools/tapes/SoundFontSource.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "tapes/BoundedFile.h"
#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

constexpr int kBlockFrames = 512;
constexpr double kRate = 44100.0;
// The largest SoundFonts in use are some hundreds of MB.
constexpr size_t kMaxSoundFontBytes = size_t{2} << 30;

struct PresetId {
    int bank = 0;
    int program = 0;
    std::string name;
};

// Folds ASCII letters only: 'C' is 0x43, and setting bit 0x20 gives 0x63, 'c'. Other bytes must
// match exactly. The sizes are compared first because std::equal gets no end for b and would read
// past a shorter one.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x | 0x20 : x) == (y >= 'A' && y <= 'Z' ? y | 0x20 : y);
           });
}

class SoundFontSource final : public SoundSource {
public:
    SoundFontSource(const std::string& path, const std::string& preset) : path_(path) {
        settings_.reset(new_fluid_settings());
        if (!settings_) throw ToolError("cannot start fluidsynth");
        // The settings are made before the synth because new_fluid_synth reads them when it is
        // created. The rate must equal kRate, which renderNote uses to turn seconds into frames.
        fluid_settings_setnum(settings_.get(), "synth.sample-rate", kRate);
        fluid_settings_setint(settings_.get(), "synth.reverb.active", 0);
        fluid_settings_setint(settings_.get(), "synth.chorus.active", 0);
        fluid_settings_setnum(settings_.get(), "synth.gain", 1.0);
        fluid_settings_setint(settings_.get(), "synth.cpu-cores", 1);
        synth_.reset(new_fluid_synth(settings_.get()));
        if (!synth_) throw ToolError("cannot start fluidsynth");
        // fluidsynth opens the path itself: a FIFO or a device named as the SoundFont is
        // refused first, so that it cannot hold the tool.
        FileRead opened;
        size_t fileSize = 0;
        // The descriptor serves only to test the path and is closed again at once; fluidsynth then
        // opens the file by name.
        const int descriptor = openBoundedFile(path, kMaxSoundFontBytes, opened, fileSize);
        if (descriptor < 0)
            throw ToolError("cannot load the SoundFont " + inQuotes(path) + ": " +
                            describeFileRead(opened, kMaxSoundFontBytes));
        ::close(descriptor);
        fontId_ = fluid_synth_sfload(synth_.get(), path.c_str(), 1);
        if (fontId_ == FLUID_FAILED) throw ToolError("cannot load the SoundFont " + inQuotes(path));
        // choose walks the presets of the loaded font, so it can run only after fontId_ is set.
        // Selecting the result here lets a refused preset fail at opening and not at the first
        // note.
        preset_ = choose(preset);
        if (fluid_synth_program_select(synth_.get(), 0, fontId_, preset_.bank, preset_.program) != FLUID_OK) {
            throw ToolError("the SoundFont " + inQuotes(path) + " refused preset " + inQuotes(preset));
        }
    }

    std::vector<float> renderNote(const NoteRequest& note) override {
        // The reset ends whatever still sounds from the note before, so each note starts from
        // silence. It also resets the channel's program, which is why the preset is selected
        // again.
        fluid_synth_system_reset(synth_.get());
        fluid_synth_program_select(synth_.get(), 0, fontId_, preset_.bank, preset_.program);
        // At the default times the hold is 4 * 44100 = 176400 frames and the tail 0.5 * 44100 =
        // 22050, so 198450 frames are rendered.
        const auto holdFrames = static_cast<int64_t>(std::llround(note.holdSeconds * kRate));
        const auto totalFrames = holdFrames + static_cast<int64_t>(std::llround(note.tailSeconds * kRate));
        std::vector<float> mono;
        mono.reserve(static_cast<size_t>(totalFrames));
        std::vector<float> left(kBlockFrames), right(kBlockFrames);
        fluid_synth_noteon(synth_.get(), 0, note.key, note.velocity);
        bool released = false;
        for (int64_t done = 0; done < totalFrames;) {
            int64_t frames = std::min<int64_t>(kBlockFrames, totalFrames - done);
            // Until the release, a block may not cross the end of the hold. With 176400 hold
            // frames, 344 full blocks reach frame 176128 and the next is cut to 272.
            if (!released) frames = std::min<int64_t>(frames, holdFrames - done);
            // Zero frames can only mean that the hold is used up, since the loop condition leaves
            // at least one frame of the total. The note-off goes out here and the loop carries on
            // with the tail. A hold of 0 gets here on the first pass. With a tail of 0 the loop
            // ends before this point, and the next note's reset ends the voice.
            if (frames == 0) {
                fluid_synth_noteoff(synth_.get(), 0, note.key);
                released = true;
                continue;
            }
            if (fluid_synth_write_float(synth_.get(), static_cast<int>(frames), left.data(), 0, 1, right.data(), 0,
                                        1) != FLUID_OK) {
                throw ToolError("fluidsynth failed to render key " + std::to_string(note.key));
            }
            // The mean of both channels never exceeds the louder one: 0.6 and 0.2 give 0.4.
            for (int64_t i = 0; i < frames; ++i)
                mono.push_back(0.5f * (left[static_cast<size_t>(i)] + right[static_cast<size_t>(i)]));
            done += frames;
        }
        return mono;
    }

    std::string description() const override {
        return "SoundFont " + path_ + " preset " + std::to_string(preset_.bank) + ":" +
               std::to_string(preset_.program) + " " + preset_.name;
    }

private:
    // Copies the list of presets first and then searches it, by numbers if the text reads as
    // numbers and otherwise by name. A preset without a name is kept with an empty one, so its
    // numbers still find it.
    PresetId choose(const std::string& wanted) {
        std::vector<PresetId> presets;
        fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_.get(), fontId_);
        fluid_sfont_iteration_start(font);
        while (fluid_preset_t* preset = fluid_sfont_iteration_next(font)) {
            const char* name = fluid_preset_get_name(preset);
            presets.push_back({fluid_preset_get_banknum(preset), fluid_preset_get_num(preset), name ? name : ""});
        }
        std::optional<PresetId> found;
        const size_t colon = wanted.find(':');
        // Without a colon the bank is 0, so "73" means bank 0, program 73, and "8:40" means bank
        // 8, program 40. If either part is not a number, the whole text, colon included, is looked
        // up as a name.
        const auto bank =
            colon == std::string::npos ? std::optional<long long>(0) : parseInteger(wanted.substr(0, colon));
        const auto program = parseInteger(colon == std::string::npos ? wanted : wanted.substr(colon + 1));
        if (bank && program) {
            for (const PresetId& p : presets) {
                // The search does not stop at a match, so the last of several equal entries wins.
                // The exact name search below behaves the same way.
                if (p.bank == *bank && p.program == *program) found = p;
            }
        } else {
            for (const PresetId& p : presets) {
                if (p.name == wanted) found = p;
            }
            // Runs after the exact search has seen every preset, so an exact name beats one that
            // differs in case. Here the first match wins, because found is then set.
            for (const PresetId& p : presets) {
                if (!found && sameIgnoringCase(p.name, wanted)) found = p;
            }
        }
        if (!found) {
            throw ToolError("the SoundFont " + inQuotes(path_) + " has no preset " + inQuotes(wanted) +
                            " (a GM program number, BANK:PROGRAM or a preset name)");
        }
        return *found;
    }

    std::string path_;
    // Owned from the moment they exist, so a constructor that throws halfway frees them; the
    // synth, declared later, goes first.
    struct SettingsDeleter {
        void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
    };
    struct SynthDeleter {
        void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
    };
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings_;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth_;
    // Set once by the constructor, like preset_, and read again for every note.
    int fontId_ = FLUID_FAILED;
    PresetId preset_;
};

}  // namespace

std::unique_ptr<SoundSource> openSoundFont(const std::string& path, const std::string& preset) {
    return std::make_unique<SoundFontSource>(path, preset);
}

}  // namespace spoolcraft::tools
