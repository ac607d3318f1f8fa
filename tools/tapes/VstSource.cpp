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
    VstSource(const std::string& path, const std::string& program, const std::vector<std::string>& settings)
        : plugin_(PluginInstance::load(path)) {
        const PluginCatalog catalog = PluginCatalog::read(*plugin_);
        if (!program.empty()) plugin_->setProgram(catalog.findProgram(program));
        for (const std::string& setting : settings) applyParameterText(*plugin_, catalog, setting);
        description_ = "VST " + path + (program.empty() ? "" : " program " + program);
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
        settings.tailSeconds = note.tailSeconds;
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

std::unique_ptr<SoundSource> openVstInstrument(const std::string& path, const std::string& program,
                                               const std::vector<std::string>& settings) {
    return std::make_unique<VstSource>(path, program, settings);
}

}  // namespace spoolcraft::tools
