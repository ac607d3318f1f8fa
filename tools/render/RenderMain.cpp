// spoolcraft-render: renders a MIDI file, a typed phrase or the demo phrase through a VST2
// instrument into a WAV file, and answers questions about the plug-in.
#include <CLI/CLI.hpp>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "dsp/Units.h"
#include "tapes/BoundedFile.h"
#include "tools/common/DecimalText.h"
#include "tools/common/ExitStatus.h"
#include "tools/common/FileOutput.h"
#include "tools/common/GuardedMain.h"
#include "tools/common/PathRoles.h"
#include "tools/common/ProjectVersion.h"
#include "tools/common/ToolError.h"
#include "tools/common/UnitOption.h"
#include "tools/common/ValueText.h"
#include "tools/render/ElfMachine.h"
#include "tools/render/HostOptions.h"
#include "tools/render/MidiFileReader.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/PhraseParser.h"
#include "tools/render/PluginCatalog.h"
#include "tools/render/PluginInstance.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderSummary.h"
#include "tools/render/SoundFileOutput.h"
#include "tools/tapes/SilenceHints.h"

namespace spoolcraft::tools {
namespace {

// The command line as CLI11 fills it in. Values with a range or a unit stay text here, so that run
// and readScore can parse them, name the option and quote what was typed. Their defaults are text
// too and pass through the same checks.
struct Options {
    std::string pluginPath;
    std::string midiPath;
    std::string phrase;
    // Tells an empty --phrase from none at all: the first goes to the phrase parser, the second
    // falls back to the demo.
    bool phraseGiven = false;
    bool demo = false;
    // Empty means not given, as the default depends on what is played: 120 for a phrase,
    // kDemoTempoBpm for the demo.
    std::string tempoText;
    std::string velocityText = "100";
    HostOptions host;
    std::string saveStatePath;
    std::string outputPath;
    std::string formatText = "24";
    std::string typeText;
    std::string rateText = "44100";
    std::string blockText = "512";
    std::string tailText = "auto";
    std::string gainText = "0";
    bool strict = false;
    bool printDescriptor = false;
    bool listParams = false;
    bool listPrograms = false;
    bool printInfo = false;
    bool quiet = false;
    bool json = false;
    bool allowEffect = false;
    // formatText alone cannot show this, since it holds "24" by default: a typed --format 24 is
    // refused for Ogg Vorbis, the default is not.
    bool formatGiven = false;
};

// Both limits are allowed values. Unreadable text and a number out of range end in the same
// UsageError, so callers can cast the result to int as long as their limits fit one.
long long integerOption(const std::string& text, const char* option, long long low, long long high) {
    const auto value = parseInteger(text);
    if (!value || *value < low || *value > high) {
        throw UsageError(std::string(option) + " expects a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", got " + inQuotes(text));
    }
    return *value;
}

// Text already as long as the width comes back whole; nothing is cut.
std::string padRight(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string padLeft(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Goes through the catalog twice: the first pass finds the widest id and name, the second prints
// with those widths. Displays and labels are asked of the plug-in row by row, so the table shows
// what it holds at this moment, with the host options applied.
void printParameters(PluginInstance& plugin, const PluginCatalog& catalog, std::ostream& out) {
    // The starting widths are the lengths of the headings "id" and "name", so a column is at least
    // as wide as its heading.
    size_t idWidth = 2;
    size_t nameWidth = 4;
    for (const ParameterRow& row : catalog.parameters()) {
        idWidth = std::max(idWidth, row.id.size());
        nameWidth = std::max(nameWidth, row.name.size());
    }
    // "index" is five letters and two blanks, matching the padLeft to 5 and the two blanks of each
    // row; change them together.
    std::string header = "index  ";
    if (catalog.hasIds()) header += padRight("id", idWidth) + "  ";
    header += padRight("name", nameWidth) + "  value";
    out << header << '\n';
    for (const ParameterRow& row : catalog.parameters()) {
        std::string value = plugin.parameterDisplay(row.index);
        const std::string label = plugin.parameterLabel(row.index);
        if (!label.empty()) value += " " + label;
        std::string line = padLeft(std::to_string(row.index), 5) + "  ";
        if (catalog.hasIds()) line += padRight(row.id, idWidth) + "  ";
        line += padRight(row.name, nameWidth) + "  " + value;
        out << line << '\n';
    }
}

// The usual reading of a VST vendor version: thousands, hundreds and tens are major, minor
// and patch (1000 is 1.0.0); units, when not 0, a fourth part.
std::string versionText(int32_t raw) {
    // Splitting a negative number would give negative parts: -1234 / 100 % 10 is -2.
    if (raw < 0) return std::to_string(raw);
    std::string text =
        std::to_string(raw / 1000) + "." + std::to_string(raw / 100 % 10) + "." + std::to_string(raw / 10 % 10);
    if (raw % 10 != 0) text += "." + std::to_string(raw % 10);
    return text;
}

// What a host learns of the plug-in when it opens it.
void printInfo(PluginInstance& plugin, std::ostream& out) {
    const vst::AEffect& effect = plugin.effect();
    const int32_t version = plugin.vendorVersion();
    out << "name:       " << plugin.effectName() << '\n'
        << "vendor:     " << plugin.vendorName() << '\n'
        << "version:    " << versionText(version) << " (" << version << ")\n"
        << "parameters: " << effect.numParams << '\n'
        << "programs:   " << effect.numPrograms << '\n'
        << "outputs:    " << effect.numOutputs << '\n'
        << "instrument: " << ((effect.flags & vst::effFlagsIsSynth) != 0 ? "yes" : "no") << '\n';
}

// The program whose values the plug-in holds now, or -1: a loaded state names no program,
// so each is tried and the state put back. Only for plug-ins that save chunks.
int programHoldingTheValues(PluginInstance& plugin) {
    // The values are copied before the first setProgram, which replaces them, and are later
    // compared exactly, float against float.
    std::vector<float> now;
    for (int i = 0; i < plugin.numParameters(); ++i) now.push_back(plugin.getParameter(i));
    // Also taken before any switch. If the plug-in refuses to give a chunk, saveState throws here,
    // while its values are still untouched.
    const std::vector<uint8_t> state = plugin.saveState();
    int found = -1;
    // Stops at the first match, so of two programs with equal values the lower number is reported.
    // With no parameters to compare, program 0 matches at once.
    for (int program = 0; program < plugin.numPrograms() && found < 0; ++program) {
        plugin.setProgram(program);
        bool same = true;
        for (int i = 0; i < plugin.numParameters() && same; ++i)
            same = plugin.getParameter(i) == now[static_cast<size_t>(i)];
        if (same) found = program;
    }
    if (found >= 0) plugin.setProgram(found);
    // Needed with or without a match: the search has overwritten the loaded values, and a later
    // render or --save-state must work from them.
    plugin.loadState(state);
    return found;
}

// The star marks the program in use: after --load-state, the one whose values it holds.
void printPrograms(PluginInstance& plugin, const PluginCatalog& catalog, bool stateLoaded, std::ostream& out) {
    // The search switches programs, so it runs just for a loaded state. Its -1 equals no row
    // number, which leaves the list without a star.
    const int current = stateLoaded ? programHoldingTheValues(plugin) : plugin.currentProgram();
    out << "number  name\n";
    for (size_t i = 0; i < catalog.programs().size(); ++i) {
        out << padLeft(std::to_string(i), 6) << (static_cast<int>(i) == current ? " *" : "  ") << catalog.programs()[i]
            << '\n';
    }
    if (stateLoaded && current < 0) out << "(the loaded state holds values of no program)\n";
}

// Takes the first source given: MIDI from standard input, a MIDI file, the phrase, else the demo.
// The command line has already refused combinations of them, so the order hides no second choice.
Score readScore(const Options& options) {
    // Checked ahead of the choice of source, so a bad --velocity is refused even when a MIDI file
    // is played and the value goes unused.
    const int velocity = static_cast<int>(integerOption(options.velocityText, "--velocity", 1, 127));
    // A function rather than a value, because the fallback differs between the phrase and the
    // demo. The MIDI branches do not call it.
    const auto tempo = [&](double fallback) {
        return options.tempoText.empty() ? fallback : unitOption(options.tempoText, "--tempo", "bpm", 1, 1000);
    };
    if (options.midiPath == "-") {
        // Reading stays outside the try: the prefix below is meant for bytes that arrived but do
        // not parse.
        const std::vector<uint8_t> bytes = readStandardInput("the MIDI file from standard input", kMaxMidiFileBytes);
        try {
            return parseMidiFile(bytes);
        } catch (const ToolError& error) {
            throw ToolError(std::string("malformed MIDI file on standard input: ") + error.what());
        }
    }
    if (!options.midiPath.empty()) return readMidiFile(options.midiPath);
    if (options.phraseGiven) {
        // The phrase is part of the command line: its mistakes are usage errors.
        try {
            // tempo() runs inside this try as well. Its UsageError has the right kind already and
            // is passed on as it is, while a ToolError from the parser is turned into one.
            return parsePhrase(options.phrase, tempo(120.0), velocity);
        } catch (const UsageError&) {
            throw;
        } catch (const ToolError& error) {
            throw UsageError(error.what());
        }
    }
    // The demo goes through the same parser, so --tempo and --velocity shape it too.
    return parsePhrase(kDemoPhrase, tempo(kDemoTempoBpm), velocity);
}

// Levels this far down are rounding residue, not sound: they read as silence.
constexpr double kSilentBelowDb = -200.0;

std::string decibelText(float peak) {
    // Zero has no logarithm, so a peak of 0 takes the floor value; the floor is not above itself,
    // and the next line turns it into "-inf dBFS".
    const double db = peak > 0.0f ? dsp::gainToDecibels(peak) : kSilentBelowDb;
    if (!(db > kSilentBelowDb)) return "-inf dBFS";
    return formatFixed(db, 1) + " dBFS";
}

// Written by hand: a change to the phrase syntax, the accepted units or the environment variables
// has to be repeated here.
constexpr const char* kRenderHelpFooter = R"(Phrases (--phrase): blank-separated tokens, each a note, a chord or a rest:
  PITCH[+PITCH...][:BEATS][@VELOCITY]   or   r[:BEATS]
  PITCH is a letter A-G, any # or b, and an octave -1..9 (C4 is key 60), or a key number.
  BEATS is a number or a fraction (1/2), 1 when left out; VELOCITY is 1..127.
  The notes of a token start together; the next token starts when they end. | is skipped.
  Example: --phrase "C4:1 E4:1 G4:2 | C4+E4+G4:4@90 r:1 62:1/2"

Values (--set id=value): by descriptor id or name, as the plug-in's text entry reads it;
  a number bare or in the parameter's unit or one that converts exactly (atk=1s is
  1000 ms, cutoff=2k is 2000 Hz, tune=1st is 100 ct; also dB, %, cents, semitones);
  a choice also by its text in any case or by its number (model=flute, model=2,
  transa=12 for +12). Each -s/--set takes one assignment; repeat it for more.
  --tail, --gain, --tempo and --rate read their values the same way (--tail 1500ms,
  -g -6dB, --tempo 60bpm, -r 48k); anything else after the number is refused.

Environment:
  SPOOLCRAFT_SYNC_LOAD   set for the plug-in unless already set: Spoolcraft loads its
                         tapes before the first block, so nothing is silent at the start
  MPC_PLUGIN_FOLDER      the plug-in folder Spoolcraft reads its Content/ from
  TMPDIR                 where FLAC, AIFF and Ogg output for standard output, devices and
                         FIFOs is gathered (WAV there streams as it renders)

)";

// The statuses are typed into the text and must agree with kExitNonFiniteAudio and
// kExitStrictWarning. It is a std::string because main joins it to the footer with +, which two
// character pointers would not allow.
const std::string kRenderExitStatuses = exitStatusHelp(
    "  3  the plug-in produced samples that are not finite numbers\n"
    "  4  with --strict: a warning was given (silent output, clipped samples, a clamped\n"
    "     value, a MIDI file without notes, a tail cut at its cap)\n");

// Where the run's listings, summary and --json go: standard output, unless the audio does.
std::ostream& messageStream(const Options& options) {
    // Text mixed into the audio bytes would spoil the sound file, so all of it moves to standard
    // error together.
    return options.outputPath == kStandardOutputName ? std::cerr : std::cout;
}

// Every warning goes into `summary` as it is given; with --json the run ends by printing it.
int run(const Options& options, RenderSummary& summary) {
    // The stages go from cheap to costly: options are checked, inputs read, the plug-in loaded and
    // set up, listings printed, the audio rendered and the state saved. Without an output path no
    // score is read and no sound file is made.
    const bool rendering = !options.outputPath.empty();
    // --json, --quiet and --strict shape the reporting of a run and do not count as something to
    // do.
    if (!rendering && options.saveStatePath.empty() && !options.printDescriptor && !options.listParams &&
        !options.listPrograms && !options.printInfo) {
        throw UsageError(
            "nothing to do: give --output FILE.wav, --save-state, --info, --descriptor, --list-params "
            "or --list-programs");
    }
    // The last field is true for the two files the run writes. This comes before any of them is
    // opened, while an input that is also named as an output still has its contents.
    refuseSharedPaths({{"the plug-in", options.pluginPath, false},
                       {"the MIDI file (-m)", options.midiPath, false},
                       {"the state to load (--load-state)", options.host.loadStatePath, false},
                       {"the output (-o)", options.outputPath, true},
                       {"the state to save (--save-state)", options.saveStatePath, true}});
    RenderSettings settings;
    const auto rate = parseRateHz(options.rateText);
    // Both ends are allowed, and the comparison is in Hz: 48k has become 48000 by now.
    if (!rate || *rate < 8000 || *rate > 384000) {
        throw UsageError("--rate expects a whole number of Hz from 8000 to 384000 (or 8k to 384k), got " +
                         inQuotes(options.rateText));
    }
    settings.sampleRate = static_cast<double>(*rate);
    settings.blockSize = static_cast<int>(integerOption(options.blockText, "--block", 1, 16384));
    // Other text than "auto" is a fixed time in seconds, so 1500ms arrives as 1.5; 0 is allowed
    // and asks for no tail.
    if (options.tailText != "auto") {
        settings.tail.automatic = false;
        settings.tail.seconds = unitOption(options.tailText, "--tail", "s", 0, 600);
    }
    settings.gainDb = unitOption(options.gainText, "--gain", "dB", -120, 40);
    const auto format = parseSampleFormat(options.formatText);
    if (!format) throw UsageError("--format expects 16, 24 or float, got " + inQuotes(options.formatText));
    std::optional<FileType> givenType;
    if (!options.typeText.empty()) {
        // Left empty without --type, which leaves the choice to chooseFileType and the path. A
        // misspelt type is refused here even when nothing is rendered.
        givenType = parseFileType(options.typeText);
        if (!givenType) throw UsageError("--type expects wav, flac, aiff or ogg, got " + inQuotes(options.typeText));
    }
    std::optional<FileType> type;
    // Stays empty when nothing is rendered. The comparison below is then false, as an empty
    // optional equals no value, and *type is read just in the rendering branch.
    if (rendering) type = chooseFileType(options.outputPath, givenType, *format);
    if (type == FileType::OggVorbis && options.formatGiven) {
        throw UsageError("--format " + options.formatText + " cannot apply to Ogg Vorbis " +
                         inQuotes(options.outputPath) +
                         ", which keeps no sample format: leave --format out, or write .wav, .flac or .aiff");
    }
    // Audio on standard output: every message goes to standard error instead.
    const bool audioOnStandardOutput = rendering && options.outputPath == kStandardOutputName;
    std::ostream& say = messageStream(options);

    // Every warning is also counted: --strict turns any of them into a failure.
    const auto warn = [&](const std::string& text) {
        std::cerr << "warning: " << text << '\n';
        // The summary belongs to the caller, so warnings given before an exception are still there
        // for runWithJson to print.
        summary.warnings.push_back(text);
    };

    // Inputs are read before the plug-in is loaded, so their mistakes show up first.
    std::optional<Score> score;
    // The score stays empty for a run that only lists or saves, and is read again just where
    // rendering is true.
    if (rendering) {
        score = readScore(options);
        // A score without notes is a warning, not an error: the render goes on, and with --strict
        // the run ends in status 4.
        if (std::none_of(score->events.begin(), score->events.end(), isNoteOn)) {
            warn(options.midiPath.empty() ? std::string("the phrase holds no notes")
                                          : "the MIDI file " + inQuotes(options.midiPath) + " holds no notes");
        }
    }
    // Read here, applied by applyHostOptions once the plug-in and its catalog exist.
    const HostInputs hostInputs = readHostInputs(options.host);

    // An offline render must not start before the instrument's content is in: the plug-in
    // loads it inside the first switch-on when this is set. A user's own value is kept.
    ::setenv("SPOOLCRAFT_SYNC_LOAD", "1", 0);
    // Comes before load, where a library built for another processor would show up as no more than
    // a failed dlopen.
    requireThisMachine(options.pluginPath, "renderer");
    auto plugin = PluginInstance::load(options.pluginPath, ProcessLevel::Offline);
    // Listing and saving work for effects too, so the flag matters just when there is audio to
    // render.
    if (rendering && (plugin->effect().flags & vst::effFlagsIsSynth) == 0 && !options.allowEffect) {
        throw ToolError(inQuotes(options.pluginPath) +
                        " is an effect, not an instrument (its flags do not mark it as a synth): played from MIDI "
                        "with silence at its inputs it renders silence; give --allow-effect to render it anyway");
    }
    // Read ahead of the host options, which need it to find parameters by id or name. A problem
    // with the descriptor does not stop the run, since names still work.
    const PluginCatalog catalog = PluginCatalog::read(*plugin);
    if (!catalog.descriptorProblem().empty()) warn(catalog.descriptorProblem() + "; parameters are found by name");
    // Applied before the listings and the render, so both see the loaded state and the set values.
    // Warnings are printed even with --quiet and count for --strict; notes do neither.
    for (const HostMessage& message : applyHostOptions(*plugin, catalog, options.host, hostInputs)) {
        if (message.kind == HostMessage::Kind::Warning) {
            warn(message.text);
        } else if (!options.quiet) {
            std::cerr << "note: " << message.text << '\n';
        }
    }

    // The listings keep this order whatever the order of the flags.
    if (options.printInfo) printInfo(*plugin, say);
    if (options.printDescriptor) {
        // A missing descriptor is fatal when it was asked for, and it stops the run before any
        // audio is rendered.
        if (!catalog.descriptorText())
            throw ToolError("plug-in " + inQuotes(options.pluginPath) + " gives no descriptor");
        say << *catalog.descriptorText() << '\n';
    }
    if (options.listParams) printParameters(*plugin, catalog, say);
    if (options.listPrograms) printPrograms(*plugin, catalog, !options.host.loadStatePath.empty(), say);
    // The render can take long and writes to standard error meanwhile. Without the flush the
    // listings could sit in the buffer and appear after it, or be lost if the plug-in crashed.
    say.flush();

    int exitCode = kExitSuccess;
    if (rendering) {
        // *type is set here, because rendering is true. An exception during the render skips
        // commit() below.
        SoundFileOutput output(options.outputPath, *type, plugin->numOutputs(), static_cast<int>(settings.sampleRate),
                               *format);
        ProgressBar bar(!options.quiet && ProgressBar::standardErrorIsTerminal());
        // Control stays in renderScore until the tail is over. It hands finished blocks to the
        // file through the first callback and the position to the bar through the second.
        const RenderStats stats = renderScore(
            *plugin, *score, settings,
            [&](const float* const* channels, int frames) { output.write(channels, frames); },
            [&](int64_t done, int64_t total) { bar.update(done, total); });
        // Clears the bar first, or the summary and the warnings would be written onto its line.
        bar.finish();
        // The summary is filled in after this, so a failure to finish the file leaves rendered
        // false and the JSON makes no claim of an output.
        output.commit();
        summary.rendered = true;
        summary.stats = stats;
        summary.sampleRate = settings.sampleRate;
        summary.output = audioOnStandardOutput ? std::string("standard output") : options.outputPath;
        if (!options.quiet && !options.json) {
            // 132300 frames at 44100 Hz are 3 s; rendered in 0.5 s of wall time they read as 6.0x
            // real time. A wall time of 0 gives 0.0 instead of a division by zero.
            const double seconds = static_cast<double>(stats.frames) / settings.sampleRate;
            const double factor = stats.wallSeconds > 0.0 ? seconds / stats.wallSeconds : 0.0;
            say << "rendered " << formatFixed(seconds, 2) << " s (" << stats.frames << " frames, " << stats.channels
                << (stats.channels == 1 ? " channel, " : " channels, ") << static_cast<long long>(settings.sampleRate)
                << " Hz) to " << (audioOnStandardOutput ? std::string("standard output") : options.outputPath) << " in "
                << formatFixed(stats.wallSeconds, 2) << " s: " << formatFixed(factor, 1) << "x real time, peak "
                << decibelText(stats.peak) << '\n';
        }
        // The file is already committed at this point and stays; the warning and the exit status
        // tell that it holds bad samples.
        if (stats.nonFiniteSamples > 0) {
            warn("the plug-in produced " + std::to_string(stats.nonFiniteSamples) +
                 " samples that are not finite numbers");
            exitCode = kExitNonFiniteAudio;
        }
        // The peak is a linear gain and quietDb is in decibels, so the limit is converted first:
        // -90 dB is a gain of about 0.00003.
        if (stats.peak < static_cast<float>(dsp::decibelsToGain(settings.tail.quietDb))) {
            warn("the output is silent: its peak is " + decibelText(stats.peak) + ", below " +
                 formatNumber(settings.tail.quietDb) + " dBFS");
            if (!options.quiet) {
                // The hints are notes, not warnings: they stay out of the summary, and --quiet
                // drops them.
                for (const std::string& hint : silenceHints(*plugin, options.pluginPath))
                    std::cerr << "note: " << hint << '\n';
            }
        }
        // A float file can hold values beyond 1.0, so there the advice is about later use;
        // otherwise the excess is already lost.
        if (stats.clippedSamples > 0) {
            warn(std::to_string(stats.clippedSamples) + " samples lie beyond full scale (peak " +
                 decibelText(stats.peak) + ")" +
                 (*format == SampleFormat::Float32 ? "; the float file keeps them" : " and were clipped") +
                 "; lower --gain to avoid it");
        }
        if (stats.tailCapped) {
            warn("the output still sounded after " + formatNumber(settings.tail.capSeconds) +
                 " s of tail; it was cut there");
        }
    }
    // Saved after the render, so the chunk describes the plug-in as playing the score left it. A
    // run that throws earlier writes no state file.
    if (!options.saveStatePath.empty()) writeFileAtomically(options.saveStatePath, plugin->saveState());
    // Must follow the last possible warn(). It replaces success alone, so status 3 for non-finite
    // samples stands even with --strict.
    if (exitCode == kExitSuccess && options.strict && !summary.warnings.empty()) exitCode = kExitStrictWarning;
    // Printed last, so a script can take the final line as the object. A run that throws does not
    // get here, and runWithJson prints the object instead, which keeps it to one.
    if (options.json) say << summaryJson(summary, exitCode) << '\n';
    return exitCode;
}

// With --json a run that stops after its command line was read still ends with the one
// object: the status and the message it stops with, and the warnings given before. The
// message goes to standard error as well, as without --json.
int runWithJson(const Options& options) {
    // Declared outside the try, so the warnings that run collected outlive the exception.
    RenderSummary summary;
    // Preset for the handlers that leave it alone; a usage error is the one that changes it.
    int exitCode = kExitFailure;
    try {
        return run(options, summary);
    } catch (const UsageError& error) {
        // Caught ahead of ToolError, so that a mistake on the command line keeps its own status.
        summary.error = error.what();
        exitCode = kExitUsage;
    } catch (const ToolError& error) {
        summary.error = error.what();
    } catch (const std::exception& error) {
        summary.error = std::string("unexpected failure: ") + error.what();
    }
    // The plain message goes first: with audio on standard output both lines land on standard
    // error, and the object has to be the last.
    std::cerr << "spoolcraft-render: " << summary.error << '\n';
    messageStream(options) << summaryJson(summary, exitCode) << '\n';
    return exitCode;
}

}  // namespace
}  // namespace spoolcraft::tools

int main(int argc, char** argv) {
    using namespace spoolcraft::tools;
    // Without --json, exceptions from run leave this function and are handled by runGuarded.
    return runGuarded("spoolcraft-render", [&] {
        Options options;
        CLI::App app{
            "Renders MIDI through a VST2 instrument plug-in into a sound file.\n"
            "Without --midi or --phrase a built-in demo phrase is played.",
            "spoolcraft-render"};
        app.set_version_flag("--version", versionLine("spoolcraft-render"));
        app.footer(kRenderHelpFooter + kRenderExitStatuses);
        app.add_option("plugin", options.pluginPath, "the plug-in's .so file")->required();
        // The returned pointers are kept to tie the options together below and, for --phrase and
        // --format, to ask after parsing whether they were given.
        auto* midi = app.add_option("-m,--midi", options.midiPath,
                                    "Standard MIDI File to play (format 0 or 1); - reads it from standard input");
        auto* phrase = app.add_option("--phrase", options.phrase,
                                      "notes to play, e.g. \"C4:1 E4:1 G4:2 | C4+E4+G4:4@90 r:1\" (beats)");
        auto* demo = app.add_flag("--demo", options.demo, "play the built-in demo phrase (the default)");
        // Three sources need three pairs: excludes returns the option it was called on, so this
        // chain covers midi with phrase and midi with demo, and the next line phrase with demo.
        midi->excludes(phrase)->excludes(demo);
        phrase->excludes(demo);
        // The defaults in these help texts are typed by hand; 96 must follow kDemoTempoBpm, the
        // others the initial values in Options.
        app.add_option("--tempo", options.tempoText,
                       "tempo of --phrase (120) or of the demo (96), 1 to 1000 beats per minute, bare or with bpm");
        app.add_option("--velocity", options.velocityText, "velocity of phrase notes without @, 1..127 (100)");
        // Fills options.host, from which run takes the state path and the parameter settings.
        addHostOptions(app, options.host);
        app.add_option("--save-state", options.saveStatePath, "file to save the plug-in's state chunk into");
        app.add_option("-o,-F,--output", options.outputPath,
                       "sound file to render into; its extension gives the type (.wav, .flac, .aiff, .ogg); "
                       "- is standard output (WAV streamed as it renders; every message then goes to standard "
                       "error)");
        app.add_option("-T,--type", options.typeText, "file type instead of the extension's: wav, flac, aiff or ogg");
        auto* format = app.add_option("--format", options.formatText,
                                      "sample format: 16, 24 or float (24; refused for Ogg Vorbis, which has none)");
        app.add_option("-r,--rate", options.rateText, "sample rate in Hz, or kHz with k (44100; 48k is 48000)");
        app.add_option("--block", options.blockText, "block size in frames (512)");
        app.add_option("--tail", options.tailText,
                       "after the last event: auto (until the output stays below -90 dBFS for half a second, "
                       "at most 30 s) or a time from 0 to 600 s, in seconds bare or with s or ms (3s, 1500ms) (auto)");
        app.add_option("-g,--gain", options.gainText,
                       "gain applied to the plug-in's output, from -120 to 40 dB, bare or with dB (0)");
        app.add_flag("--strict", options.strict, "exit with status 4 when any warning was given");
        app.add_flag("--info", options.printInfo, "print the plug-in's name, vendor, version and counts");
        app.add_flag("--descriptor", options.printDescriptor, "print the plug-in's JSON descriptor");
        app.add_flag("--list-params", options.listParams, "print the parameters with their current values");
        app.add_flag("--list-programs", options.listPrograms, "print the programs");
        app.add_flag("--allow-effect", options.allowEffect,
                     "render a plug-in that is flagged as an effect (its inputs get silence)");
        app.add_flag("-q,--quiet", options.quiet, "no progress bar and no summary line");
        app.add_flag("--json", options.json,
                     "end with one JSON object: the output, its length, peak, clipped samples, the warnings, the "
                     "exit status and, when the run failed, the error (instead of the summary line; one line on "
                     "standard output, or the last line of standard error when -o -). A command line CLI11 "
                     "cannot read gets its plain message and status 2 only");
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            // --help and --version arrive here too, since CLI11 reports them as parse errors. The
            // return comes before the --json branch, so no object is printed.
            return exitForParseError(app, error);
        }
        // The counts are meaningful only once parse has run.
        options.phraseGiven = phrase->count() > 0;
        options.formatGiven = format->count() > 0;
        // In place before run, which is where output files start to be written.
        removePendingFilesOnStopSignals();
        if (options.json) return runWithJson(options);
        RenderSummary summary;
        return run(options, summary);
    });
}
