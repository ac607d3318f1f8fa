// What a plug-in offers by name: its parameters (by descriptor id where the plug-in
// publishes a descriptor, always by name) and its programs, with the look-ups the command
// line uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {

struct ParameterRow {
    int index = 0;
    std::string id;  // empty when the plug-in publishes no descriptor
    std::string name;
    // From the descriptor, when there is one: "float", "int", "bool" or "choice" (empty
    // without a descriptor), the unit, the plain range and default, the choice texts.
    std::string kind;
    std::string unit;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> defaultValue;
    std::vector<std::string> choices;
};

class PluginCatalog {
public:
    static PluginCatalog read(PluginInstance& plugin);

    bool hasIds() const { return hasIds_; }
    const std::vector<ParameterRow>& parameters() const { return parameters_; }
    const std::vector<std::string>& programs() const { return programs_; }
    const std::optional<std::string>& descriptorText() const { return descriptorText_; }
    // Why a descriptor that was given could not be used; empty when all is well.
    const std::string& descriptorProblem() const { return descriptorProblem_; }

    // Id first, then name, then either ignoring case when that is unambiguous, then a
    // plain index. Throw ToolError for an unknown key.
    int findParameter(std::string_view key) const;
    // A number is a program index; otherwise the name, exactly or ignoring case. An
    // unknown name is answered with the nearest names.
    int findProgram(std::string_view key) const;

private:
    bool hasIds_ = false;
    std::vector<ParameterRow> parameters_;
    std::vector<std::string> programs_;
    std::optional<std::string> descriptorText_;
    std::string descriptorProblem_;
};

enum class ValueEntry {
    TextEntry,      // the plug-in read the text itself
    DisplaySearch,  // the plug-in has no text entry; the value was found by its display
};

struct AppliedValue {
    int index = 0;
    ValueEntry entry = ValueEntry::TextEntry;
    bool clamped = false;  // the number typed lies outside the parameter's range
    std::string shown;     // the display and label after setting
};

// "id=value": the value goes through the plug-in's own text entry. A choice (known from
// the descriptor) is matched first as programs are: its text ignoring case, or its number.
// A plug-in that refuses even its own display text has no text entry at all; its value is
// then found by display (DisplaySearch.h). Throws ToolError for a malformed assignment, an
// unknown parameter or a refused value; a refused choice lists the choices.
AppliedValue applyParameterText(PluginInstance& plugin, const PluginCatalog& catalog, const std::string& assignment);

// The closest few of `names` to `key` ignoring case: those that contain it, else those
// within a few typing mistakes. Empty when none is close.
std::vector<std::string> nearestNames(std::string_view key, const std::vector<std::string>& names);

}  // namespace spoolcraft::tools
