/*
 * Explains a silent render by repeating the instrument's search for its content and checking the
 * folder it leads to. The answer is at most one sentence: either the manifest is absent, or some
 * models have no playable tape.
 */
#include "tools/tapes/SilenceHints.h"

#include <stdlib.h>

#include <cstdlib>

#include "tapes/PluginFolder.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/ContentCheck.h"

namespace spoolcraft::tools {

std::vector<std::string> silenceHints(PluginInstance& plugin, const std::string& pluginPath) {
    if (plugin.effectName() != "Spoolcraft") return {};
    // The same lookup as the instrument's: MPC_PLUGIN_FOLDER, else from the library's real
    // path (the one the process's memory map shows it).
    std::string pluginFolder;
    // Kept in step with the lookup, so that the message can tell the user which of the two ways
    // led to the folder.
    std::string how = "MPC_PLUGIN_FOLDER";
    if (!pluginFolderFromEnvironment(std::getenv("MPC_PLUGIN_FOLDER"), pluginFolder)) {
        // realpath allocates its result, which must go back through free. It returns null on
        // failure, and the path as given is used then.
        char* resolved = ::realpath(pluginPath.c_str(), nullptr);
        pluginFolder = pluginFolderFromLibrary(resolved != nullptr ? resolved : pluginPath, markerFileOpens);
        std::free(resolved);
        how = "where the plug-in lies, as MPC_PLUGIN_FOLDER is unset";
    }
    const CheckReport report = checkContent(contentFolderFor(pluginFolder));
    const std::string where = "Spoolcraft took its content from " + inQuotes(report.contentFolder) + " (" + how + ")";
    if (!report.manifestFound) {
        return {where +
                ", which holds no tapes.txt: 'spoolcraft-tapes synth FOLDER' writes demo content there, "
                "or MPC_PLUGIN_FOLDER names a plug-in folder that has it"};
    }
    std::string silent;
    for (const ModelReport& model : report.models) {
        // One accepted key is enough for a model to count as having tapes; partly filled models
        // are not mentioned.
        bool anyTape = false;
        for (const KeyReport& key : model.keys) anyTape = anyTape || key.state == KeyState::Accepted;
        if (!anyTape) silent += (silent.empty() ? "" : ", ") + model.key;
    }
    if (silent.empty()) return {};
    return {where + "; these models have no tapes there: " + silent +
            " ('spoolcraft-tapes check FOLDER' tells what is missing)"};
}

}  // namespace spoolcraft::tools
