// Program registration and selection.
#include <algorithm>

#include "framework/Plugin.h"

namespace mpc {

// A program's number is its position here, so the order of registration is the order the host
// sees. The value list may be shorter than the parameter list; setProgram copes with that.
void Plugin::addProgram(std::string programName, std::vector<float> plainValues) {
    programs.push_back(Program{std::move(programName), std::move(plainValues)});
}

// Starts from each parameter's default and then applies the overrides, so parameters must be
// registered first. Overrides with an invalid index are skipped, and for a repeated index the last
// one wins.
void Plugin::addProgram(std::string programName, const ParameterOverride* overrides, size_t count) {
    std::vector<float> plainValues;
    plainValues.reserve(params.size());
    for (const ParameterInfo& info : params) plainValues.push_back(info.defaultValue);
    for (size_t i = 0; i < count; ++i) {
        if (validParameter(overrides[i].index))
            plainValues[static_cast<size_t>(overrides[i].index)] = overrides[i].plainValue;
    }
    addProgram(std::move(programName), std::move(plainValues));
}

const char* Plugin::programName(int index) const {
    // Matches createEffect, which reports one program to the host when none are registered.
    if (programs.empty()) return index == 0 ? "Default" : nullptr;
    if (index < 0 || index >= programCount()) return nullptr;
    return programs[static_cast<size_t>(index)].name.c_str();
}

// [control] announces every changed value to the host, then asks for one reset
// before the next block.
void Plugin::setProgram(int index) {
    if (index < 0 || index >= programCount()) return;
    currentProgram = index;
    const uint8_t bits = lockBits();
    const Program& program = programs[static_cast<size_t>(index)];
    // With 10 parameters and 8 stored values, the last two parameters keep their current values.
    const size_t count = std::min(params.size(), program.values.size());
    for (size_t i = 0; i < count; ++i) {
        const int param = static_cast<int>(i);
        if (isLocked(param, bits)) continue;
        const float before = getNormalizedValue(param);
        setParameterPlain(param, program.values[i]);
        const float after = getNormalizedValue(param);
        // Comparing the values read back, rather than the stored ones, keeps parameters that did
        // not move from being announced.
        if (after != before) callHost(vst::audioMasterAutomate, param, 0, nullptr, after);
    }
    resetRequested.store(true, std::memory_order_release);
    callHost(vst::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
}

}  // namespace mpc
