/*
 * Turns the descriptor's JSON into two Markdown pages held in memory, without touching any file.
 * The JSON is parsed and checked once, its parameters become plain records, and both pages are
 * built from those records, so defaults and program values are formatted by the same helpers.
 * Position is what ties the data together: the index of a parameter in the descriptor is its
 * number in the table and the place of its value in each program. A page holds only fixed text and
 * what the descriptor gives, so it can be compared with a written copy.
 */
#include "tools/docs/ReferencePages.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

// One entry of the descriptor's parameter list. Fields that are absent or of the wrong type stay
// empty, zero or false rather than being refused; the position in choices is the plain value that
// selects that choice.
struct Parameter {
    std::string id;
    std::string name;
    std::string kind;
    std::string unit;
    double min = 0.0;
    double max = 0.0;
    double defaultValue = 0.0;
    bool logarithmic = false;
    std::vector<std::string> choices;
};

// Ends in a line feed, so the further one that each page adds after it makes the blank line that
// closes the paragraph.
const char* kRegenerate =
    "Generated from the plug-in's own descriptor by `cmake --build --preset release --target docs`;\n"
    "a test fails when this page and the plug-in disagree, so edit the plug-in, not the page.\n";

// A table cell: a bar would end the cell.
std::string cell(const std::string& text) {
    // "a|b" becomes "a\|b". Bars inside backticks need this too, since Markdown tables split cells
    // before they look at code spans.
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// A missing key or a value that is no number gives 0. The contains test must come first, because
// operator[] on a const JSON object may not be given an absent key.
double number(const nlohmann::json& object, const char* key) {
    return object.contains(key) && object[key].is_number() ? object[key].get<double>() : 0.0;
}

std::string text(const nlohmann::json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}

// Expects that the caller has checked "params" to be an array. The descriptor's order is kept, as
// the program values are matched to it by position.
std::vector<Parameter> readParameters(const nlohmann::json& descriptor) {
    std::vector<Parameter> parameters;
    for (const auto& param : descriptor["params"]) {
        // Skipping such an entry instead would shift every later parameter against its index and
        // its program values.
        if (!param.is_object()) throw ToolError("a parameter of the descriptor is not an object");
        Parameter p;
        p.id = text(param, "id");
        p.name = text(param, "name");
        p.kind = text(param, "kind");
        p.unit = text(param, "unit");
        p.min = number(param, "min");
        p.max = number(param, "max");
        p.defaultValue = number(param, "default");
        p.logarithmic = param.contains("log") && param["log"].is_boolean() && param["log"].get<bool>();
        if (param.contains("choices") && param["choices"].is_array()) {
            for (const auto& choice : param["choices"]) {
                if (choice.is_string()) p.choices.push_back(choice.get<std::string>());
            }
        }
        parameters.push_back(std::move(p));
    }
    return parameters;
}

// A plain value as the plug-in shows it: a choice by its text, a switch as On or Off.
std::string shown(const Parameter& p, double value) {
    // A choice's value is rounded to the nearest index, so 0.9999 shows the second choice. An
    // index outside the list, or a choice without texts, falls through to the plain number.
    if (p.kind == "choice" && !p.choices.empty()) {
        const long index = std::lround(value);
        if (index >= 0 && index < static_cast<long>(p.choices.size())) return p.choices[static_cast<size_t>(index)];
    }
    if (p.kind == "bool") return value >= 0.5 ? "On" : "Off";
    return formatNumber(value);
}

// A plain value as --set takes it: a choice by its text, anything else as a number.
std::string typed(const Parameter& p, double value) {
    // Only a switch differs from shown: where the page displays On, the command line gets the
    // number 1.
    return p.kind == "bool" ? formatNumber(value >= 0.5 ? 1.0 : 0.0) : shown(p, value);
}

std::string rangeText(const Parameter& p) {
    if (p.kind == "bool") return "Off, On";
    // The range of a choice is given in numbers, and the (log) mark is left out for it even if the
    // flag is set.
    if (p.kind == "choice") return formatNumber(p.min) + " to " + formatNumber(p.max);
    return formatNumber(p.min) + " to " + formatNumber(p.max) + (p.logarithmic ? " (log)" : "");
}

// Pairs each text with its number, counted from 0, as in "0 sine, 1 flute"; empty for a parameter
// without choices.
std::string choicesText(const Parameter& p) {
    std::string out;
    for (size_t i = 0; i < p.choices.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(i) + " " + p.choices[i];
    }
    return out;
}

// Values that differ from the default by more than the rounding of a stored float.
bool differs(const Parameter& p, double value) {
    // The tolerance grows with the range: for 20 to 20000 the span is 19980 and differences up to
    // about 0.02 are ignored. The floor of 1 keeps it at 1e-6 for narrow ranges or when min equals
    // max.
    const double span = std::max(std::abs(p.max - p.min), 1.0);
    return std::abs(value - p.defaultValue) > 1e-6 * span;
}

std::string parametersPage(const std::string& pluginName, const std::vector<Parameter>& parameters) {
    std::string page = "# " + pluginName + " parameters\n\n" + kRegenerate +
                       "\nA parameter is set on the command line by its id: `spoolcraft-render ... --set id=value`;\n"
                       "a choice also by its text in any case or by its number (`model=flute`, `model=2`).\n"
                       "Ranges and defaults are plain values in the parameter's unit; (log) marks a range the\n"
                       "host's control sweeps logarithmically.\n\n"
                       "| index | id | name | kind | range | unit | default | choices |\n"
                       "|------:|----|------|------|-------|------|---------|---------|\n";
    // One row per parameter in descriptor order, so the index column counts from 0 without gaps.
    for (size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& p = parameters[i];
        page += "| " + std::to_string(i) + " | `" + cell(p.id) + "` | " + cell(p.name) + " | " + p.kind + " | " +
                cell(rangeText(p)) + " | " + cell(p.unit) + " | " + cell(shown(p, p.defaultValue)) + " | " +
                cell(choicesText(p)) + " |\n";
    }
    return page;
}

std::string programsPage(const std::string& pluginName, const std::vector<Parameter>& parameters,
                         const nlohmann::json& descriptor) {
    // A descriptor without a program list still gets a page, one that announces 0 programs and has
    // a table without rows.
    const nlohmann::json programs = descriptor.contains("programs") && descriptor["programs"].is_array()
                                        ? descriptor["programs"]
                                        : nlohmann::json::array();
    std::string page = "# " + pluginName + " programs\n\n" + kRegenerate + "\n" + std::to_string(programs.size()) +
                       " factory programs. Each sets every parameter: the defaults of\n"
                       "[parameters.md](parameters.md), except the values listed, which are written as `--set`\n"
                       "takes them (plain values in the parameter's unit). Select one by number or by name in any\n"
                       "case: `spoolcraft-render ... --program \"cello mournful\"`.\n\n"
                       "| number | name | sets, beside the defaults |\n"
                       "|-------:|------|---------------------------|\n";
    for (size_t n = 0; n < programs.size(); ++n) {
        const nlohmann::json& program = programs[n];
        std::string sets;
        // A program that is not an object, or has no value list, still gets its row, so the
        // numbers of the programs after it do not move.
        if (program.contains("values") && program["values"].is_array()) {
            const nlohmann::json& values = program["values"];
            // Values pair with parameters by position; the loop stops at the shorter list, so
            // surplus values are ignored and absent ones are not listed.
            for (size_t i = 0; i < values.size() && i < parameters.size(); ++i) {
                // Skips the entry but not its place: the values after it still belong to their own
                // parameters.
                if (!values[i].is_number()) continue;
                const double value = values[i].get<double>();
                if (!differs(parameters[i], value)) continue;
                if (!sets.empty()) sets += ", ";
                sets += "`" + parameters[i].id + "=" + typed(parameters[i], value) + "`";
            }
        }
        // The assembled list goes through cell as a whole, which also covers bars within ids and
        // choice texts. An empty list means that no value differed from its default.
        page += "| " + std::to_string(n) + " | " + cell(text(program, "name")) + " | " +
                cell(sets.empty() ? "(the defaults)" : sets) + " |\n";
    }
    return page;
}

}  // namespace

ReferencePages writeReferencePages(const std::string& descriptorText) {
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value and can
    // be reported as a ToolError.
    const nlohmann::json descriptor = nlohmann::json::parse(descriptorText, nullptr, false);
    if (descriptor.is_discarded()) throw ToolError("the descriptor is not valid JSON");
    // The order of the tests matters: the key is looked up only in an object, and read only once
    // it is known to exist. readParameters relies on the array found here.
    if (!descriptor.is_object() || !descriptor.contains("params") || !descriptor["params"].is_array()) {
        throw ToolError("the descriptor has no parameter list");
    }
    // An empty name is treated like a missing one, so that the page headings are never left
    // without a name.
    const std::string name = text(descriptor, "name").empty() ? std::string("Plug-in") : text(descriptor, "name");
    const std::vector<Parameter> parameters = readParameters(descriptor);
    return {parametersPage(name, parameters), programsPage(name, parameters, descriptor)};
}

}  // namespace spoolcraft::tools
