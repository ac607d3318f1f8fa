/*
 * Turns a content folder into a CheckReport: what each key and click will do, and a list of
 * findings graded as warnings or problems. checkContent drives it: it resolves the folder, lists
 * leftovers, reads tapes.txt once, then takes the models in turn, clicks first and note lines
 * after. checkKeys makes two passes, one over the manifest lines to settle which line, file and
 * loop each key ends up with, one over the keys to judge that outcome. The counts and the exit
 * status are worked out from the stored findings whenever they are asked for.
 */
#include "tools/tapes/ContentCheck.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "tapes/BoundedFile.h"
#include "tapes/PathText.h"
#include "tapes/PluginFolder.h"
#include "tapes/TapeLoading.h"
#include "tapes/TapeManifest.h"
#include "tapes/WavReader.h"
#include "tools/common/DecimalText.h"
#include "tools/common/ExitCodes.h"
#include "tools/common/PrintableText.h"
#include "tools/tapes/ContentDebris.h"
#include "tools/tapes/LoopVerdict.h"
#include "tools/tapes/TapeMaking.h"

namespace spoolcraft::tools {

namespace {

// Durations and pitch are reckoned at this rate, not at the file's own. Messages and comments
// spell it out as 44100 Hz, so they have to change with it.
constexpr double kTapeRate = 44100.0;

void warn(std::vector<Finding>& findings, std::string message) {
    findings.push_back({Severity::Warning, std::move(message)});
}
void problem(std::vector<Finding>& findings, std::string message) {
    findings.push_back({Severity::Problem, std::move(message)});
}

int lineNumberAt(std::string_view text, size_t position) {
    int line = 1;
    for (size_t i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == '\n') ++line;
    }
    return line;
}

// The search starts one character back, so a line feed at the position itself is not taken for the
// start of its own line: in "ab\ncd" position 4 finds the feed at 2 and answers 3. Position 0 is
// handled apart because 0 - 1 would wrap round and search the whole text.
size_t lineStartOf(std::string_view text, size_t position) {
    const size_t lineFeed = position == 0 ? std::string_view::npos : text.rfind('\n', position - 1);
    return lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
}

// Anything at the path, also what the loader skips unread (a FIFO, a device, a folder): that
// is named for what it is, not as missing.
bool somethingAt(const std::string& path) {
    // This overload reports failure through the error code instead of throwing, so one path that
    // cannot be examined does not end the whole check.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Stricter than somethingAt: a folder that happens to be named tapes.txt does not count. Links are
// followed.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Frames and clipping come from the first channel alone, the one that is played. Audio without
// channels keeps zero for both.
TapeFacts factsOf(const WavAudio& audio) {
    TapeFacts facts;
    facts.sampleRateHz = audio.sampleRate;
    facts.channels = static_cast<int>(audio.channels.size());
    facts.bitsPerSample = audio.bitsPerSample;
    facts.missingBytes = audio.missingDataBytes;
    if (!audio.channels.empty()) {
        facts.frames = static_cast<int64_t>(audio.channels[0].size());
        for (float x : audio.channels[0]) {
            // On a scale of 32768 the highest positive 16-bit sample is 32767/32768 and the lowest
            // negative one is exactly 1.0 in size, so this bound catches both ends.
            if (std::fabs(x) >= 32767.0f / 32768.0f) ++facts.clippedSamples;
        }
    }
    return facts;
}

// What a loaded file's format means for playing it: the rate is never read, so any other
// rate plays off pitch; only the first channel is used.
void judgeFacts(const TapeFacts& facts, bool isClick, std::vector<Finding>& findings) {
    if (facts.sampleRateHz != kTapeRate) {
        // Negative when the tape will sound flat: a 48000 Hz file gives 1200 * log2(44100 /
        // 48000), about -146.7 cents, and a 22050 Hz file gives +1200, an octave up.
        const double cents = 1200.0 * std::log2(kTapeRate / facts.sampleRateHz);
        std::string message = "recorded at " + formatFixed(facts.sampleRateHz, 0) + " Hz but played as 44100 Hz";
        // The same mismatch weighs less for a click than for a note, and that decides whether it
        // can push the exit status to kExitSilentOrWrong.
        if (isClick) {
            warn(findings, message + " (" + formatFixed(cents, 1) + " cents)");
        } else {
            problem(findings, message + ": " + formatFixed(cents, 1) + " cents off pitch");
        }
    }
    if (facts.channels > 1) {
        warn(findings, std::to_string(facts.channels) + " channels: only the first is played");
    }
    // One sample at full scale is let pass, as a peak may just touch the limit; from two on it is
    // reported.
    if (facts.clippedSamples > 1) {
        warn(findings, "clipped: " + std::to_string(facts.clippedSamples) + " samples at full scale");
    }
    if (facts.missingBytes > 0) {
        // The seconds are playing time, not recording time: 88200 frames are 2.00 s here whatever
        // rate the header gives.
        warn(findings, "cut short: its header claims " + std::to_string(facts.missingBytes) +
                           " bytes more than the file holds; the " +
                           formatFixed(static_cast<double>(facts.frames) / kTapeRate, 2) + " s it has play");
    }
}

// What the tape sounds like as the instrument plays it: silence, a late start, a pitch far
// from the key.
void judgeSound(const TapeAnalysis& analysis, int key, std::vector<Finding>& findings) {
    // Returns at once, since loudness, lead-in and pitch say nothing about a tape of zeros and
    // would only add findings to the one that matters.
    if (analysis.level.silent()) {
        problem(findings, "silent: every sample is zero; the key plays nothing");
        return;
    }
    if (analysis.level.nearSilent()) {
        warn(findings, "near-silent: its peak is " + formatFixed(analysis.level.peakDbfs, 1) + " dBFS, below " +
                           formatFixed(kNearSilentDbfs, 0) + " dBFS");
    }
    if (analysis.leadInSeconds > kLateStartSeconds) {
        warn(findings, "starts late: its sound begins " + formatFixed(analysis.leadInSeconds, 2) + " s into the tape");
    }
    // The cents are looked at only when a pitch was found. The analysis runs at the played rate,
    // so a file recorded at another rate can be reported here as well as by judgeFacts.
    if (analysis.pitch.found && std::fabs(analysis.cents) > kMislabelledCents) {
        const int heard = nearestKeyOf(analysis.pitch.hz);
        warn(findings, "sounds at " + formatFixed(analysis.pitch.hz, 1) + " Hz (key " + std::to_string(heard) + ", " +
                           noteNameOf(heard) + "): " + centsText(analysis.cents) + " from key " + std::to_string(key));
    }
}

std::string rejection(WavStatus status) { return describeWavStatus(status); }

// Reports a header that matched in an unexpected place or as the beginning of a longer name. It
// only adds findings: checkKeys reads the section either way.
void checkHeader(std::string_view manifest, const ManifestSection& section, const std::string& modelKey,
                 ModelReport& report) {
    const size_t lineStart = lineStartOf(manifest, section.headerAt);
    report.headerLine = lineNumberAt(manifest, section.headerAt);
    const std::string where = "tapes.txt line " + std::to_string(report.headerLine);
    if (lineStart != section.headerAt) {
        // lineStart is below headerAt in this branch, so there is a character to read here.
        const bool comment = manifest[lineStart] == '#';
        warn(report.findings, where + ": the header 'tape " + modelKey + "' is found inside " +
                                  (comment ? "a comment" : "another line") + "; the section starts after that line");
        return;
    }
    // 5 is the length of "tape " with its space. For "tape cello" at position 0 the next character
    // is at 10: a line end or blank there closes the name, while "tape cello2" has a '2' and is
    // reported. A header that ends the text has nothing left to test.
    const size_t after = section.headerAt + 5 + modelKey.size();
    if (after < manifest.size()) {
        const char c = manifest[after];
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
            warn(report.findings, where + ": the line begins with 'tape " + modelKey +
                                      "' but names something longer; it is taken as the header");
        }
    }
}

// A key's file as the check reads it: once, however many lines name it (every line of a key
// names the same file).
struct InspectedTape {
    // False until inspectOnce has tried the file; until then the other fields are only defaults.
    bool read = false;
    WavStatus status = WavStatus::Unreadable;
    // Tells a file that is absent from one that is there but refused, when status is not Ok.
    bool exists = false;
    // This field and the two below are filled only when status is Ok.
    TapeFacts facts;
    TapeSlot slot;          // the tape as the loader holds it, for the loop rule and the visitor
    TapeAnalysis analysis;  // the first channel as played (at 44.1 kHz, whatever the file says)
};

// The first call for a key reads, converts and analyses the file; later calls answer from the
// stored result. The returned reference points into the caller's own record, not to a copy.
const InspectedTape& inspectOnce(InspectedTape& tape, const std::string& path, int key) {
    if (tape.read) return tape;
    // Set before the attempt, so a file that fails is not tried again for the next line that names
    // it.
    tape.read = true;
    WavAudio audio;
    tape.status = inspectTape(path, audio);
    tape.exists = somethingAt(path);
    if (tape.status == WavStatus::Ok) {
        tape.facts = factsOf(audio);
        toTapeSamples(audio, tape.slot.samples);
        tape.analysis = analyseTape(audio.channels[0], kTapeRate, key);
    }
    return tape;
}

// Line numbers of positions met in rising order, counted from the last one: linear in the text.
class LineCounter {
public:
    // Keeps a view, not a copy: the text must outlive the counter.
    explicit LineCounter(std::string_view text) : text_(text) {}
    // Goes on from where the last call stopped. In "a\nb\nc", lineAt(2) passes one feed and gives
    // 2, then lineAt(4) passes the next and gives 3. A position lower than an earlier one is not
    // searched again and would get the later line's number.
    int lineAt(size_t position) {
        for (; at_ < position && at_ < text_.size(); ++at_) {
            if (text_[at_] == '\n') ++line_;
        }
        return line_;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
    int line_ = 1;
};

// The first pass lets each line overwrite what an earlier line set for its key; the second judges
// only what is left. Keys that no usable line mentions keep the state NoLine they began with.
void checkKeys(const std::string& content, std::string_view manifest, const ManifestSection& section, int model,
               ModelReport& report, const TapeVisitor& visit) {
    std::array<std::vector<std::pair<int, std::string>>, kNoteSlotCount> failures{};  // per key: line, reason
    std::array<InspectedTape, kNoteSlotCount> tapes{};
    // The loop finding of the line in force, and where it stands among its key's findings:
    // a later accepted line replaces it, so it is placed once the lines are through.
    std::array<std::optional<Finding>, kNoteSlotCount> loopFindings{};
    // Index into the key's findings, taken while the first pass runs. Findings are only appended
    // during that pass, so the index stays valid until the insertion.
    std::array<size_t, kNoteSlotCount> loopFindingAt{};
    LineCounter lines(manifest);
    for (const SectionLine& entry : sectionLines(manifest, section)) {
        // Relies on the section's lines coming in the order of the text, as LineCounter cannot go
        // back.
        const int lineNumber = lines.lineAt(entry.lineStart);
        const std::string where = "tapes.txt line " + std::to_string(lineNumber);
        // Such a line has no key to be trusted, so the finding goes to the section rather than to
        // a key.
        if (!entry.wellFormed) {
            warn(report.findings,
                 where + ": not a note line the loader reads ('note KEY END LENGTH FADE NUMBER'); ignored");
            continue;
        }
        if (!isTapeKey(entry.line.key)) {
            warn(report.findings, where + ": key " + std::to_string(entry.line.key) + " lies outside 43..77; ignored");
            continue;
        }
        // Has to come after the range test: key 42 would give -1, which as a size_t points far
        // outside the arrays.
        const size_t slotIndex = static_cast<size_t>(entry.line.key - kFirstTapeKey);
        KeyReport& key = report.keys[slotIndex];
        const std::string file = tapeRelativePath(report.key, noteTapeStem(entry.line.key));
        const InspectedTape& tape = inspectOnce(tapes[slotIndex], joinContentPath(content, file), entry.line.key);
        if (tape.status != WavStatus::Ok) {
            const std::string reason = tape.exists ? rejection(tape.status) : "missing";
            if (key.state == KeyState::Accepted) {
                warn(key.findings, where + " for the same key is not used (" + file + ": " + reason + "); line " +
                                       std::to_string(key.line) + " stays");
            } else {
                key.state = tape.exists ? KeyState::FileRejected : KeyState::FileMissing;
                key.file = file;
                key.line = lineNumber;
                failures[slotIndex].emplace_back(lineNumber, reason);
            }
            continue;
        }
        // Must run before key.line is overwritten below, as the message names the line that loses.
        if (key.state == KeyState::Accepted) {
            warn(key.findings, where + " replaces line " + std::to_string(key.line) + " for the same key");
        }
        key.state = KeyState::Accepted;
        key.file = file;
        key.line = lineNumber;
        key.facts = tape.facts;
        // The loader's own rule on the loaded tape, and the same judgement with its reason.
        TapeSlot& slot = tapes[slotIndex].slot;
        // Works on the key's single slot, whose samples were loaded once. The loop left there by
        // the last accepted line is the one the seam measure and the visitor get.
        applyLoopRule(slot, entry.line);
        key.loopEnd = slot.loopEnd;
        key.loopLength = slot.loopLength;
        key.crossfade = slot.crossfade;
        key.loopAccepted = slot.loopLength > 0;
        key.analysis = tape.analysis;
        loopFindings[slotIndex].reset();
        loopFindingAt[slotIndex] = key.findings.size();
        // A length of 0 in the line asks for no loop, which is no fault; a length of 0 in the slot
        // after a line that did ask means the loop was refused. The slot decides which it is, and
        // judgeLoop supplies the reason.
        if (entry.line.loopLength != 0) {
            const LoopVerdict verdict =
                judgeLoop(key.facts.frames, {entry.line.loopEnd, entry.line.loopLength, entry.line.crossfade});
            if (!key.loopAccepted) {
                loopFindings[slotIndex] =
                    Finding{Severity::Warning, "loop rejected (" + verdict.reason + "): the tape plays once"};
            } else if (slot.loopEnd != entry.line.loopEnd) {
                loopFindings[slotIndex] =
                    Finding{Severity::Warning, "loop end " + std::to_string(entry.line.loopEnd) + " cut to " +
                                                   std::to_string(slot.loopEnd) + ", 4 samples before the tape's end"};
            }
        }
    }
    for (KeyReport& key : report.keys) {
        // Needs the key numbers that checkContent filled in beforehand; the default 0 would give
        // an index outside the arrays.
        const size_t slot = static_cast<size_t>(key.key - kFirstTapeKey);
        // Inserted before judgeFacts and judgeSound append theirs, so the findings about lines
        // precede those about the file and its sound.
        if (loopFindings[slot]) {
            key.findings.insert(key.findings.begin() + static_cast<std::ptrdiff_t>(loopFindingAt[slot]),
                                std::move(*loopFindings[slot]));
        }
        switch (key.state) {
            case KeyState::Accepted:
                // The seam of the loop in force, measured once however many lines named the key.
                key.seam = key.loopAccepted
                               ? seamMeasure(tapes[slot].slot.samples, {key.loopEnd, key.loopLength, key.crossfade})
                               : 0.0;
                judgeFacts(key.facts, false, key.findings);
                judgeSound(key.analysis, key.key, key.findings);
                break;
            case KeyState::NoLine: problem(key.findings, "no note line: the key is silent"); break;
            case KeyState::FileMissing:
            case KeyState::FileRejected:
                for (const auto& [line, reason] : failures[slot]) {
                    problem(key.findings, key.file + " (tapes.txt line " + std::to_string(line) + "): " + reason +
                                              ": the key is silent");
                }
                break;
        }
    }
    // An empty visitor means none was given. The slots live in this function's local array, so a
    // visitor that wants the samples afterwards has to copy them.
    if (!visit) return;
    for (const KeyReport& key : report.keys) {
        if (key.state == KeyState::Accepted)
            visit(model, key, tapes[static_cast<size_t>(key.key - kFirstTapeKey)].slot);
    }
}

// Needs no manifest, since the file names follow from the model and the click number. A click that
// fails to load is only a warning, so clicks alone never lead to kExitSilentOrWrong.
void checkClicks(const std::string& content, ModelReport& report) {
    for (int number = 1; number <= kClickCount; ++number) {
        ClickReport& click = report.clicks[static_cast<size_t>(number - 1)];
        click.number = number;
        click.file = tapeRelativePath(report.key, clickTapeStem(number));
        const std::string path = joinContentPath(content, click.file);
        WavAudio audio;
        const WavStatus status = inspectTape(path, audio);
        if (status == WavStatus::Ok) {
            click.loaded = true;
            click.facts = factsOf(audio);
            judgeFacts(click.facts, true, click.findings);
        } else {
            warn(click.findings,
                 click.file + ": " + (somethingAt(path) ? rejection(status) : "missing") + ": that click is silent");
        }
    }
}

}  // namespace

// Walks the whole report on every call and stores nothing, so findings added later are counted
// too.
int CheckReport::countOf(Severity severity) const {
    int count = 0;
    const auto add = [&](const std::vector<Finding>& findings) {
        for (const Finding& f : findings) count += f.severity == severity ? 1 : 0;
    };
    add(findings);
    for (const ModelReport& model : models) {
        add(model.findings);
        for (const KeyReport& key : model.keys) add(key.findings);
        for (const ClickReport& click : model.clicks) add(click.findings);
    }
    return count;
}

int CheckReport::warnings() const { return countOf(Severity::Warning); }

int CheckReport::problems() const { return countOf(Severity::Problem); }

int CheckReport::acceptedKeys() const {
    int count = 0;
    for (const ModelReport& model : models) {
        for (const KeyReport& key : model.keys) count += key.state == KeyState::Accepted ? 1 : 0;
    }
    return count;
}

int CheckReport::exitStatus() const {
    // Problems are asked for first: with two warnings and one problem the answer is
    // kExitSilentOrWrong, not 1.
    if (problems() > 0) return kExitSilentOrWrong;
    return warnings() > 0 ? 1 : 0;
}

// A folder named Content is accepted by name even without a tapes.txt, so the missing manifest is
// reported for that very folder. Under another name it has to hold the file; otherwise the path is
// taken as a plug-in folder.
std::string contentFolderOf(const std::string& folder) {
    const std::string normalised = normalisePath(folder);
    if (nameOf(normalised) == "Content" || fileExists(normalised + "/tapes.txt")) return normalised;
    return contentFolderFor(normalised);
}

CheckReport checkContent(const std::string& folder, const TapeVisitor& visit) {
    CheckReport report;
    report.contentFolder = contentFolderOf(folder);
    // Numbers the keys before anything can cut a model short, so a report without a manifest or
    // section still lists them, and checkKeys can index by them.
    for (int model = 0; model < kModelCount; ++model) {
        ModelReport& m = report.models[static_cast<size_t>(model)];
        m.key = kModelKeys[model];
        for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key)
            m.keys[static_cast<size_t>(key - kFirstTapeKey)].key = key;
    }
    // Leftovers of a run that was stopped; a run at work holds the lock, and its files are its own.
    if (!ContentLock::heldByAnother(report.contentFolder)) {
        for (const Leftover& leftover : findLeftovers(report.contentFolder)) {
            warn(report.findings, leftover.name +
                                      ": left by an interrupted import or sample; the next import or sample " +
                                      (leftover.restores ? "puts it back as the model's folder" : "removes it"));
        }
    }
    std::string manifest;
    const FileRead read =
        readBoundedFile(joinContentPath(report.contentFolder, "tapes.txt"), kMaxTextFileBytes, manifest);
    report.manifestFound = read.ok();
    // Only ENOENT is called "not found"; a manifest that is there but cannot be opened or read
    // falls to the next branch with its own reason.
    if (read.status == FileReadStatus::CannotOpen && read.errorNumber == ENOENT) {
        problem(report.findings,
                "tapes.txt not found in " + printable(report.contentFolder) + ": every model is silent");
    } else if (!read.ok()) {
        problem(report.findings, "tapes.txt in " + printable(report.contentFolder) + " is skipped (" +
                                     describeFileRead(read, kMaxTextFileBytes) + "): every model is silent");
    }
    for (int index = 0; index < kModelCount; ++index) {
        ModelReport& model = report.models[static_cast<size_t>(index)];
        checkClicks(report.contentFolder, model);
        // One problem for the whole folder is already recorded, so the keys stay at NoLine without
        // a finding each. A missing section below is treated the same way, with one problem for
        // its model.
        if (!report.manifestFound) continue;
        const ManifestSection section = findSection(manifest, model.key);
        model.sectionFound = section.found;
        if (!section.found) {
            problem(model.findings, "no section 'tape " + model.key + "' in tapes.txt: the model is silent");
            for (KeyReport& key : model.keys) key.state = KeyState::NoLine;
            continue;
        }
        checkHeader(manifest, section, model.key, model);
        checkKeys(report.contentFolder, manifest, section, index, model, visit);
    }
    return report;
}

}  // namespace spoolcraft::tools
