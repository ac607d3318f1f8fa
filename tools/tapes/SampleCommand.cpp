#include "tools/tapes/SampleCommand.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"
#include "tools/render/ProgressBar.h"
#include "tools/tapes/SoundFontSource.h"
#include "tools/tapes/SourceWarnings.h"
#include "tools/tapes/TapeAnalysis.h"
#include "tools/tapes/TapeSetBuilder.h"
#include "tools/tapes/VstSource.h"

namespace spoolcraft::tools {

namespace {

constexpr float kSetPeak = 0.891251f;  // -1 dBFS for the loudest key
// Clicks are short notes spread over the range, cut and faded: the source's own attack.
constexpr double kClickHoldSeconds = 0.03;
constexpr double kClickSeconds = 0.15;
constexpr int kClickFadeSamples = 441;

struct SampleOptions {
    std::string model;
    std::string folder;
    std::string soundFont;
    std::string preset;
    std::string vst;
    HostOptions host;
    double holdSeconds = 4.0;
    double releaseSeconds = 0.5;
    int velocity = 100;
    bool synthClicks = false;
    bool normalise = false;
    bool quiet = false;
};

std::unique_ptr<SoundSource> openSource(const SampleOptions& options, std::vector<std::string>& warnings) {
    if (options.soundFont.empty() == options.vst.empty()) throw ToolError("give either --sf2 FILE or --vst PLUGIN.so");
    if (!options.soundFont.empty()) {
        if (options.preset.empty()) throw ToolError("--sf2 needs --preset (a GM program number, BANK:PROGRAM or a name)");
        return openSoundFont(options.soundFont, options.preset);
    }
    return openVstInstrument(options.vst, options.host, warnings);
}

std::vector<float> clickFrom(SoundSource& source, int click, int velocity) {
    NoteRequest note;
    note.key = 43 + (click - 1) * 5;
    note.velocity = velocity;
    note.holdSeconds = kClickHoldSeconds;
    note.tailSeconds = kClickSeconds - kClickHoldSeconds;
    std::vector<float> samples = source.renderNote(note);
    samples.resize(static_cast<size_t>(kClickSeconds * 44100.0), 0.0f);
    for (int i = 0; i < kClickFadeSamples; ++i) {
        samples[samples.size() - static_cast<size_t>(kClickFadeSamples) + static_cast<size_t>(i)] *=
            1.0f - static_cast<float>(i + 1) / kClickFadeSamples;
    }
    return samples;
}

int runSample(const SampleOptions& options) {
    const int model = modelIndexOf(options.model);
    if (!(options.holdSeconds > 0.1 && options.holdSeconds <= 60.0)) throw ToolError("--hold must lie between 0.1 and 60 seconds");
    if (!(options.releaseSeconds >= 0.0 && options.releaseSeconds <= 30.0)) throw ToolError("--release must lie between 0 and 30 seconds");
    if (options.velocity < 1 || options.velocity > 127) throw ToolError("--velocity must lie between 1 and 127");
    std::vector<std::string> openingWarnings;
    std::unique_ptr<SoundSource> source = openSource(options, openingWarnings);

    ProgressBar bar(!options.quiet && ProgressBar::standardErrorIsTerminal());
    const int steps = kNoteSlotCount + (options.synthClicks ? 0 : kClickCount);
    int done = 0;
    std::map<int, std::vector<float>> recordings;
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
        recordings[key] = source->renderNote({key, options.velocity, options.holdSeconds, options.releaseSeconds});
        bar.update(++done, 2 * steps);
    }
    std::array<std::optional<std::vector<float>>, kClickCount> clicks{};
    if (!options.synthClicks) {
        for (int click = 1; click <= kClickCount; ++click) {
            clicks[static_cast<size_t>(click - 1)] = clickFrom(*source, click, options.velocity);
            bar.update(++done, 2 * steps);
        }
    }
    const std::vector<std::string> renderWarnings = sourceWarnings(recordings);
    openingWarnings.insert(openingWarnings.end(), renderWarnings.begin(), renderWarnings.end());
    // A source's latency or silent start is cut as import cuts a take's lead-in.
    std::vector<std::string> notes;
    double longestCut = 0.0;
    int keysCut = 0;
    for (auto& [key, samples] : recordings) {
        if (const int64_t removed = trimLeadIn(samples, 44100.0); removed > 0) {
            longestCut = std::max(longestCut, static_cast<double>(removed) / 44100.0);
            ++keysCut;
        }
    }
    if (keysCut > 0) {
        notes.push_back(std::to_string(keysCut) + " keys began with silence, up to " + formatFixed(longestCut, 2) +
                        " s: cut, so they start at once");
    }
    // One gain for the whole set keeps the source's balance between keys.
    float peak = 0.0f;
    for (const auto& [key, samples] : recordings) {
        for (float x : samples) peak = std::max(peak, std::fabs(x));
    }
    if (peak <= 0.0f) throw ToolError("the source stayed silent: " + source->description());
    const float gain = kSetPeak / peak;
    for (auto& [key, samples] : recordings) {
        for (float& x : samples) x *= gain;
    }
    for (auto& click : clicks) {
        if (!click) continue;
        float clickPeak = 0.0f;
        for (float x : *click) clickPeak = std::max(clickPeak, std::fabs(x));
        for (float& x : *click) x *= clickPeak > 0.0f ? 0.5f / clickPeak : 0.0f;
    }

    BuildOptions build;
    build.normalise = options.normalise;
    BuildSummary summary;
    summary.warnings = openingWarnings;
    summary.notes = notes;
    ModelTapes tapes = buildModelTapes(model, recordings, clicks, build, summary,
                                       [&](int keysDone, int) { bar.update(steps + keysDone, 2 * steps); });
    tapes.comment = "sampled from " + source->description();
    const WriteOutcome written = writeModelTapes(options.folder, tapes);
    bar.finish();
    noteWriteOutcome(written, options.model, summary);
    printSummary(options.model, tapes, summary, options.quiet);
    return 0;
}

}  // namespace

std::function<int()> addSampleCommand(CLI::App& app) {
    auto options = std::make_shared<SampleOptions>();
    CLI::App* command = app.add_subcommand(
        "sample", "render every key 43..77 and eight clicks of a model from a SoundFont or a VST2 instrument");
    command->add_option("--model", options->model, "choir, cello, flute or violins")->required();
    command->add_option("folder", options->folder, "the plug-in folder to write into (created when missing)")->required();
    command->add_option("--sf2", options->soundFont, "a SoundFont file, played with libfluidsynth");
    command->add_option("--preset", options->preset,
                        "with --sf2: a GM program number 0..127 as a program change sends it (73 is the flute), "
                        "BANK:PROGRAM, or a preset name");
    command->add_option("--vst", options->vst, "a VST2 instrument .so");
    // With --vst: the program, state and parameters, read as spoolcraft-render reads them.
    addHostOptions(*command, options->host);
    command->add_option("--hold", options->holdSeconds, "seconds each key is held (default 4)");
    command->add_option("--release", options->releaseSeconds, "seconds rendered after the note-off (default 0.5)");
    command->add_option("--velocity", options->velocity, "note-on velocity 1..127 (default 100)");
    command->add_flag("--synth-clicks", options->synthClicks, "write synthesised key clicks instead of short notes of the source");
    command->add_flag("--normalise", options->normalise, "bring every tape's peak to -1 dBFS (else one gain for the set)");
    command->add_flag("-q,--quiet", options->quiet, "no progress bar and no summary: only warnings and errors");
    return [command, options]() -> int { return command->parsed() ? runSample(*options) : -1; };
}

}  // namespace spoolcraft::tools
