// A parameter's description and its mappings between the host's normalised value (0..1)
// and the plain value in the parameter's own unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/Rounding.h"

namespace mpc {

enum class ParameterKind : int32_t { Float = 0, Int = 1, Bool = 2, Choice = 3 };

struct ParameterInfo {
    ParameterKind kind = ParameterKind::Float;
    std::string id;  // stable public name: state chunk and descriptor match on it
    std::string name;
    std::string unit;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;  // exponent of the Float mapping; 1 is linear
    bool log = false;   // logarithmic Float mapping, used only when both bounds are above 0
    int32_t decimals = 2;
    bool automatable = true;
    std::vector<std::string> choices;

    float toPlain(float normalized) const;
    float toNormalized(float plain) const;
    std::string formatValue(float plain) const;
};

ParameterInfo makeChoiceParameter(std::string id, std::string name, std::vector<std::string> choices, int defaultIndex);

// Nearest integer, halves away from zero, saturated to the int range.
using dsp::roundToInt;

// Clamps to 0..1; NaN comes out as 0.
float clampUnit(float value);

}  // namespace mpc
