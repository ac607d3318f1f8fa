// spoolcraft-live: plays a VST2 instrument as a JACK client, so a keyboard on a JACK MIDI
// port plays it and its two outputs go wherever JACK routes them.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/ExitStatus.h"
#include "tools/common/FileOutput.h"
#include "tools/common/GuardedMain.h"
#include "tools/common/PathRoles.h"
#include "tools/common/ProjectVersion.h"
#include "tools/common/ToolError.h"
#include "tools/live/JackClient.h"
#include "tools/live/LiveEngine.h"
#include "tools/live/StatusLine.h"
#include "tools/live/WakePipe.h"
#include "tools/render/HostOptions.h"
#include "tools/render/PluginCatalog.h"
#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {
namespace {

// The longest the main loop sleeps between status refreshes; a wake-up through the pipe ends the
// wait sooner.
constexpr int kStatusRefreshMs = 250;

struct Options {
    std::string pluginPath;
    HostOptions host;
    JackSettings jack;
    // Kept apart from midiSource, because an empty source with --connect asks for every hardware
    // source, while without the option nothing is connected.
    bool connect = false;
    std::string midiSource;
    std::string saveStatePath;
    bool quiet = false;
};

// For messages that --quiet may suppress. Warnings and errors are written to std::cerr directly
// and so appear even then.
void say(const Options& options, const std::string& text) {
    if (!options.quiet) std::cerr << "spoolcraft-live: " << text << '\n';
}

// Called after the engine has stopped and the client is closed, so no audio period runs in the
// plug-in while its state is read.
void saveState(const Options& options, PluginInstance& plugin) {
    if (options.saveStatePath.empty()) return;
    writeFileAtomically(options.saveStatePath, plugin.saveState());
    say(options, "state saved to " + options.saveStatePath);
}

std::string periodText(const LiveEngine& engine) {
    // The cast drops the decimals that std::to_string would print for a double: 48000 instead of
    // 48000.000000.
    return std::to_string(static_cast<long long>(engine.sampleRate())) + " Hz, " + std::to_string(engine.maxFrames()) +
           " frames";
}

void connectAsAsked(const Options& options, JackClient& client) {
    // Outputs come first, so they stay connected if the MIDI source then turns out to be missing
    // or ambiguous.
    client.connectOutputs();
    const std::vector<std::string> sources = client.connectMidi(options.midiSource);
    std::string names;
    for (const std::string& source : sources) names += (names.empty() ? "" : ", ") + inQuotes(source);
    // The list can be empty only when no source was named, since connectMidi throws if a named one
    // is not found.
    say(options, sources.empty()
                     ? "no hardware MIDI source to connect; connect one to " + inQuotes(client.midiInputName())
                     : "MIDI from " + names);
}

// The main loop: wakes for a signal, a message from the server or the next status refresh.
// Returns the exit status.
int playUntilStopped(const Options& options, LiveEngine& engine, JackClient& client, WakePipe& wake) {
    StatusLine status(!options.quiet);
    StatusMeter meter(engine.meters());
    while (stopSignal() == 0) {
        wake.wait(kStatusRefreshMs);
        // Checked before anything else after a wake-up, since a lost server makes a new period or
        // rate pointless.
        if (client.serverLost()) {
            status.finish();
            std::cerr << "spoolcraft-live: the JACK server " << inQuotes(serverShownAs(options.jack)) << " went away ("
                      << client.lostReason() << "); stopping\n";
            return kExitFailure;
        }
        // Only the latest values are read, so several changes before one wake-up cost a single
        // reconfiguration: 256 to 512 to 1024 frames goes straight to 1024.
        const int frames = client.wantedBufferSize();
        const double rate = client.wantedSampleRate();
        // Zero stands for a value not yet known and never triggers a change. After reconfigure()
        // the engine reports the new values, so the next pass finds no difference.
        if ((frames > 0 && frames != engine.maxFrames()) || (rate > 0.0 && rate != engine.sampleRate())) {
            engine.reconfigure(rate > 0.0 ? rate : engine.sampleRate(), frames > 0 ? frames : engine.maxFrames());
            status.finish();
            say(options, "now " + periodText(engine));
        }
        status.show(statusText(meter.read()));
    }
    return kExitSuccess;
}

// Carries one session from checking the paths to saving the state. Whatever can be refused early,
// such as clashing paths, unreadable inputs or a plug-in that cannot save, is refused before the
// JACK client is opened. Once playing has begun, the failures caught here only set the exit code,
// so the shutdown and the save still take place.
int run(const Options& options) {
    // One state file may be loaded and saved again: it is read whole below, before the
    // plug-in starts, and the save at the end replaces it by a rename.
    refuseSharedPaths({{"the plug-in", options.pluginPath, false},
                       {"the state to load (--load-state)", options.host.loadStatePath, false},
                       {"the state to save (--save-state)", options.saveStatePath, true, 1}});
    // Signals are caught from the start, so an early Ctrl-C still ends cleanly, and blocked
    // until the client runs: threads started meanwhile (the plug-in's, JACK's) inherit the
    // block and leave them to the main thread, whose wait they interrupt.
    WakePipe wake;
    // wake is declared ahead of the engine and the client, so it outlives the JACK callbacks that
    // notify it.
    catchStopSignals(wake);
    blockStopSignals();
    const HostInputs hostInputs = readHostInputs(options.host);
    auto plugin = PluginInstance::load(options.pluginPath, ProcessLevel::Realtime);
    const PluginCatalog catalog = PluginCatalog::read(*plugin);
    if (!catalog.descriptorProblem().empty()) {
        std::cerr << "spoolcraft-live: warning: " << catalog.descriptorProblem() << "; parameters are found by name\n";
    }
    for (const HostMessage& message : applyHostOptions(*plugin, catalog, options.host, hostInputs)) {
        if (message.kind == HostMessage::Kind::Warning) {
            std::cerr << "spoolcraft-live: warning: " << message.text << '\n';
        } else {
            say(options, "note: " + message.text);
        }
    }
    // Tested now rather than at the end, where the user would learn only after playing that
    // nothing can be saved.
    if (!options.saveStatePath.empty() && !plugin->savesChunks()) {
        throw ToolError("--save-state: plug-in " + inQuotes(options.pluginPath) +
                        " does not save its state as a chunk");
    }
    if ((plugin->effect().flags & vst::effFlagsIsSynth) == 0) {
        std::cerr << "spoolcraft-live: warning: " << inQuotes(options.pluginPath)
                  << " does not say it is an instrument; it gets no audio input here\n";
    }

    // Refers to the plug-in, as the client refers to the engine. Locals are destroyed in reverse
    // order, so even when an exception leaves this function the client goes first and the plug-in
    // last.
    LiveEngine engine(*plugin);
    // An optional lets the client be closed before the state is saved, and emplace builds it in
    // place, at the address its callbacks are given.
    std::optional<JackClient> client;
    client.emplace(options.jack, engine, wake);
    // Needs the open client for its rate and period, and must come before activate(), since
    // start() may not run while the audio thread calls process().
    engine.start(client->sampleRate(), client->bufferSize());
    client->activate();
    // A signal that arrived while blocked has been pending and is delivered here, so an early
    // Ctrl-C is not lost.
    unblockStopSignals();

    int exitCode = kExitSuccess;
    // Caught here so that a failed connection still passes through the orderly shutdown below
    // instead of leaving the function at once.
    try {
        if (options.connect) connectAsAsked(options, *client);
    } catch (const ToolError& error) {
        std::cerr << "spoolcraft-live: " << error.what() << '\n';
        exitCode = kExitFailure;
    }
    if (exitCode == kExitSuccess) {
        say(options, "playing " + inQuotes(plugin->effectName()) + " as JACK client " + inQuotes(client->name()) +
                         " on server " + inQuotes(serverShownAs(options.jack)) + " (" + periodText(engine) +
                         "); Ctrl-C ends");
        exitCode = playUntilStopped(options, engine, *client, wake);
    }

    // Deactivating first ends the periods on a living server. If the server is lost that call is
    // skipped, and engine.stop() still keeps a late callback out of the plug-in through its
    // hold-off flag.
    client->deactivate();
    engine.stop();
    client.reset();
    // Read after the client is gone, when no callback can add to the counters any more.
    if (const uint64_t bad = engine.meters().nonFiniteSamples.load(); bad > 0) {
        std::cerr << "spoolcraft-live: warning: the plug-in produced " << bad
                  << " samples that are not finite numbers; they were played as silence\n";
    }
    if (const uint32_t dropped = engine.meters().droppedEvents.load(); dropped > 0) {
        std::cerr << "spoolcraft-live: warning: " << dropped << " MIDI events were dropped (more than "
                  << kMaxEventsPerPeriod << " in one period)\n";
    }
    // Reached after a lost server or a failed connection as well, so the plug-in's state is saved
    // in those cases too. A failed save turns a successful run into a failure.
    try {
        saveState(options, *plugin);
    } catch (const ToolError& error) {
        std::cerr << "spoolcraft-live: " << error.what() << '\n';
        exitCode = kExitFailure;
    }
    return exitCode;
}

}  // namespace
}  // namespace spoolcraft::tools

