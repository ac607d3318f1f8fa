#include "tools/probe/ModuleProbe.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/VstAbi.h"
#include "tools/common/ExitCodes.h"
#include "tools/render/ElfMachine.h"

namespace spoolcraft::tools {

namespace {

constexpr float kSampleRateHz = 48000.0f;
constexpr int kBlockFrames = 256;
constexpr double kNoteSeconds = 1.0;
constexpr float kSilentBelow = 1e-3f;  // -60 dBFS: a note at this level is no sign of life

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case vst::audioMasterVersion: return vst::kVstVersion;
        case vst::audioMasterGetSampleRate: return static_cast<intptr_t>(kSampleRateHz);
        case vst::audioMasterGetBlockSize: return kBlockFrames;
        case vst::audioMasterGetCurrentProcessLevel: return 4;  // offline: the probe waits for nothing
        default: return 0;
    }
}

std::string textOf(vst::AEffect* effect, int32_t opcode, size_t room, int32_t index = 0) {
    std::vector<char> text(room + 1, '\0');
    effect->dispatcher(effect, opcode, index, 0, text.data(), 0.0f);
    text[room] = '\0';
    return text.data();
}

// 1000 reads 1.0.0: thousands, hundreds and tens are major, minor and patch.
std::string versionText(int32_t raw) {
    if (raw < 0) return std::to_string(raw);
    return std::to_string(raw / 1000) + "." + std::to_string(raw / 100 % 10) + "." + std::to_string(raw / 10 % 10);
}

std::string fourChars(int32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// A peak in dBFS, -inf for silence. snprintf writes a point: the probe never calls setlocale.
std::string levelText(float peak) {
    if (!(peak > 0.0f)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(static_cast<double>(peak)));
    return text;
}

// Switches the module on, plays one note for kNoteSeconds and switches it off again. The
// peak of the output, or NaN when a sample was not a finite number.

float playOneNote(vst::AEffect* effect, int key) {
    effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, kSampleRateHz);
    effect->dispatcher(effect, vst::effSetBlockSize, 0, kBlockFrames, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effStartProcess, 0, 0, nullptr, 0.0f);

    const int channels = effect->numOutputs;
    std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(kBlockFrames));
    std::vector<float*> outputs;
    for (auto& buffer : buffers) outputs.push_back(buffer.data());
    std::vector<float> silence(kBlockFrames, 0.0f);
    std::vector<float*> inputs(static_cast<size_t>(effect->numInputs > 0 ? effect->numInputs : 1), silence.data());

    vst::VstMidiEvent noteOn{};
    noteOn.type = vst::kVstMidiType;
    noteOn.byteSize = sizeof(vst::VstMidiEvent);
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = static_cast<char>(key);
    noteOn.midiData[2] = 100;
    vst::VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<vst::VstEvent*>(&noteOn);
    effect->dispatcher(effect, vst::effProcessEvents, 0, 0, &events, 0.0f);

    float peak = 0.0f;
    bool finite = true;
    const int blocks = static_cast<int>(kNoteSeconds * kSampleRateHz / kBlockFrames);
    for (int b = 0; b < blocks && finite; ++b) {
        effect->processReplacing(effect, inputs.data(), outputs.data(), kBlockFrames);
        for (const auto& buffer : buffers) {
            for (float sample : buffer) {
                finite = finite && std::isfinite(sample);
                peak = std::max(peak, std::fabs(sample));
            }
        }
    }
    effect->dispatcher(effect, vst::effStopProcess, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
    return finite ? peak : NAN;
}

// The release archive (scripts/package.sh) that holds the probe, and for ARM the plug-in,
// of a processor as the ELF reader names it; empty where no archive is made.
std::string archiveFor(const std::string& machine) {
    const std::string stem = std::string("spoolcraft-") + SPOOLCRAFT_PROBE_VERSION + "-";
    if (machine == "AArch64") return stem + "aarch64.tar.gz";
    if (machine == "32-bit ARM") return stem + "armhf.tar.gz";
    if (machine == "x86-64") return stem + "x86_64-tools.tar.gz";
    return {};
}

// What to take instead: the probe built for the module's processor, and on an ARM machine
// the plug-in built for it.
std::string wrongMachineAdvice(const std::string& moduleMachine) {
    const std::string here = tools::thisMachine();
    std::string advice;
    if (const std::string archive = archiveFor(moduleMachine); !archive.empty()) {
        advice = "probe it with the spoolcraft-probe of " + archive + " on a machine with " + moduleMachine;
    } else {
        advice = "no release archive is made for " + moduleMachine;
    }
    if (here != "x86-64" && !archiveFor(here).empty()) {
        advice += "; the plug-in for this machine is in " + archiveFor(here);
    }
    return advice;
}

}  // namespace

