#include "tools/tapes/VstSource.h"

#include <cmath>

#include "tools/common/ToolError.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/PluginCatalog.h"
#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {

namespace {

class VstSource final : public SoundSource {
public:
    VstSource(const std::string& path, const HostOptions& options, std::vector<std::string>& warnings) {
        // The files first, so that their mistakes show before the plug-in is loaded.
        const HostInputs inputs = readHostInputs(options);
        plugin_ = PluginInstance::load(path);
        // As spoolcraft-render: an effect played from MIDI with silence at its inputs renders
        // silence (or its own noise), which would make 35 alike, pitchless tapes.
        if ((plugin_->effect().flags & vst::effFlagsIsSynth) == 0) {
            throw ToolError(inQuotes(path) +
                            " is an effect, not an instrument (its flags do not mark it as a synth): "
                            "it has nothing to play from MIDI notes, so there is nothing to sample");
        }
        const PluginCatalog catalog = PluginCatalog::read(*plugin_);
        for (const HostMessage& message : applyHostOptions(*plugin_, catalog, options, inputs)) {
            if (message.kind == HostMessage::Kind::Warning) warnings.push_back(message.text);
        }
        description_ = "VST " + path + (options.program.empty() ? "" : " program " + options.program);
    }

    std::vector<float> renderNote(const NoteRequest& note) override {
        Score score;
        TimedMidiEvent on;
        on.bytes[0] = 0x90;
        on.bytes[1] = static_cast<uint8_t>(note.key);
        on.bytes[2] = static_cast<uint8_t>(note.velocity);
        TimedMidiEvent off = on;
        off.seconds = note.holdSeconds;
        off.bytes[0] = 0x80;
        off.bytes[2] = 0;
        score.events = {on, off};
        score.endSeconds = note.holdSeconds;
        RenderSettings settings;
        settings.sampleRate = 44100.0;
        settings.tail.automatic = false;  // every key gets the same release time
        settings.tail.seconds = note.tailSeconds;
        std::vector<float> mono;
        const int channels = plugin_->numOutputs();
        renderScore(*plugin_, score, settings, [&](const float* const* outputs, int frames) {
            for (int i = 0; i < frames; ++i) {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c) sum += outputs[c][i];
                // A plug-in's NaN or infinity must not reach a tape.
                mono.push_back(std::isfinite(sum) ? static_cast<float>(sum / channels) : 0.0f);
            }
        });
        return mono;
    }

    std::string description() const override { return description_; }

private:
    std::unique_ptr<PluginInstance> plugin_;
    std::string description_;
};

}  // namespace

std::unique_ptr<SoundSource> openVstInstrument(const std::string& path, const HostOptions& options,
                                               std::vector<std::string>& warnings) {
    return std::make_unique<VstSource>(path, options, warnings);
}

}  // namespace spoolcraft::tools
