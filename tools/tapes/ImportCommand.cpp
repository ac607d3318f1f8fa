/*
 * Builds one model's tapes from a folder of recordings and writes them into a plug-in folder.
 * runImport goes through the files twice: first those whose click number or key is known from the
 * name or from --key, then the rest, keyed by measured pitch. Both passes fill the same maps of
 * samples and sources, and collect notes and warnings in one BuildSummary. The tapes are then
 * built, described and written, in that order, since the fill notes depend on the build.
 */
#include "tools/tapes/ImportCommand.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "tapes/PluginFolder.h"
#include "tapes/TapeLoading.h"
#include "tapes/WavReader.h"
#include "tools/common/DecimalText.h"
#include "tools/common/ExitCodes.h"
#include "tools/common/PrintableText.h"
#include "tools/common/ToolError.h"
#include "tools/render/ProgressBar.h"
#include "tools/tapes/FillNotes.h"
#include "tools/tapes/KeyName.h"
#include "tools/tapes/Recording.h"
#include "tools/tapes/TapeAnalysis.h"
#include "tools/tapes/TapeSetBuilder.h"

namespace spoolcraft::tools {

namespace {

namespace fs = std::filesystem;

// The rate that recordings are brought to before trimming and pitch measurement, and the one used
// to turn sample counts into seconds: 11025 samples are 0.25 s.
constexpr double kTapeRate = 44100.0;

struct ImportOptions {
    std::string model;
    std::string recordings;
    std::string folder;
    std::vector<std::string> keyAssignments;  // "FILE=KEY"
    bool normalise = false;
    bool quiet = false;
};

// The whole stem must match, so a longer name that merely contains a click's stem is not taken as
// a click.
std::optional<int> clickNumberOf(const std::string& stem) {
    for (int click = 1; click <= kClickCount; ++click) {
        if (stem == clickTapeStem(click)) return click;
    }
    return std::nullopt;
}

std::map<std::string, int> parseKeyAssignments(const std::vector<std::string>& assignments) {
    std::map<std::string, int> keys;
    for (const std::string& assignment : assignments) {
        // Split at the last '=', so a file name may contain one itself: "a=b.wav=60" gives
        // "a=b.wav" key 60.
        const size_t equals = assignment.rfind('=');
        // The key text goes through the same parser as file names, so both accept the same
        // spellings.
        const std::optional<int> key =
            equals == std::string::npos ? std::nullopt : keyFromFileName(assignment.substr(equals + 1));
        if (!key)
            throw UsageError("--key " + inQuotes(assignment) +
                             ": expected FILE=KEY, KEY a MIDI number or a note name like C#3");
        // When a file is assigned twice, the later assignment wins.
        keys[assignment.substr(0, equals)] = *key;
    }
    return keys;
}

// The ratio is target rate over recorded rate: a 22050 Hz recording gives 2.0, one already at
// 44100 Hz gives 1.0.
std::vector<float> at44k(const Recording& recording) {
    return resampled(recording.mono, kTapeRate / recording.sampleRateHz);
}

std::string dbText(double db) { return formatFixed(db, 1) + " dBFS"; }

// A take as a tape is made from it: at 44.1 kHz, its level checked, its lead-in cut.
std::vector<float> takeOf(const Recording& recording, const std::string& name, BuildSummary& summary) {
    std::vector<float> samples = at44k(recording);
    const LevelFacts level = levelOf(samples);
    // Tested before nearSilent, so an all-zero take gets its own message instead of one quoting a
    // peak level.
    if (level.silent()) throw ToolError(inQuotes(name) + " is silent: every sample is zero");
    if (level.nearSilent()) {
        throw ToolError(inQuotes(name) + " is near-silent: its peak is " + dbText(level.peakDbfs) + ", below " +
                        dbText(kNearSilentDbfs) + "; record it louder, or leave it out");
    }
    // Trims the samples in place and notes the cut only when something was removed.
    if (const int64_t removed = trimLeadIn(samples, kTapeRate); removed > 0) {
        summary.notes.push_back(inQuotes(name) + ": " + formatFixed(static_cast<double>(removed) / kTapeRate, 2) +
                                " s of silence before its sound cut, so its keys start at once");
    }
    return samples;
}

// Gives the frequency, the nearest key and the distance from that key in cents, so the user can
// judge how sure the reading is.
std::string pitchText(const PitchReading& pitch) {
    const int key = nearestKeyOf(pitch.hz);
    return formatFixed(pitch.hz, 1) + " Hz, key " + std::to_string(key) + " (" + noteNameOf(key) + " " +
           centsText(centsFromKey(pitch.hz, key)) + ")";
}

// Warnings let the import go on; a thrown ToolError ends it. A problem with a file the user named
// by key or click stops the run, while a file without a key is mostly skipped with a warning.
int runImport(const ImportOptions& options) {
    const int model = modelIndexOf(options.model);
    std::error_code error;
    if (!fs::is_directory(options.recordings, error)) {
        throw ToolError("the recordings folder " + inQuotes(options.recordings) + " does not exist");
    }
    std::map<std::string, int> assigned = parseKeyAssignments(options.keyAssignments);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(options.recordings, error)) {
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    // Directory order is not defined. Sorting keeps warnings in a steady order and decides which
    // of two unnamed takes with the same pitch is kept: the first by name.
    std::sort(files.begin(), files.end());

    // Everything is read and checked before anything is written.
    BuildSummary summary;
    std::map<int, std::vector<float>> recordings;
    // Holds the same keys as recordings: each take that is accepted is entered in both, and this
    // map serves to detect duplicates.
    std::map<int, TakeSource> recordedFrom;
    std::array<std::optional<std::vector<float>>, kClickCount> clicks{};
    std::vector<fs::path> unnamed;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const auto given = assigned.find(name);
        const std::optional<int> click = clickNumberOf(file.stem().string());
        // A key given with --key wins over one in the file name.
        const std::optional<int> key =
            given != assigned.end() ? std::optional<int>(given->second) : keyFromFileName(name);
        // Assignments are struck off as their files turn up; what is left at the end names no file
        // in the folder.
        if (given != assigned.end()) assigned.erase(given);
        if (!click && !key) {
            unnamed.push_back(file);
            continue;
        }
        // Not caught here, unlike in the second pass: a file named as a key or click that cannot
        // be read ends the import.
        const Recording recording = readRecording(file.string());
        std::vector<float> samples = takeOf(recording, name, summary);
        // A click name takes precedence over a key, and clicks skip the duplicate-key and pitch
        // checks.
        if (click) {
            clicks[static_cast<size_t>(*click - 1)] = std::move(samples);
            continue;
        }
        if (recordedFrom.count(*key) != 0) {
            throw ToolError("two recordings for key " + std::to_string(*key) + ": " +
                            inQuotes(recordedFrom[*key].name) + " and " + inQuotes(name));
        }
        // The name stays in charge: a clear pitch too far from the named key only adds a warning,
        // and without a clear pitch nothing is compared.
        const PitchReading pitch = measureFundamental(samples, kTapeRate);
        if (pitch.found && std::fabs(centsFromKey(pitch.hz, *key)) > kMislabelledCents) {
            summary.warnings.push_back(inQuotes(name) + " is for key " + std::to_string(*key) + " (" +
                                       noteNameOf(*key) + ") but sounds at " + pitchText(pitch) + ": " +
                                       centsText(centsFromKey(pitch.hz, *key)) + " off; rename it, or give --key " +
                                       printable(name) + "=KEY");
        }
        recordedFrom[*key] = {name, recording.sampleRateHz};
        recordings[*key] = std::move(samples);
    }
    // Takes without a key in their name are keyed by their pitch, once the named ones are in.
    for (const fs::path& file : unnamed) {
        const std::string name = file.filename().string();
        Recording recording;
        // A file without a key may be something other than audio, such as a text file left in the
        // folder, so failing to read it is only a warning.
        try {
            recording = readRecording(file.string());
        } catch (const ToolError& notARecording) {
            summary.warnings.push_back("ignored " + inQuotes(name) + ": no key in its name, and not a recording (" +
                                       notARecording.what() + ")");
            continue;
        }
        std::vector<float> samples = at44k(recording);
        // Near-silent takes are not measured; the default reading then leads to the same "no clear
        // pitch" warning below.
        const PitchReading pitch =
            levelOf(samples).nearSilent() ? PitchReading{} : measureFundamental(samples, kTapeRate);
        // -1 stands for no pitch. The range test below also drops pitches whose nearest key lies
        // outside 0..127.
        const int key = pitch.found ? nearestKeyOf(pitch.hz) : -1;
        if (key < 0 || key > 127) {
            summary.warnings.push_back("ignored " + inQuotes(name) +
                                       ": no key in its name, and no clear pitch to key it by");
            continue;
        }
        // A measured pitch is weaker evidence than a name, so a clash drops this take with a
        // warning, where two named takes for one key are an error.
        if (recordedFrom.count(key) != 0) {
            summary.warnings.push_back("ignored " + inQuotes(name) + ": no key in its name, and its pitch (" +
                                       pitchText(pitch) + ") is that of " + inQuotes(recordedFrom[key].name));
            continue;
        }
        summary.warnings.push_back(inQuotes(name) + " has no key in its name: keyed by its pitch, " + pitchText(pitch) +
                                   "; give --key " + printable(name) + "=KEY to choose another");
        recordedFrom[key] = {name, recording.sampleRateHz};
        // Starts again from the recording so that this take gets the same level check and lead-in
        // cut as the named ones.
        recordings[key] = takeOf(recording, name, summary);
    }
    // Can be checked only after the first pass, which has looked up each file's name.
    if (!assigned.empty())
        throw ToolError("--key names " + inQuotes(assigned.begin()->first) + ", which is not in the recordings folder");
    // Clicks alone are not enough: at least one keyed take is needed to make tapes from.
    if (recordings.empty()) {
        throw ToolError(
            "no recording in " + inQuotes(options.recordings) +
            " is named by its key (60.wav, C4.wav, cello_C#3.flac), given with --key, or has a clear pitch");
    }
    BuildOptions build;
    build.normalise = options.normalise;
    // Clicks without a recording: the folder's own where it has them, else synthesised ones.
    const std::string content = contentFolderFor(options.folder);
    for (int click = 1; click <= kClickCount; ++click) {
        std::vector<int16_t> kept;
        // A click is kept from the folder only if no recording replaces it and the existing tape
        // loads. The loaded samples are not used further; loading serves as the test.
        build.keepFolderClicks[static_cast<size_t>(click - 1)] =
            !clicks[static_cast<size_t>(click - 1)] &&
            loadTape(joinContentPath(content, tapeRelativePath(kModelKeys[model], clickTapeStem(click))), kept);
    }
    for (const auto& [key, source] : recordedFrom) {
        // Such takes stay in recordings, so the build can still draw on them.
        if (key < kFirstTapeKey || key > kLastTapeKey) {
            summary.warnings.push_back(inQuotes(source.name) + " is for key " + std::to_string(key) +
                                       ", outside 43..77: used only to fill nearby keys");
        }
    }
    ProgressBar bar(!options.quiet && ProgressBar::standardErrorIsTerminal());
    ModelTapes tapes = buildModelTapes(model, recordings, clicks, build, summary,
                                       [&](int done, int total) { bar.update(done, total); });
    // Must follow the build: it reads summary.keys, which nothing earlier in this function fills.
    const std::vector<std::string> notes = fillNotes(summary, recordedFrom);
    summary.notes.insert(summary.notes.end(), notes.begin(), notes.end());
    // Set before writing, because writeModelTapes is given the whole ModelTapes.
    tapes.comment = "imported from " + options.recordings;
    const WriteOutcome written = writeModelTapes(options.folder, tapes);
    bar.finish();
    noteWriteOutcome(written, options.model, summary);
    printSummary(options.model, tapes, summary, options.quiet);
    return 0;
}

}  // namespace

std::function<int()> addImportCommand(CLI::App& app) {
    // Shared with the returned function, because CLI11 fills these fields during parsing, after
    // this function has returned.
    auto options = std::make_shared<ImportOptions>();
    CLI::App* command =
        app.add_subcommand("import", "make one model's tapes and tapes.txt section from a folder of recordings");
    command->footer(exitStatusHelp());
    command->add_option("--model", options->model, "choir, cello, flute or violins")->required();
    command
        ->add_option("recordings", options->recordings,
                     "folder of recordings named by key: 60.wav, C4.wav, cello_C#3.flac (C4 = 60), click1..click8")
        ->required();
    command->add_option("folder", options->folder, "the plug-in folder to write into (created when missing)")
        ->required();
    command
        ->add_option("--key", options->keyAssignments,
                     "FILE=KEY: the key of a recording whose name does not say it; repeatable")
        ->allow_extra_args(false);
    command->add_flag("--normalise", options->normalise, "bring every tape's peak to -1 dBFS");
    command->add_flag("-q,--quiet", options->quiet, "no progress bar and no summary: only warnings and errors");
    return [command, options]() -> int { return command->parsed() ? runImport(*options) : -1; };
}

}  // namespace spoolcraft::tools
