/*
 * Renders a model's tapes from a SoundFont or a VST2 instrument and writes them into a plug-in
 * folder. runSample checks the settings, opens the one source that was named, has sampleModel
 * render everything into memory, and only then writes the files. One BuildSummary goes along from
 * opening to printing and gathers the warnings on the way. As in the report command, the options
 * are shared between the parser and the returned function.
 */
#include "tools/tapes/SampleCommand.h"

#include <iostream>
#include <memory>

#include "tools/common/ExitCodes.h"
#include "tools/common/ToolError.h"
#include "tools/common/UnitOption.h"
#include "tools/render/ProgressBar.h"
#include "tools/tapes/ModelSampling.h"
#include "tools/tapes/SoundFontSource.h"
#include "tools/tapes/TapeSetBuilder.h"
#include "tools/tapes/VstSource.h"

namespace spoolcraft::tools {

namespace {

struct SampleOptions {
    std::string model;
    std::string folder;
    std::string soundFont;
    std::string preset;
    std::string vst;
    HostOptions host;
    SampleSettings settings;
    // The two times are kept as text because they may carry a unit. runSample parses them into
    // settings, so the defaults take the same way as typed values.
    std::string holdText = "4";
    std::string releaseText = "0.5";
    bool quiet = false;
};

// Sorts out which source is meant before either is opened. The warnings list is handed on only for
// a VST instrument, so it stays empty for a SoundFont.
std::unique_ptr<SoundSource> openSource(const SampleOptions& options, std::vector<std::string>& warnings) {
    // The two emptiness tests are equal when neither option is given and also when both are, so
    // one comparison refuses both cases.
    if (options.soundFont.empty() == options.vst.empty()) throw UsageError("give either --sf2 FILE or --vst PLUGIN.so");
    if (!options.soundFont.empty()) {
        if (options.preset.empty())
            throw UsageError("--sf2 needs --preset (a GM program number, BANK:PROGRAM or a name)");
        return openSoundFont(options.soundFont, options.preset);
    }
    return openVstInstrument(options.vst, options.host, warnings);
}

// Takes the options by non-const reference because the parsed times are written back into
// settings. The times and the velocity are checked before the source is opened, so a mistake there
// is reported without loading a SoundFont or plug-in first.
int runSample(SampleOptions& options) {
    const int model = modelIndexOf(options.model);
    options.settings.holdSeconds = unitOption(options.holdText, "--hold", "s", 0.1, 60.0);
    options.settings.releaseSeconds = unitOption(options.releaseText, "--release", "s", 0.0, 30.0);
    if (options.settings.velocity < 1 || options.settings.velocity > 127)
        throw UsageError("--velocity must lie between 1 and 127");
    std::vector<std::string> sourceWarnings;
    std::unique_ptr<SoundSource> source = openSource(options, sourceWarnings);

    // Without a terminal on standard error there is no bar, which keeps its redraws out of a
    // redirected log.
    ProgressBar bar(!options.quiet && ProgressBar::standardErrorIsTerminal());
    BuildSummary summary;
    // This assigns the list and does not append to it, so it has to come before the calls that
    // receive the summary; later it would wipe out the warnings they added.
    summary.warnings = sourceWarnings;
    const ModelTapes tapes =
        sampleModel(*source, model, options.settings, summary, [&](int done, int total) { bar.update(done, total); });
    // Reached only when sampleModel has returned the complete set, so an exception while rendering
    // leaves this write undone.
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
    command->footer(exitStatusHelp());
    command->add_option("--model", options->model, "choir, cello, flute or violins")->required();
    command->add_option("folder", options->folder, "the plug-in folder to write into (created when missing)")
        ->required();
    command->add_option("--sf2", options->soundFont, "a SoundFont file, played with libfluidsynth");
    command->add_option("--preset", options->preset,
                        "with --sf2: a GM program number 0..127 as a program change sends it (73 is the flute), "
                        "BANK:PROGRAM, or a preset name");
    command->add_option("--vst", options->vst, "a VST2 instrument .so");
    // With --vst: the program, state and parameters, read as spoolcraft-render reads them.
    addHostOptions(*command, options->host);
    command->add_option("--hold", options->holdText,
                        "how long each key is held, 0.1 to 60 s, in seconds bare or with s or ms (4; 1500ms)");
    command->add_option("--release", options->releaseText,
                        "how long is rendered after the note-off, 0 to 30 s, bare or with s or ms (0.5)");
    command->add_option("--velocity", options->settings.velocity, "note-on velocity 1..127 (default 100)");
    command->add_flag("--synth-clicks", options->settings.synthClicks,
                      "write synthesised key clicks instead of short notes of the source");
    command->add_flag("--normalise", options->settings.normalise,
                      "bring every tape's peak to -1 dBFS (else one gain for the set)");
    command->add_flag("-q,--quiet", options->quiet, "no progress bar and no summary: only warnings and errors");
    // The -1 tells the caller that another subcommand was chosen. It cannot be mistaken for a
    // result of runSample, which returns 0 or throws.
    return [command, options]() -> int { return command->parsed() ? runSample(*options) : -1; };
}

}  // namespace spoolcraft::tools
