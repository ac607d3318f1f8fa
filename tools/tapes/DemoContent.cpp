/*
 * Synthesises a complete demo plug-in folder: the note tapes and clicks of every model, the
 * manifest that describes them and the plug-in marker. writeDemoContent starts one thread per
 * model, and each runs writeModel into a ModelResult of its own, so the threads share no changing
 * data. Once all have ended, the results are joined in model order and the two text files are
 * written last.
 */
#include "tools/tapes/DemoContent.h"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tapes/TapeSet.h"
#include "tools/common/FileOutput.h"
#include "tools/common/PluginMarker.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/ClickSynth.h"
#include "tools/tapes/LoopVerdict.h"
#include "tools/tapes/ModelSynth.h"
#include "tools/tapes/TapeWav.h"

namespace spoolcraft::tools {

namespace {

// A folder that already exists is no error, so a demo can be written over an earlier one.
void makeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw ToolError("cannot create folder " + inQuotes(path) + ": " + error.message());
}

// A loop the loader would drop or cut, or one whose copy reaches back into the onset,
// would not loop cleanly: refuse to write it.
void checkLoop(const std::string& what, const NoteTape& tape) {
    const LoopVerdict verdict = judgeLoop(static_cast<int64_t>(tape.samples.size()), tape.loop);
    if (!verdict.accepted) throw ToolError("the loop of " + what + " would be rejected: " + verdict.reason);
    if (verdict.loopEnd != tape.loop.loopEnd) {
        throw ToolError("the loop of " + what + " would be cut to end at " + std::to_string(verdict.loopEnd));
    }
    // Where the stretch blended into the loop's end begins. With an end of 90000, a length of
    // 40000 and a crossfade of 2000 it is 48000, and the tone must be steady by then. The first
    // operand is widened so the subtraction runs in 64 bits.
    const int64_t copyStart = static_cast<int64_t>(tape.loop.loopEnd) - tape.loop.loopLength - tape.loop.crossfade;
    if (copyStart < tape.steadyFromSample) throw ToolError("the loop of " + what + " reaches into its onset");
}

// Filled by one worker and read only after the join, so it needs no lock.
struct ModelResult {
    std::string manifestSection;
    int noteTapes = 0;
    int clicks = 0;
    long long bytes = 0;
    std::exception_ptr failure;
};

void writeModel(const std::string& content, int model, ModelResult& result) {
    try {
        const std::string key = kModelKeys[model];
        const std::string folder = content + "/Tapes/" + key;
        makeFolder(folder);
        result.manifestSection = "tape " + key + "\n";
        for (int note = kFirstTapeKey; note <= kLastTapeKey; ++note) {
            const NoteTape tape = synthNoteTape(model, note);
            checkLoop(key + " key " + std::to_string(note), tape);
            writeTapeWav(folder + "/" + std::to_string(note) + ".wav", tape.samples);
            result.manifestSection += "note " + std::to_string(note) + " " + std::to_string(tape.loop.loopEnd) + " " +
                                      std::to_string(tape.loop.loopLength) + " " + std::to_string(tape.loop.crossfade) +
                                      " 1.0\n";
            ++result.noteTapes;
            // Two bytes per 16-bit sample; file headers are not counted.
            result.bytes += static_cast<long long>(tape.samples.size()) * 2;
        }
        for (int click = 1; click <= kClickCount; ++click) {
            const std::vector<int16_t> samples = synthClick(model, click);
            writeTapeWav(folder + "/click" + std::to_string(click) + ".wav", samples);
            ++result.clicks;
            result.bytes += static_cast<long long>(samples.size()) * 2;
        }
    } catch (...) {
        // An exception that left a thread's function would end the program, so it is stored here
        // and thrown again by the calling thread.
        result.failure = std::current_exception();
    }
}

}  // namespace

DemoContentReport writeDemoContent(const std::string& folder) {
    const std::string content = folder + "/Content";
    makeFolder(content);

    // Models are independent and each is deterministic, so they may run side by side.
    std::vector<ModelResult> results(kModelCount);
    std::vector<std::thread> workers;
    for (int model = 0; model < kModelCount; ++model) {
        // std::thread copies its arguments unless they are wrapped. Both referenced objects
        // outlive the workers, and results already has its full size, so no element moves.
        workers.emplace_back(writeModel, std::cref(content), model, std::ref(results[static_cast<size_t>(model)]));
    }
    // Every worker is joined before a failure is rethrown; destroying a thread that is still
    // joinable would terminate the program.
    for (std::thread& worker : workers) worker.join();

    DemoContentReport report;
    std::string manifest =
        "# Demo recordings, synthesised. Per key: loop end, loop length and crossfade in samples, then 1.0.\n";
    // Going by model index keeps the manifest the same whichever thread finishes first. If several
    // models failed, the lowest one is reported.
    for (const ModelResult& result : results) {
        if (result.failure) std::rethrow_exception(result.failure);
        manifest += result.manifestSection;
        report.noteTapes += result.noteTapes;
        report.clicks += result.clicks;
        report.bytes += result.bytes;
    }
    // Written after the tapes, so a run that fails while making them does not get as far as
    // replacing the manifest.
    writeFileAtomically(content + "/tapes.txt", manifest);
    writeFileAtomically(folder + "/plugin.json", std::string_view(kPluginMarkerText));
    return report;
}

}  // namespace spoolcraft::tools
