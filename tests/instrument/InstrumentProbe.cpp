// A host of its own for one copy of the plug-in, started by the folder discovery tests so
// that each copy finds its content folder in a fresh process. It loads the module, prepares
// it (the tests set SPOOLCRAFT_SYNC_LOAD, so the tapes are loaded when resume returns), plays
// key 62, which has no tape and so sounds only its key-on click, then key 60, and reports
//   click=<frame 10 of the first block>  held=<last frame, 2047 frames into key 60>
//   peak=<largest magnitude of all blocks>
// on standard output. Blocks are mono (one buffer passed twice): the voices without effects.
//
// usage: instrument_probe <module> [delete-module]
//   delete-module: the module file is removed once loaded, as an update replacing an
//   installed plug-in does, before the plug-in looks for its folder.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/instrument/PlayingSupport.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr int32_t kBlockFrames = 512;

std::string number(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace
}  // namespace spoolcraft::test

int main(int argc, char** argv) {
    using namespace spoolcraft::test;
    if (argc < 2) {
        std::fputs("usage: instrument_probe <module> [delete-module]\n", stderr);
        return 2;
    }
    const std::string module = argv[1];
    const bool deleteModule = argc > 2 && std::string(argv[2]) == "delete-module";

    PluginHost host(module);
    if (!host.ok()) {
        std::printf("error=%s\n", host.error().c_str());
        return 3;
    }
    if (deleteModule && unlink(module.c_str()) != 0) return 4;

    host.setSampleRate(44100.0f);
    host.setBlockSize(kBlockFrames);
    host.resume();

    host.sendMidi({noteOn(0, 62, 127)});
    const std::vector<float> first = playMono(host, kBlockFrames);
    float peak = peakOf(first);
    host.sendMidi({noteOn(0, 60, 127)});
    float held = 0.0f;
    for (int block = 0; block < 4; ++block) {
        const std::vector<float> samples = playMono(host, kBlockFrames);
        peak = std::max(peak, peakOf(samples));
        held = samples.back();
    }
    host.close();

    const std::string report =
        "click=" + number(first[10]) + "\nheld=" + number(held) + "\npeak=" + number(peak) + "\n";
    std::fputs(report.c_str(), stdout);
    return 0;
}