int probeModule(const char* path, int key, std::FILE* out) {
    // A module that loads its content in the background loads it before the first block.
    ::setenv("SPOOLCRAFT_SYNC_LOAD", "1", 0);

    // A bare file name means the file here, not a search of the library path.
    const std::string file = std::strchr(path, '/') != nullptr ? path : std::string("./") + path;
    // The loader calls a module of another processor "No such file"; the header says better.
    if (const auto machine = tools::elfMachineOf(file); machine && *machine != tools::thisMachine()) {
        std::fprintf(stderr, "spoolcraft-probe: %s is built for %s; this probe runs on %s: %s\n", path,
                     machine->c_str(), tools::thisMachine(), wrongMachineAdvice(*machine).c_str());
        return tools::kExitFailure;
    }
    // The loader would wait on a FIFO for ever: only a regular file is opened.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "spoolcraft-probe: cannot open %s: not a regular file\n", path);
        return 1;
    }
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "spoolcraft-probe: cannot open %s: %s\n", path, ::dlerror());
        return tools::kExitFailure;
    }
    auto entry = reinterpret_cast<vst::PluginEntryProc>(::dlsym(library, "VSTPluginMain"));
    vst::AEffect* effect = entry != nullptr ? entry(hostCallback) : nullptr;
    if (effect == nullptr || effect->magic != vst::kEffectMagic) {
        std::fprintf(stderr, "spoolcraft-probe: %s %s\n", path,
                     entry == nullptr ? "exports no VSTPluginMain" : "gave no VST effect record");
        ::dlclose(library);
        return tools::kExitFailure;
    }
    const auto ask = [&](int32_t opcode) { return effect->dispatcher(effect, opcode, 0, 0, nullptr, 0.0f); };
    const auto version = static_cast<int32_t>(ask(vst::effGetVendorVersion));
    std::fprintf(out, "module:     %s (%d-bit)\n", path, static_cast<int>(sizeof(void*) * 8));
    std::fprintf(out, "name:       %s\n", textOf(effect, vst::effGetEffectName, vst::kEffectNameChars).c_str());
    std::fprintf(out, "vendor:     %s\n", textOf(effect, vst::effGetVendorString, vst::kVendorStringChars).c_str());
    std::fprintf(out, "version:    %s (%d)\n", versionText(version).c_str(), static_cast<int>(version));
    std::fprintf(out, "unique id:  %s\n", fourChars(effect->uniqueID).c_str());
    std::fprintf(out, "vst:        %d\n", static_cast<int>(ask(vst::effGetVstVersion)));
    std::fprintf(out, "parameters: %d\n", static_cast<int>(effect->numParams));
    std::fprintf(out, "programs:   %d\n", static_cast<int>(effect->numPrograms));
    std::fprintf(out, "inputs:     %d\n", static_cast<int>(effect->numInputs));
    std::fprintf(out, "outputs:    %d\n", static_cast<int>(effect->numOutputs));
    std::fprintf(out, "instrument: %s\n", (effect->flags & vst::effFlagsIsSynth) != 0 ? "yes" : "no");
    if (effect->numPrograms > 0) {
        std::fprintf(out, "program 0:  %s\n",
                     textOf(effect, vst::effGetProgramNameIndexed, vst::kProgramNameChars, 0).c_str());
    }
    std::fflush(out);

    if (effect->processReplacing == nullptr) {
        std::fprintf(stderr, "spoolcraft-probe: %s offers no replacing process call\n", path);
        ask(vst::effClose);
        ::dlclose(library);
        return tools::kExitFailure;
    }
    const float peak = playOneNote(effect, key);
    int status = tools::kExitSuccess;
    if (std::isnan(peak)) {
        std::fprintf(out, "played:     key %d: samples that are not finite numbers\n", key);
        status = tools::kExitNonFiniteAudio;
    } else {
        const bool silent = !(peak > kSilentBelow);
        std::fprintf(out, "played:     key %d, peak %s in %.0f s%s\n", key, levelText(peak).c_str(), kNoteSeconds,
                     silent ? " (silent: is its Content/ folder in place?)" : "");
        if (silent) status = tools::kExitSilentOrWrong;
    }
    ask(vst::effClose);
    ::dlclose(library);
    return status;
}

}  // namespace spoolcraft::tools
