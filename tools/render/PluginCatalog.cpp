#include "tools/render/PluginCatalog.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"
#include "tools/common/ValueText.h"
#include "tools/render/DisplaySearch.h"

namespace spoolcraft::tools {

namespace {

// Where to look the names up: only the render host has the listing options, and the live
// host and the sampler share these messages.
constexpr const char* kListParametersHint = "spoolcraft-render PLUGIN --list-params lists them";
constexpr const char* kListProgramsHint = "spoolcraft-render PLUGIN --list-programs lists them";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// Insertions, deletions and substitutions that turn one text into the other.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += inQuotes(names[i]);
    }
    return text;
}

std::optional<double> numberMember(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_number()) return std::nullopt;
    return object[key].get<double>();
}

std::string textMember(const nlohmann::json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}

// The shortest text that reads back as the same number, for the plug-in's text entry.
std::string plainNumber(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : formatNumber(value);
}

// A numeric choice ("+12") is also chosen by the same number typed otherwise ("12").
std::optional<size_t> choiceOfNumber(const std::vector<std::string>& choices, std::string_view typed) {
    const auto number = parseDecimal(typed);
    if (!number) return std::nullopt;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (parseDecimal(choices[i]) == number) return i;
    }
    return std::nullopt;
}

// Reads the parameter ids and what else the descriptor tells of each parameter; returns an
// explanation when the descriptor cannot be used.
std::string readDescriptor(const std::string& text, std::vector<ParameterRow>& rows) {
    const nlohmann::json descriptor = nlohmann::json::parse(text, nullptr, false);
    if (descriptor.is_discarded()) return "the descriptor is not valid JSON";
    if (!descriptor.is_object() || !descriptor.contains("params") || !descriptor["params"].is_array()) {
        return "the descriptor has no parameter list";
    }
    for (const auto& param : descriptor["params"]) {
        if (!param.is_object() || !param.contains("index") || !param.contains("id") ||
            !param["index"].is_number_integer() || !param["id"].is_string()) {
            return "a parameter of the descriptor has no index or id";
        }
        const auto index = param["index"].get<long long>();
        if (index < 0 || index >= static_cast<long long>(rows.size())) {
            return "the descriptor names parameter index " + std::to_string(index) + ", which the plug-in lacks";
        }
        ParameterRow& row = rows[static_cast<size_t>(index)];
        row.id = param["id"].get<std::string>();
        row.kind = textMember(param, "kind");
        row.unit = textMember(param, "unit");
        row.min = numberMember(param, "min");
        row.max = numberMember(param, "max");
        row.defaultValue = numberMember(param, "default");
        if (param.contains("choices") && param["choices"].is_array()) {
            for (const auto& choice : param["choices"]) {
                if (choice.is_string()) row.choices.push_back(choice.get<std::string>());
            }
        }
    }
    return {};
}

}  // namespace

PluginCatalog PluginCatalog::read(PluginInstance& plugin) {
    PluginCatalog catalog;
    for (int i = 0; i < plugin.numParameters(); ++i) {
        ParameterRow row;
        row.index = i;
        row.name = plugin.parameterName(i);
        catalog.parameters_.push_back(std::move(row));
    }
    catalog.programs_ = plugin.programNames();
    catalog.descriptorText_ = plugin.descriptor();
    if (catalog.descriptorText_) {
        std::vector<ParameterRow> rows = catalog.parameters_;
        catalog.descriptorProblem_ = readDescriptor(*catalog.descriptorText_, rows);
        if (catalog.descriptorProblem_.empty()) {
            catalog.parameters_ = std::move(rows);
            catalog.hasIds_ = true;
        }
    }
    return catalog;
}

int PluginCatalog::findParameter(std::string_view key) const {
    for (const ParameterRow& row : parameters_) {
        if (hasIds_ && row.id == key) return row.index;
    }
    for (const ParameterRow& row : parameters_) {
        if (row.name == key) return row.index;
    }
    int found = -1;
    int matches = 0;
    for (const ParameterRow& row : parameters_) {
        if ((hasIds_ && equalIgnoringCase(row.id, key)) || equalIgnoringCase(row.name, key)) {
            found = row.index;
            ++matches;
        }
    }
    if (matches == 1) return found;
    const std::string text(key);
    if (matches > 1) throw ToolError("parameter " + inQuotes(text) + " is ambiguous: give its exact id or name");
    if (const auto index = parseInteger(key);
        index && *index >= 0 && *index < static_cast<long long>(parameters_.size())) {
        return static_cast<int>(*index);
    }
    std::vector<std::string> known;
    for (const ParameterRow& row : parameters_) {
        if (hasIds_) known.push_back(row.id);
        known.push_back(row.name);
    }
    const std::vector<std::string> near = nearestNames(key, known);
    throw ToolError("unknown parameter " + inQuotes(text) + ": the plug-in has no parameter with that " +
                    (hasIds_ ? "id or name" : "name") +
                    (near.empty() ? std::string() : "; did you mean " + quotedList(near) + "?") + " (" +
                    kListParametersHint + ")");
}

