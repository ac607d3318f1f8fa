#include "tools/render/PluginCatalog.h"

#include <nlohmann/json.hpp>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"
#include "tools/render/DisplaySearch.h"

namespace spoolcraft::tools {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Reads the parameter ids; returns an explanation when the descriptor cannot be used.
std::string readIds(const std::string& text, std::vector<ParameterRow>& rows) {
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
        rows[static_cast<size_t>(index)].id = param["id"].get<std::string>();
    }
    return {};
}

}  // namespace

PluginCatalog PluginCatalog::read(PluginInstance& plugin) {
    PluginCatalog catalog;
    for (int i = 0; i < plugin.numParameters(); ++i) catalog.parameters_.push_back({i, {}, plugin.parameterName(i)});
    catalog.programs_ = plugin.programNames();
    catalog.descriptorText_ = plugin.descriptor();
    if (catalog.descriptorText_) {
        std::vector<ParameterRow> rows = catalog.parameters_;
        catalog.descriptorProblem_ = readIds(*catalog.descriptorText_, rows);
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
    if (const auto index = parseInteger(key); index && *index >= 0 && *index < static_cast<long long>(parameters_.size())) {
        return static_cast<int>(*index);
    }
    throw ToolError("unknown parameter " + inQuotes(text) + ": the plug-in has no parameter with that " +
                    (hasIds_ ? "id or name" : "name") + " (see --list-params)");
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
    throw ToolError("unknown program " + inQuotes(text) + ": the plug-in has no program of that name (see --list-programs)");
}

ValueEntry applyParameterText(PluginInstance& plugin, const PluginCatalog& catalog, const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw ToolError("--set expects id=value, got " + inQuotes(assignment));
    }
    const std::string key(trimBlanks(std::string_view(assignment).substr(0, equals)));
    const std::string value = assignment.substr(equals + 1);
    const int index = catalog.findParameter(key);
    if (plugin.setParameterText(index, value)) return ValueEntry::TextEntry;
    if (!acceptsOwnDisplay(plugin, index)) {
        if (const auto normalised = findValueShowing(plugin, index, value)) {
            plugin.setParameter(index, *normalised);
            return ValueEntry::DisplaySearch;
        }
    }
    std::string shown = plugin.parameterDisplay(index);
    const std::string label = plugin.parameterLabel(index);
    if (!label.empty()) shown += " " + label;
    throw ToolError("the plug-in refused the value " + inQuotes(value) + " for parameter " + inQuotes(key) +
                    " (it stays at " + inQuotes(shown) + ")");
}

}  // namespace spoolcraft::tools
