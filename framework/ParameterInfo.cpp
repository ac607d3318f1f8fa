/*
 * Converts parameter values between the host's 0..1 range and plain units, and turns plain values
 * into display text. The parameter's kind picks the rule in each direction, and toNormalized
 * undoes toPlain up to the rounding of Int, Choice and Bool. Float has three curves, logarithmic,
 * linear and skewed, chosen by the same conditions both ways; changing one side alone would make a
 * stored value read back differently.
 */
#include "framework/ParameterInfo.h"

#include <algorithm>
#include <cmath>

#include "dsp/PreciseMath.h"
#include "framework/NumberText.h"

namespace mpc {

float clampUnit(float value) {
    // Written as a negated comparison because NaN fails the test and so lands on 0.
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

namespace {

int choiceCount(const ParameterInfo& info) { return static_cast<int>(info.choices.size()); }

bool usesLogMapping(const ParameterInfo& info) { return info.log && info.min > 0.0f && info.max > 0.0f; }

}  // namespace

float ParameterInfo::toPlain(float normalized) const {
    const float n = clampUnit(normalized);
    switch (kind) {
        case ParameterKind::Int: return std::round(min + n * (max - min));
        case ParameterKind::Choice: {
            const int count = choiceCount(*this);
            if (count < 2) return 0.0f;
            // Four choices and n = 0.5 give 1.5, which rounds to index 2.
            const int i = std::clamp(roundToInt(n * static_cast<float>(count - 1)), 0, count - 1);
            return static_cast<float>(i);
        }
        case ParameterKind::Bool: return n >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Float:
        default:
            // From 20 to 20000, n = 0.5 gives 20 * sqrt(1000), about 632.
            if (usesLogMapping(*this)) return min * dsp::precisePow(max / min, n);
            if (skew == 1.0f) return min + (max - min) * n;
            // With skew 0.5 on 0..100, n = 0.5 gives 0.5 squared, 0.25, so 25; toNormalized takes
            // 0.25 to the power 0.5 and is back at 0.5.
            return min + (max - min) * dsp::precisePow(n, 1.0f / skew);
    }
}

float ParameterInfo::toNormalized(float plain) const {
    switch (kind) {
        case ParameterKind::Choice: {
            const int count = choiceCount(*this);
            if (count < 2) return 0.0f;
            return clampUnit(plain / static_cast<float>(count - 1));
        }
        case ParameterKind::Bool: return plain >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Int:
        case ParameterKind::Float:
        default: {
            if (max == min) return 0.0f;
            // std::clamp needs its lower bound first, so a descending range, min above max, is
            // ordered here; r below still runs from 0 at min to 1 at max.
            const float p = std::clamp(plain, std::min(min, max), std::max(min, max));
            if (kind != ParameterKind::Int && usesLogMapping(*this))
                return clampUnit(dsp::preciseLogRatio(p / min, max / min));
            const float r = (p - min) / (max - min);
            if (kind != ParameterKind::Int && skew != 1.0f) return clampUnit(dsp::precisePow(r, skew));
            return clampUnit(r);
        }
    }
}

std::string ParameterInfo::formatValue(float plain) const {
    switch (kind) {
        case ParameterKind::Int: return formatInt(roundToInt(plain));
        case ParameterKind::Choice: {
            const int count = choiceCount(*this);
            if (count == 0) return {};
            return choices[static_cast<size_t>(std::clamp(roundToInt(plain), 0, count - 1))];
        }
        case ParameterKind::Bool: return plain >= 0.5f ? "On" : "Off";
        case ParameterKind::Float:
        default: {
            std::string text = formatFixed(static_cast<double>(plain), decimals);
            // A negative value that rounds to zero is shown as zero, without the sign.
            if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
                text.erase(0, 1);
            return text;
        }
    }
}

ParameterInfo makeChoiceParameter(std::string id, std::string name, std::vector<std::string> choices,
                                  int defaultIndex) {
    ParameterInfo info;
    info.kind = ParameterKind::Choice;
    info.id = std::move(id);
    info.name = std::move(name);
    info.min = 0.0f;
    // An empty list is handled apart because size() - 1 would wrap around to a huge unsigned
    // value.
    info.max = choices.empty() ? 0.0f : static_cast<float>(choices.size() - 1);
    info.defaultValue = static_cast<float>(defaultIndex);
    info.choices = std::move(choices);
    return info;
}

}  // namespace mpc
