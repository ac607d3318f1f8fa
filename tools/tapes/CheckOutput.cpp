/*
 * Turns a finished CheckReport into text, either a table or a JSON document, without changing or
 * checking anything itself. Both forms walk the models, then their keys and clicks, and share the
 * severity and state names. Totals and the exit status come from the report's own methods, so the
 * two forms agree on them.
 */
#include "tools/tapes/CheckOutput.h"

#include <nlohmann/json.hpp>

#include "tools/common/DecimalText.h"
#include "tools/common/PrintableText.h"

namespace spoolcraft::tools {

namespace {

const char* severityName(Severity severity) { return severity == Severity::Problem ? "problem" : "warning"; }

// These words appear in the table and as "state" in the JSON, so changing one also changes what
// scripts read.
const char* stateName(KeyState state) {
    switch (state) {
        case KeyState::Accepted: return "accepted";
        case KeyState::NoLine: return "no-line";
        case KeyState::FileMissing: return "missing";
        case KeyState::FileRejected: return "rejected";
    }
    return "unknown";
}

nlohmann::json findingsJson(const std::vector<Finding>& findings) {
    // Made an array explicitly: without findings it prints as [], where a default json value would
    // print as null.
    nlohmann::json list = nlohmann::json::array();
    for (const Finding& f : findings) list.push_back({{"severity", severityName(f.severity)}, {"message", f.message}});
    return list;
}

nlohmann::json factsJson(const TapeFacts& facts) {
    return {{"frames", facts.frames},
            {"sampleRate", facts.sampleRateHz},
            {"channels", facts.channels},
            {"bitsPerSample", facts.bitsPerSample},
            {"clippedSamples", facts.clippedSamples},
            {"missingBytes", facts.missingBytes}};
}

// A measurement without a meaning becomes null and its key stays: the peak of a silent tape, and
// both pitchHz and cents when no pitch was found. pitchClarity is given in either case.
nlohmann::json soundJson(const TapeAnalysis& analysis) {
    nlohmann::json sound = {
        {"peakDbfs", analysis.level.silent() ? nlohmann::json() : nlohmann::json(analysis.level.peakDbfs)},
        {"leadInSeconds", analysis.leadInSeconds},
        {"pitchClarity", analysis.pitch.clarity}};
    sound["pitchHz"] = analysis.pitch.found ? nlohmann::json(analysis.pitch.hz) : nlohmann::json();
    sound["cents"] = analysis.pitch.found ? nlohmann::json(analysis.cents) : nlohmann::json();
    return sound;
}

// The indent is any text to put before each finding; checkTable() also passes a key number in it.
void appendFindings(std::string& out, const std::string& indent, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) out += indent + severityName(f.severity) + ": " + f.message + "\n";
}

std::string keyLine(const KeyReport& key) {
    std::string line = "  " + std::to_string(key.key) + "  ";
    // A key that was not accepted gets its state only; length, loop and pitch are printed for
    // accepted tapes alone.
    if (key.state != KeyState::Accepted) return line + stateName(key.state) + "\n";
    // Counts 44100 frames to the second: 352800 frames print as 8.00 s.
    line += "accepted  " + formatFixed(static_cast<double>(key.facts.frames) / 44100.0, 2) + " s";
    if (key.loopAccepted) {
        // The report holds the loop's end and length, so the start is worked out: end 300000 and
        // length 200000 print as 100000..300000.
        line += "  loop " + std::to_string(key.loopEnd - key.loopLength) + ".." + std::to_string(key.loopEnd) +
                " crossfade " + std::to_string(key.crossfade) + " seam " + formatFixed(key.seam, 2);
    } else {
        line += "  plays once";
    }
    const PitchReading& pitch = key.analysis.pitch;
    line += pitch.found ? "  pitch " + formatFixed(pitch.hz, 1) + " Hz " + centsText(key.analysis.cents)
                        : "  no clear pitch";
    return line + "\n";
}

}  // namespace

