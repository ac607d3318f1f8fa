// A complete demo content folder for the instrument, laid out as its loader expects:
//
//   <folder>/plugin.json                    marker that names the plug-in folder
//   <folder>/Content/tapes.txt              manifest: one section per model, a note line per key
//   <folder>/Content/Tapes/<model>/<key>.wav, click1.wav .. click8.wav
//
// Every loop is checked against the loader's rule before anything is written.
#pragma once

#include <string>

namespace spoolcraft::tools {

struct DemoContentReport {
    int noteTapes = 0;
    int clicks = 0;
    long long bytes = 0;
};

// Throws ToolError for a folder that cannot be written or a loop the loader would reject.
DemoContentReport writeDemoContent(const std::string& folder);

}  // namespace spoolcraft::tools
