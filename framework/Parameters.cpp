// Registration, reading and writing of parameter values.
#include <cfloat>
#include <cmath>
#include <string_view>

#include "framework/NumberText.h"
#include "framework/Plugin.h"

namespace mpc {

// Both vectors grow together, so the returned index addresses the record and its cell alike. The
// default goes through toNormalized and is thus clamped into range.
int Plugin::addParameter(const ParameterInfo& info) {
    const int index = parameterCount();
    params.push_back(info);
    values.push_back(std::make_unique<std::atomic<float>>(info.toNormalized(info.defaultValue)));
    return index;
}

float Plugin::getNormalizedValue(int index) const {
    if (!validParameter(index)) return 0.0f;
    return values[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
}

float Plugin::getParameterValue(int index) const {
    if (!validParameter(index)) return 0.0f;
    return params[static_cast<size_t>(index)].toPlain(getNormalizedValue(index));
}

int Plugin::getParameterInt(int index) const { return roundToInt(getParameterValue(index)); }

bool Plugin::storeNormalized(int index, float normalized) {
    // A cell never holds NaN or an infinity: such input leaves the value as it was.
    if (!validParameter(index) || !std::isfinite(normalized)) return false;
    const float stored = clampUnit(normalized);
    values[static_cast<size_t>(index)]->store(stored, std::memory_order_relaxed);
    // Raised after the store: the other way round, a reader could see the new count with the old
    // value and keep a result derived from it.
    parameterGeneration_.fetch_add(1, std::memory_order_release);
    // Reports the value mapped back from the stored one, so the instrument sees it clamped and,
    // for Int, rounded, just as getParameterValue computes it.
    parameterChanged(index, params[static_cast<size_t>(index)].toPlain(stored));
    return true;
}

void Plugin::setParameterNormalized(int index, float normalized) { storeNormalized(index, normalized); }

void Plugin::setParameterPlain(int index, float plain) {
    if (!validParameter(index) || !std::isfinite(plain)) return;
    storeNormalized(index, params[static_cast<size_t>(index)].toNormalized(plain));
}

void Plugin::setParameterPlainNotify(int index, float plain) {
    if (!validParameter(index) || !std::isfinite(plain)) return;
    // Compares with the requested value before clamping, so asking for 20 where the maximum is 10
    // stores 10 and tells the host even if 10 was already set.
    if (getParameterValue(index) == plain) return;
    setParameterPlain(index, plain);
    callHost(vst::audioMasterAutomate, index, 0, nullptr, getNormalizedValue(index));
}

std::string Plugin::getParameterText(int index) {
    if (!validParameter(index)) return {};
    const float plain = getParameterValue(index);
    std::string text;
    if (formatParameter(index, text, plain)) return text;
    return params[static_cast<size_t>(index)].formatValue(plain);
}

bool Plugin::setParameterFromText(int index, const char* text) {
    if (!validParameter(index) || !text) return false;
    const ParameterInfo& info = params[static_cast<size_t>(index)];
    const std::string_view entered(text);
    // Other text falls through to the number rule, so 1 switches on and 0.3 switches off.
    if (info.kind == ParameterKind::Bool) {
        if (entered == "on" || entered == "On") {
            setParameterPlain(index, 1.0f);
            return true;
        }
        if (entered == "off" || entered == "Off") {
            setParameterPlain(index, 0.0f);
            return true;
        }
    }
    // Matches whole names, case included; of two equal names the first wins.
    if (info.kind == ParameterKind::Choice) {
        for (size_t i = 0; i < info.choices.size(); ++i) {
            if (entered == info.choices[i]) {
                setParameterPlain(index, static_cast<float>(i));
                return true;
            }
        }
        return false;  // numbers are not choices
    }
    // Trailing characters are ignored, so 12.5 dB reads as 12.5.
    const std::optional<double> number = parseNumber(text);
    if (!number) return false;
    // "nan", "inf" and numbers beyond the float range set nothing.
    if (!std::isfinite(*number) || std::fabs(*number) > static_cast<double>(FLT_MAX)) return false;
    // A number outside the range still counts as accepted: the conversion to 0..1 clamps it, so
    // 200 on a 0..100 Float parameter sets 100.
    setParameterPlain(index, static_cast<float>(*number));
    return true;
}

}  // namespace mpc
