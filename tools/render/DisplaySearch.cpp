/*
 * Finds the normalised value at which a parameter shows a typed text, by moving the parameter and
 * reading its display. A sweep over the whole range looks for the text itself; failing that, the
 * numbers it collected show where the target is crossed, and bisection narrows that step. The
 * parameter is put back at the end, so the caller has to set the value found.
 */
#include "tools/render/DisplaySearch.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tools/common/DecimalText.h"

namespace spoolcraft::tools {

namespace {

// Steps of the first sweep: fine enough to land on every choice of a long list.
constexpr int kSweepSteps = 1000;
constexpr int kBisectionRounds = 40;

// The number a display begins with ("0.25 s", "-3.0", "75.000000 %").
std::optional<double> leadingNumber(std::string_view text) {
    text = trimBlanks(text);
    // from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which would upset the comparisons of the search.
    if (error != std::errc() || end == text.data() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Remembers the parameter's value and restores it when the scope ends, on early returns too. The
// plug-in must outlive it.
class Knob {
public:
    Knob(PluginInstance& plugin, int index) : plugin_(plugin), index_(index), saved_(plugin.getParameter(index)) {}
    ~Knob() { plugin_.setParameter(index_, saved_); }

    std::string showAt(float normalised) {
        plugin_.setParameter(index_, normalised);
        return std::string(trimBlanks(plugin_.parameterDisplay(index_)));
    }
    std::string label() { return std::string(trimBlanks(plugin_.parameterLabel(index_))); }

private:
    PluginInstance& plugin_;
    int index_;
    float saved_;
};

}  // namespace

bool acceptsOwnDisplay(PluginInstance& plugin, int index) {
    // Setting the text may move the parameter; the knob undoes that after the result is taken.
    Knob knob(plugin, index);
    return plugin.setParameterText(index, plugin.parameterDisplay(index));
}

std::optional<float> findValueShowing(PluginInstance& plugin, int index, std::string_view typed) {
    const std::string text(trimBlanks(typed));
    Knob knob(plugin, index);
    const std::string label = knob.label();
    std::vector<std::optional<double>> shownNumbers;
    // Both ends count, giving 1001 readings, so the later look at step + 1 stays in range.
    for (int step = 0; step <= kSweepSteps; ++step) {
        const float normalised = static_cast<float>(step) / kSweepSteps;
        const std::string shown = knob.showAt(normalised);
        // A display "0.25" with the label "s" matches both "0.25" and "0.25 s". The lowest
        // matching step wins.
        if (shown == text || (!label.empty() && shown + " " + label == text)) return normalised;
        shownNumbers.push_back(leadingNumber(shown));
    }
    const auto target = leadingNumber(text);
    if (!target) return std::nullopt;

    std::optional<float> best;
    double bestDistance = INFINITY;
    for (int step = 0; step < kSweepSteps; ++step) {
        const auto& a = shownNumbers[static_cast<size_t>(step)];
        const auto& b = shownNumbers[static_cast<size_t>(step) + 1];
        // The product is negative when the target lies between the two readings and zero when it
        // equals one: 40 and 60 around 50 give -100. Steps with an end that shows no number are
        // passed over.
        if (!a || !b || (*a - *target) * (*b - *target) > 0.0) continue;
        // The display crosses the target in this step: narrow it down.
        float low = static_cast<float>(step) / kSweepSteps;
        float high = static_cast<float>(step + 1) / kSweepSteps;
        const bool rising = *b >= *a;
        for (int round = 0; round < kBisectionRounds; ++round) {
            const float middle = 0.5f * (low + high);
            const auto shown = leadingNumber(knob.showAt(middle));
            if (!shown) break;
            const double distance = std::fabs(*shown - *target);
            // Keeps the nearest reading of all rounds, since a rounded or stepped display need not
            // end on its best one.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = middle;
            }
            // On a rising display too small a number moves the lower bound up; on a falling one it
            // moves the upper bound down.
            if ((*shown < *target) == rising) {
                low = middle;
            } else {
                high = middle;
            }
        }
        // Bisection reads only middles, so a target shown exactly at an end of the step is checked
        // here.
        for (const float edge : {static_cast<float>(step) / kSweepSteps, static_cast<float>(step + 1) / kSweepSteps}) {
            const auto shown = leadingNumber(knob.showAt(edge));
            if (shown && std::fabs(*shown - *target) < bestDistance) {
                bestDistance = std::fabs(*shown - *target);
                best = edge;
            }
        }
        break;
    }
    // Still empty when no step brackets the target, as for a number beyond the displayed range.
    return best;
}

}  // namespace spoolcraft::tools