int main(int argc, char** argv) {
    using namespace spoolcraft::tools;
    return runGuarded("spoolcraft-live", [&] {
        Options options;
        CLI::App app{"Plays a VST2 instrument plug-in as a JACK client: two audio outputs, one MIDI input.",
                     "spoolcraft-live"};
        app.footer(exitStatusHelp("     (1 also when the JACK server is lost or cannot be reached)\n",
                                  "done: stopped by Ctrl-C or SIGTERM"));
        app.set_version_flag("--version", versionLine("spoolcraft-live"));
        app.add_option("plugin", options.pluginPath, "the plug-in's .so file")->required();
        app.add_option("--name", options.jack.clientName, "JACK client name (spoolcraft)");
        app.add_option("--server", options.jack.serverName, "JACK server name (JACK_DEFAULT_SERVER, else default)");
        // Takes no value or one. Given bare, it leaves midiSource empty, which connectMidi reads
        // as every hardware source.
        auto* connect = app.add_option("--connect", options.midiSource,
                                       "connect the outputs to the first two playback ports and the MIDI input to "
                                       "the source named (a unique part of its name will do), or to every "
                                       "hardware MIDI source")
                            ->expected(0, 1)
                            ->allow_extra_args(false);
        addHostOptions(app, options.host);
        app.add_option("--save-state", options.saveStatePath,
                       "file the plug-in's state chunk is saved into at the end (may be the --load-state "
                       "file: that is read whole at the start and replaced at the end)");
        app.add_flag("-q,--quiet", options.quiet, "no status line and no messages but errors");
        // CLI11 also reports --help and --version by throwing a ParseError, so not everything
        // caught here is a mistake by the user.
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            return exitForParseError(app, error);
        }
        // The count tells a bare --connect from none at all, which the empty midiSource cannot.
        options.connect = connect->count() > 0;
        // Leaving --name out keeps the default, so this catches only an explicitly empty name,
        // before the plug-in is loaded.
        if (options.jack.clientName.empty()) {
            std::cerr << "spoolcraft-live: --name needs a client name\n";
            return kExitUsage;
        }
        return run(options);
    });
}