std::string checkTable(const CheckReport& report) {
    std::string out = "content: " + printable(report.contentFolder) + "\n";
    appendFindings(out, "", report.findings);
    for (const ModelReport& model : report.models) {
        int accepted = 0;
        int clicks = 0;
        for (const KeyReport& key : model.keys) accepted += key.state == KeyState::Accepted ? 1 : 0;
        for (const ClickReport& click : model.clicks) clicks += click.loaded ? 1 : 0;
        // The totals 35 and 8, and the 140 further down, are fixed text and not the sizes of the
        // lists. A change in the number of keys, clicks or models must be made here too.
        out +=
            "\n" + model.key + ": " + std::to_string(accepted) + "/35 keys, " + std::to_string(clicks) + "/8 clicks\n";
        appendFindings(out, "  ", model.findings);
        // Every finding the summary counts is listed: the clicks' also for a model without a section.
        if (model.sectionFound) {
            for (const KeyReport& key : model.keys) {
                out += keyLine(key);
                appendFindings(out, "      ", key.findings);
            }
        } else {
            // No key lines are printed for this model, so each finding carries its key number
            // itself, as in "  key 40: warning: ...".
            for (const KeyReport& key : model.keys)
                appendFindings(out, "  key " + std::to_string(key.key) + ": ", key.findings);
        }
        for (const ClickReport& click : model.clicks) appendFindings(out, "  ", click.findings);
    }
    const int status = report.exitStatus();
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a "literal" + string chain.
    out += '\n';
    out += std::to_string(report.acceptedKeys());
    out += " of 140 keys play; " + std::to_string(report.problems()) + " problems, ";
    out += std::to_string(report.warnings()) + " warnings: ";
    // Any status other than 0 and 1 gets the last wording.
    out += status == 0 ? "clean" : status == 1 ? "warnings only" : "something will be silent or wrong";
    out += '\n';
    return out;
}

// Builds the document from the inside out, moving each finished list into its parent.
// nlohmann::json sorts object keys by name, so the order written here is not the order printed.
std::string checkJson(const CheckReport& report) {
    nlohmann::json models = nlohmann::json::array();
    for (const ModelReport& model : report.models) {
        nlohmann::json keys = nlohmann::json::array();
        for (const KeyReport& key : model.keys) {
            nlohmann::json entry = {
                {"key", key.key}, {"state", stateName(key.state)}, {"findings", findingsJson(key.findings)}};
            // File and line are left out when the report has none, and tape, loop and sound unless
            // the key was accepted. Readers must test for these keys before using them.
            if (!key.file.empty()) entry["file"] = key.file;
            if (key.line > 0) entry["line"] = key.line;
            if (key.state == KeyState::Accepted) {
                entry["tape"] = factsJson(key.facts);
                // Present for each accepted key, even one that plays once; "accepted" inside tells
                // whether the loop is used.
                entry["loop"] = {{"accepted", key.loopAccepted},
                                 {"loopEnd", key.loopEnd},
                                 {"loopLength", key.loopLength},
                                 {"crossfade", key.crossfade},
                                 {"seam", key.seam}};
                entry["sound"] = soundJson(key.analysis);
            }
            keys.push_back(std::move(entry));
        }
        nlohmann::json clicks = nlohmann::json::array();
        for (const ClickReport& click : model.clicks) {
            nlohmann::json entry = {{"click", click.number},
                                    {"file", click.file},
                                    {"loaded", click.loaded},
                                    {"findings", findingsJson(click.findings)}};
            // As with keys, the tape facts are given only for a click that was loaded.
            if (click.loaded) entry["tape"] = factsJson(click.facts);
            clicks.push_back(std::move(entry));
        }
        nlohmann::json entry = {{"model", model.key},
                                {"section", model.sectionFound},
                                {"findings", findingsJson(model.findings)},
                                {"keys", std::move(keys)},
                                {"clicks", std::move(clicks)}};
        // A model without a section has no header line to point to, so the key is absent and not
        // 0.
        if (model.sectionFound) entry["headerLine"] = model.headerLine;
        models.push_back(std::move(entry));
    }
    const nlohmann::json document = {{"content", report.contentFolder},
                                     {"manifest", report.manifestFound},
                                     {"status", report.exitStatus()},
                                     {"acceptedKeys", report.acceptedKeys()},
                                     {"problems", report.problems()},
                                     {"warnings", report.warnings()},
                                     {"findings", findingsJson(report.findings)},
                                     {"models", std::move(models)}};
    // Two spaces of indent, with non-ASCII text left as UTF-8. File names can hold bytes that are
    // not valid UTF-8; the replace handler puts U+FFFD for them, where the default handler would
    // throw and lose the whole report.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace spoolcraft::tools
