// The JSON descriptor from which the host builds the instrument's panel, and the bulk
// exchange of plain values that goes with it.
#include <cmath>

#include "framework/NumberText.h"
#include "framework/Plugin.h"

namespace mpc {

namespace {

// Float shares its branch with default, so a value outside the enum still yields a valid kind.
const char* kindName(ParameterKind kind) {
    switch (kind) {
        case ParameterKind::Int: return "int";
        case ParameterKind::Bool: return "bool";
        case ParameterKind::Choice: return "choice";
        case ParameterKind::Float:
        default: return "float";
    }
}

// Appends JSON pieces to a string it only refers to, which must outlive it. It keeps no record of
// nesting: the caller writes the brackets and the commas between array elements, and tells key
// which member comes first.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void raw(const char* text) { out_ += text; }

    void string(std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        for (const char c : text) {
            // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be
            // negative, pass the test for less than 0x20 and be escaped as a control character.
            const auto byte = static_cast<uint8_t>(c);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (byte < 0x20) {
                // JSON forbids raw control characters in strings. A newline, byte 0x0A, gets the
                // digits 0 and a after this prefix.
                out_ += "\\u00";
                out_ += kHex[byte >> 4];
                out_ += kHex[byte & 0xF];
            } else {
                out_ += c;  // bytes from 0x80 up pass, so UTF-8 stays UTF-8
            }
        }
        out_ += '"';
    }

    void number(double value) { out_ += formatGeneral9(value); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }

    // Starts a member: a comma before all but the first, then the quoted key and a colon.
    void key(const char* name, bool first = false) {
        if (!first) out_ += ',';
        out_ += '"';
        // The name goes in unescaped, so it has to be a literal free of quotes and backslashes.
        out_ += name;
        out_ += "\":";
    }

private:
    std::string& out_;
};

}  // namespace

// Rebuilds the whole text in descriptorText, so a pointer handed out for an earlier descriptor may
// no longer be valid afterwards.
void Plugin::buildDescriptor() {
    descriptorText.clear();
    JsonWriter json(descriptorText);
    json.raw("{");
    json.key("sdkTools", true);
    json.raw("1");
    json.key("name");
    // A string_view cannot be made from a null pointer, so a missing name becomes an empty string.
    json.string(name ? name : "");
    json.key("vendor");
    json.string(vendor ? vendor : "");
    json.key("uniqueId");
    // Written as unsigned: an id with its top bit set would otherwise come out negative, -1
    // instead of 4294967295. The text goes straight into the string the writer appends to, so the
    // order holds.
    descriptorText += formatInt(static_cast<uint32_t>(uniqueId));
    json.key("version");
    json.number(version);
    json.key("isInstrument");
    json.boolean(isInstrument);
    json.key("mpe");
    json.boolean(mpeBound());
    json.key("numInputs");
    json.number(numInputs);
    json.key("numOutputs");
    json.number(numOutputs);

    json.key("params");
    json.raw("[");
    for (size_t i = 0; i < params.size(); ++i) {
        const ParameterInfo& info = params[i];
        if (i > 0) json.raw(",");
        json.raw("{");
        json.key("index", true);
        // The position in params, which is also the index that the parameter opcodes of dispatch
        // take.
        json.number(static_cast<double>(i));
        json.key("id");
        json.string(info.id);
        json.key("name");
        json.string(info.name);
        json.key("unit");
        json.string(info.unit);
        json.key("kind");
        json.string(kindName(info.kind));
        json.key("min");
        json.number(info.min);
        json.key("max");
        json.number(info.max);
        json.key("default");
        json.number(info.defaultValue);
        json.key("skew");
        json.number(info.skew);
        json.key("log");
        json.boolean(info.log);
        json.key("decimals");
        json.number(info.decimals);
        json.key("choices");
        json.raw("[");
        // A parameter without choices still gets the member, as an empty array.
        for (size_t c = 0; c < info.choices.size(); ++c) {
            if (c > 0) json.raw(",");
            json.string(info.choices[c]);
        }
        json.raw("]}");
    }
    json.raw("]");

    json.key("programs");
    json.raw("[");
    for (size_t p = 0; p < programs.size(); ++p) {
        if (p > 0) json.raw(",");
        json.raw("{");
        json.key("name", true);
        json.string(programs[p].name);
        json.key("values");
        json.raw("[");
        for (size_t v = 0; v < programs[p].values.size(); ++v) {
            if (v > 0) json.raw(",");
            json.number(programs[p].values[v]);
        }
        json.raw("]}");
    }
    json.raw("]}");
}

// [control] reaches the audio side like a program change, without automate calls.
int32_t Plugin::setAllPlainValues(const float* plainValues, int32_t count) {
    // A count that does not match is refused before anything is written, so a list made for
    // another parameter set changes nothing.
    if (!plainValues || count != parameterCount()) return 0;
    for (int i = 0; i < count; ++i) {
        // A value that is not finite leaves its parameter as it was.
        if (std::isfinite(plainValues[i])) setParameterPlain(i, plainValues[i]);
    }
    // Set after the values: the release order lets a thread that reads the flag with acquire see
    // them all.
    resetRequested.store(true, std::memory_order_release);
    // Skipped values are counted too, so the result tells that the list was accepted, not that
    // each value was taken.
    return count;
}

// The caller provides room for parameterCount() floats.
int32_t Plugin::getAllPlainValues(float* plainValues) const {
    if (!plainValues) return 0;
    for (int i = 0; i < parameterCount(); ++i) plainValues[i] = getParameterValue(i);
    return parameterCount();
}

}  // namespace mpc