int PluginCatalog::findProgram(std::string_view key) const {
    const std::string text(key);
    if (const auto number = parseInteger(key)) {
        if (*number < 0 || *number >= static_cast<long long>(programs_.size())) {
            throw ToolError("unknown program " + inQuotes(text) + ": the plug-in has programs 0 to " +
                            std::to_string(static_cast<long long>(programs_.size()) - 1));
        }
        return static_cast<int>(*number);
    }
    for (size_t i = 0; i < programs_.size(); ++i) {
        if (programs_[i] == key) return static_cast<int>(i);
    }
    int found = -1;
    int matches = 0;
    for (size_t i = 0; i < programs_.size(); ++i) {
        if (equalIgnoringCase(programs_[i], key)) {
            found = static_cast<int>(i);
            ++matches;
        }
    }
    if (matches == 1) return found;
    if (matches > 1) throw ToolError("program name " + inQuotes(text) + " is ambiguous: give its number");
    const std::vector<std::string> near = nearestNames(key, programs_);
    throw ToolError("unknown program " + inQuotes(text) + ": the plug-in has no program of that name" +
                    (near.empty() ? std::string() : "; did you mean " + quotedList(near) + "?") + " (" +
                    kListProgramsHint + ")");
}

std::vector<std::string> nearestNames(std::string_view key, const std::vector<std::string>& names) {
    constexpr size_t kMostSuggestions = 4;
    const std::string lowerKey = lowerCase(key);
    std::vector<std::string> found;
    for (const std::string& name : names) {
        if (!lowerKey.empty() && lowerCase(name).find(lowerKey) != std::string::npos) found.push_back(name);
    }
    if (!found.empty()) {
        if (found.size() > kMostSuggestions) found.resize(kMostSuggestions);
        return found;
    }
    // A few typing mistakes, fewer for short names.
    const size_t allowed = std::max<size_t>(2, lowerKey.size() / 3);
    size_t best = allowed + 1;
    for (const std::string& name : names) best = std::min(best, editDistance(lowerKey, lowerCase(name)));
    if (best > allowed) return {};
    for (const std::string& name : names) {
        if (editDistance(lowerKey, lowerCase(name)) == best && found.size() < kMostSuggestions) found.push_back(name);
    }
    return found;
}

AppliedValue applyParameterText(PluginInstance& plugin, const PluginCatalog& catalog, const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set expects id=value, got " + inQuotes(assignment));
    }
    const std::string key(trimBlanks(std::string_view(assignment).substr(0, equals)));
    std::string value = assignment.substr(equals + 1);
    if (value.find(',') != std::string::npos) {
        throw UsageError("--set " + inQuotes(assignment) + ": one value per --set; give -s once for each " +
                         "parameter, and decimals with a point");
    }
    const int index = catalog.findParameter(key);
    const ParameterRow& row = catalog.parameters()[static_cast<size_t>(index)];
    const auto shownNow = [&] {
        std::string shown = plugin.parameterDisplay(index);
        if (const std::string label = plugin.parameterLabel(index); !label.empty()) shown += " " + label;
        return shown;
    };

    if (!row.choices.empty()) {
        // The plug-in's own entry compares exactly; the user may type any case or the number.
        const std::string typed(trimBlanks(value));
        std::optional<size_t> chosen;
        for (size_t i = 0; i < row.choices.size() && !chosen; ++i) {
            if (equalIgnoringCase(row.choices[i], typed)) chosen = i;
        }
        if (!chosen) chosen = choiceOfNumber(row.choices, typed);
        if (const auto number = parseInteger(typed);
            !chosen && number && *number >= 0 && *number < static_cast<long long>(row.choices.size())) {
            chosen = static_cast<size_t>(*number);
        }
        if (!chosen) {
            throw ToolError("refused the value " + inQuotes(value) + " for parameter " + inQuotes(key) +
                            ": its choices are " + quotedList(row.choices) + ", or their numbers 0 to " +
                            std::to_string(row.choices.size() - 1));
        }
        value = row.choices[*chosen];
    }

    // A number with a unit is read here, so that what the plug-in's entry would skip ("1s"
    // read as 1 ms) never reaches it; a word goes to the plug-in as typed.
    std::optional<double> number;
    if (row.kind == "float" || row.kind == "int") {
        const std::string typed(trimBlanks(value));
        if (!typed.empty() && std::string_view("+-.0123456789").find(typed.front()) != std::string_view::npos) {
            number = parseValueInUnit(typed, row.unit);
            if (!number) {
                throw UsageError("--set " + inQuotes(assignment) + ": parameter " + inQuotes(key) + " takes " +
                                 acceptedForms(row.unit) + (row.unit.empty() ? "" : " (it is in " + row.unit + ")") +
                                 ", not " + inQuotes(typed));
            }
            value = plainNumber(*number);
        }
    }

    AppliedValue applied;
    applied.index = index;
    if (plugin.setParameterText(index, value)) {
        applied.entry = ValueEntry::TextEntry;
    } else if (const auto normalised =
                   acceptsOwnDisplay(plugin, index) ? std::nullopt : findValueShowing(plugin, index, value)) {
        plugin.setParameter(index, *normalised);
        applied.entry = ValueEntry::DisplaySearch;
    } else {
        throw ToolError("the plug-in refused the value " + inQuotes(value) + " for parameter " + inQuotes(key) +
                        " (it stays at " + inQuotes(shownNow()) + ")");
    }
    applied.shown = shownNow();
    if (number && row.min && row.max) applied.clamped = *number < *row.min || *number > *row.max;
    return applied;
}

}  // namespace spoolcraft::tools
