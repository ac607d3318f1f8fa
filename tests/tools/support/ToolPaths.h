// Where the tests find the built tools, the stand-in plug-ins and the third-party synths.
#pragma once

#include <string>

#include "tests/tools/support/ToolRunner.h"

namespace spoolcraft::test {

// runTool starts programs with execv, which does not search PATH, so the bare fallback name is
// found only in the working directory.
inline std::string renderTool() { return environmentOr("SPOOLCRAFT_RENDER", "spoolcraft-render"); }
inline std::string tapesTool() { return environmentOr("SPOOLCRAFT_TAPES", "spoolcraft-tapes"); }
// With the variable unset, the kind "synth" gives "./fake_synth.so".
inline std::string fakePlugin(const std::string& kind) {
    return environmentOr("SPOOLCRAFT_FAKE_PLUGIN_DIR", ".") + "/fake_" + kind + ".so";
}
inline std::string spoolcraftPlugin() { return environmentOr("SPOOLCRAFT_PLUGIN", "spoolcraft.so"); }
inline std::string karsPlugin() { return environmentOr("SPOOLCRAFT_KARS_VST", "/usr/lib/vst/Kars-vst.so"); }
inline std::string amsynthPlugin() { return environmentOr("SPOOLCRAFT_AMSYNTH_VST", "/usr/lib/vst/amsynth_vst.so"); }

// An empty part counts as contained in every text.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace spoolcraft::test
