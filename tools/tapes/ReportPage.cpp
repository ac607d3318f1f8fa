/*
 * Builds the whole report page as one string, from the check's report and the figures drawn
 * beforehand. reportPage writes the head with the inline style, the verdict, the links and the
 * legend, then lets modelSection add a summary, a key grid and the key details for one model after
 * another. keyLookOf decides a key's look for both the grid cell and the detail article, and
 * lookClass turns that look into the class name that the style sheet colours. Messages, file names
 * and folder names pass through htmlEscaped, while the SVG figures go in as finished markup.
 */
#include "tools/tapes/ReportPage.h"

#include <cmath>

#include "tools/common/DecimalText.h"
#include "tools/common/HtmlText.h"
#include "tools/tapes/KeyName.h"
#include "tools/tapes/ModelSynth.h"

namespace spoolcraft::tools {

namespace {

// Frame counts become seconds with this rate, whatever rate the tape's file states: 22050 frames
// show as 0.50 s. The file's own rate is only printed.
constexpr double kRateHz = 44100.0;

// The class names here are a contract with the code below: loops, once, warning and silent come
// from lookClass, and clean, warnings and problems from verdictOf. The svg rules style classes
// inside the figures, which carry no colours from this file otherwise. Renaming a class on one
// side only leaves that element unstyled.
constexpr std::string_view kStyle = R"(
:root{--loops:#2f9e5f;--once:#3a78c9;--warning:#e3a21a;--silent:#d0534a;--ink:#1d2330;--soft:#667085;--line:#e3e6ec}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;color:var(--ink);background:#f6f7f9}
header,main,footer{max-width:1290px;margin:0 auto;padding:0 24px}
header{padding-top:24px}
h1{font-size:26px;margin:0 0 4px}
h2{font-size:21px;margin:0 0 6px}
h3{font-size:15px;margin:0 0 4px}
.folder{font-family:ui-monospace,monospace;color:var(--soft);word-break:break-all;margin:0 0 10px}
.verdict{display:inline-block;padding:6px 12px;border-radius:6px;font-weight:600;margin:0 0 12px}
.verdict.clean{background:#e3f4ea;color:#1d6b40}.verdict.warnings{background:#fdf1d8;color:#7a5200}.verdict.problems{background:#fbe3e1;color:#8c251e}
nav a{margin-right:14px;color:var(--once);text-decoration:none}
.legend{display:flex;flex-wrap:wrap;gap:6px 18px;color:var(--soft);font-size:13px;margin:10px 0 0}
.legend span{display:inline-flex;align-items:center;gap:6px}
.swatch{width:14px;height:14px;border-radius:3px;display:inline-block}
.swatch.line{height:3px;border-radius:0}
.model{background:#fff;border:1px solid var(--line);border-radius:10px;padding:18px 20px;margin:20px 0}
.summary{color:var(--soft);margin:0 0 10px}
.grid{display:grid;grid-template-columns:repeat(12,minmax(0,58px));gap:5px;margin:8px 0 14px}
.key{display:block;border-radius:6px;padding:4px 6px;color:#fff;text-decoration:none;line-height:1.15}
.key b{display:block;font-size:14px}.key small{font-size:11px;opacity:.9}
.loops{background:var(--loops)}.once{background:var(--once)}.warning{background:var(--warning);color:#3d2a00}.silent{background:var(--silent)}
.findings{margin:6px 0 10px;padding-left:20px}
.findings li.problem{color:#8c251e}.findings li.warning{color:#7a5200}
.keys{display:grid;grid-template-columns:repeat(auto-fill,minmax(575px,1fr));gap:14px;align-items:start}
.key-detail{border:1px solid var(--line);border-radius:8px;padding:10px 12px;background:#fcfcfd;border-left:5px solid var(--line)}
.key-detail.loops{border-left-color:var(--loops);background:#fcfcfd}.key-detail.once{border-left-color:var(--once);background:#fcfcfd}
.key-detail.warning{border-left-color:var(--warning);background:#fffdf6}.key-detail.silent{border-left-color:var(--silent);background:#fff8f7}
.state{font-weight:400;color:var(--soft);margin-left:6px}
.facts,.pitch{margin:0 0 4px;font-size:13px;color:var(--soft)}
.pitch.off{color:#8c251e;font-weight:600}
figure{margin:6px 0 0}
figcaption{font-size:12px;color:var(--soft)}
svg{display:block;max-width:100%;height:auto;font:11px system-ui,sans-serif}
svg .plot-area{fill:#fff;stroke:var(--line)}
svg .crossfade{fill:#f3e3c4;opacity:.75}
svg .loop{fill:#e2efe6}
svg .zero,svg .grid{stroke:#d5d9e0;stroke-dasharray:3 3}
svg .jump,svg .marker{stroke:#8a94a6;stroke-width:1}
svg polyline{fill:none;stroke-linejoin:round}
svg .target{stroke:#f08a24;stroke-width:1.2;opacity:.85}
svg .before{stroke:#5b8def;stroke-width:1.2;opacity:.85}
svg .played{stroke:var(--ink);stroke-width:1.6}
svg polygon.level{fill:#9db7e8;stroke:#3a78c9;stroke-width:1}
svg .axis{fill:var(--soft)}
svg .note{fill:#5c6577;font-size:10.5px}
.clicks{font-size:13px;color:var(--soft)}
footer{color:var(--soft);font-size:12px;padding-bottom:30px}
)";

// The switch has no default label, so a compiler can warn when a new KeyLook is not handled. The
// return after it covers a value outside the enumerators.
const char* lookClass(KeyLook look) {
    switch (look) {
        case KeyLook::Loops: return "loops";
        case KeyLook::Once: return "once";
        case KeyLook::Warning: return "warning";
        case KeyLook::Silent: return "silent";
    }
    return "silent";
}

// Only a count of 1 stays singular, so 0 gives "0 findings". The word must form its plural with a
// plain s.
std::string plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Tells more than the colour does: an accepted key with a loop and two findings reads "plays and
// loops, 2 findings", although keyLookOf gives it the warning look. For a silent key the findings
// are not counted here, as keyDetail lists them in full.
std::string stateText(const KeyReport& key) {
    if (key.state != KeyState::Accepted) return "silent";
    std::string text = key.loopAccepted ? "plays and loops" : "plays once";
    if (!key.findings.empty()) text += ", " + plural(key.findings.size(), "finding");
    return text;
}

// Returns an empty string for no findings, so callers can append the result without leaving an
// empty list on the page. Messages are escaped here and must therefore arrive unescaped, or their
// entities would show as text. Whatever is not a Problem is labelled a warning.
std::string findingsList(const std::vector<Finding>& findings) {
    if (findings.empty()) return "";
    std::string out = "<ul class=\"findings\">";
    for (const Finding& f : findings) {
        const bool problem = f.severity == Severity::Problem;
        out += std::string("<li class=\"") + (problem ? "problem" : "warning") + "\">" +
               (problem ? "Problem: " : "Warning: ") + htmlEscaped(f.message) + "</li>";
    }
    return out + "</ul>";
}

// The grid's links and the ids of the detail articles both come from here, which keeps them equal:
// model key "cello" and key 43 give "cello-43".
std::string anchorOf(const ModelReport& model, int key) { return model.key + "-" + std::to_string(key); }

// CSS counts grid lines from 1, hence the + 1 in both places. Key 60 goes to column 60 % 12 + 1 =
// 1. Its row counts octaves from the one holding kFirstTapeKey: with a first key of 43 that is 60
// / 12 - 43 / 12 + 1 = 5 - 3 + 1 = 3. The integer divisions must stay separate, because (60 - 43)
// / 12 would not follow the octave borders.
std::string gridOf(const ModelReport& model) {
    std::string out = "<div class=\"grid\" role=\"list\">";
    for (const KeyReport& key : model.keys) {
        const KeyLook look = keyLookOf(key);
        const std::string name = keyNameOf(key.key);
        // Columns by pitch class and rows by octave, as on a keyboard read line by line.
        const std::string place = "grid-column:" + std::to_string(key.key % 12 + 1) +
                                  ";grid-row:" + std::to_string(key.key / 12 - kFirstTapeKey / 12 + 1);
        out += "<a role=\"listitem\" class=\"key " + std::string(lookClass(look)) + "\" style=\"" + place +
               "\" href=\"#" + anchorOf(model, key.key) + "\" data-key=\"" + std::to_string(key.key) +
               "\" data-state=\"" + lookClass(look) + "\" title=\"" + std::to_string(key.key) + " " + name + ": " +
               htmlEscaped(stateText(key)) + "\"><b>" + name + "</b><small>" + std::to_string(key.key) + "</small></a>";
    }
    return out + "</div>";
}

// keyDetail calls this for accepted keys only, so the facts of a silent key are not printed.
std::string factsOf(const KeyReport& key) {
    const TapeFacts& f = key.facts;
    std::string out = htmlEscaped(key.file) + " · " + formatFixed(static_cast<double>(f.frames) / kRateHz, 2) +
                      " s · " + formatNumber(f.sampleRateHz) + " Hz, " + std::to_string(f.bitsPerSample) + " bit, " +
                      plural(static_cast<size_t>(f.channels), "channel");
    if (key.loopAccepted) {
        // The loop is stored as end and length, and the start is derived: end 88200 and length
        // 44100 print "loop 44100..88200 (1.00 s)". A crossfade of 2205 frames prints as 2205 *
        // 1000 / 44100 = 50 ms.
        out += " · loop " + std::to_string(key.loopEnd - key.loopLength) + ".." + std::to_string(key.loopEnd) + " (" +
               formatFixed(key.loopLength / kRateHz, 2) + " s) · crossfade " + std::to_string(key.crossfade) + " (" +
               formatFixed(key.crossfade * 1000.0 / kRateHz, 0) + " ms) · seam " + formatFixed(key.seam, 2);
    } else {
        out += " · no loop";
    }
    return out;
}

// The pitch as check measures it (tools/tapes/TapeAnalysis.h), so both say the same.
std::string pitchOf(const KeyReport& key) {
    const PitchReading& pitch = key.analysis.pitch;
    const double keyHz = keyFrequencyHz(key.key);
    const std::string expected = keyNameOf(key.key) + " (" + formatFixed(keyHz, 1) + " Hz)";
    // Without a found pitch the measured frequency and cents are left out. The clarity is shown in
    // their place, next to what the key should play.
    if (!pitch.found) {
        return "<p class=\"pitch\">Pitch: no clear pitch (clarity " + formatFixed(pitch.clarity, 2) +
               "); the key should play " + expected + "</p>";
    }
    const double cents = key.analysis.cents;
    // The absolute value treats a tape that is too low like one that is too high. A deviation of
    // exactly kMislabelledCents does not yet count as off.
    const bool off = std::fabs(cents) > kMislabelledCents;
    return std::string("<p class=\"pitch") + (off ? " off" : "") + "\">Pitch: " + formatFixed(pitch.hz, 1) + " Hz, " +
           (cents >= 0.0 ? "+" : "") + formatFixed(cents, 0) + " cents from " + expected + "</p>";
}

// Assembles one key's article in a fixed order: heading, facts, pitch, findings, then the figures.
// Its id has to come from anchorOf, since the grid cell links to it.
std::string keyDetail(int modelIndex, const ModelReport& model, const KeyReport& key, const ReportPictures& pictures) {
    const KeyLook look = keyLookOf(key);
    std::string out = "<article class=\"key-detail " + std::string(lookClass(look)) + "\" id=\"" +
                      anchorOf(model, key.key) + "\" data-key=\"" + std::to_string(key.key) + "\" data-state=\"" +
                      lookClass(look) + "\"><h3>" + std::to_string(key.key) + " · " + keyNameOf(key.key) +
                      "<span class=\"state\">" + htmlEscaped(stateText(key)) + "</span></h3>";
    if (key.state == KeyState::Accepted) out += "<p class=\"facts\">" + factsOf(key) + "</p>";
    // The entry in pictures decides about the pitch line as well as the figures. A key without one
    // still gets its heading and findings. The lookup uses find because the map is const and a
    // missing key is an ordinary case.
    const auto found = pictures.find({modelIndex, key.key});
    if (found != pictures.end()) out += pitchOf(key);
    out += findingsList(key.findings);
    if (found != pictures.end()) {
        const KeyPictures& p = found->second;
        if (!p.seamSvg.empty()) {
            out += "<figure class=\"seam\" data-key=\"" + std::to_string(key.key) + "\">" + p.seamSvg +
                   "<figcaption>Across the loop seam: 20 ms either side of the jump</figcaption></figure>";
        }
        out += "<figure class=\"level\" data-key=\"" + std::to_string(key.key) + "\">" + p.levelSvg +
               "<figcaption>Level over time</figcaption></figure>";
    }
    return out + "</article>";
}

// The 35 keys and 8 clicks in the summary are fixed text, not the sizes of the lists, and so is
// the 140 in verdictOf, which is 35 keys for each of four models. A change to the key range or the
// models has to be carried into these words by hand.
std::string modelSection(int modelIndex, const ModelReport& model, const ReportPictures& pictures) {
    int playing = 0, looping = 0, clicks = 0;
    for (const KeyReport& key : model.keys) {
        playing += key.state == KeyState::Accepted ? 1 : 0;
        // The && binds tighter than the conditional, so a key counts as looping only if it is
        // accepted too. The loop count can therefore not exceed the count of playing keys.
        looping += key.state == KeyState::Accepted && key.loopAccepted ? 1 : 0;
    }
    for (const ClickReport& click : model.clicks) clicks += click.loaded ? 1 : 0;
    std::string out = "<section class=\"model\" id=\"model-" + model.key + "\" data-model=\"" + model.key + "\"><h2>" +
                      model.key + "</h2><p class=\"summary\">" + std::to_string(playing) + " of 35 keys play, " +
                      std::to_string(looping) + " loop; " + std::to_string(clicks) + " of 8 clicks" +
                      (model.sectionFound ? "; tapes.txt line " + std::to_string(model.headerLine) : "") + "</p>";
    out += findingsList(model.findings);
    out += gridOf(model);
    // The findings of all clicks are joined into one list in click order. Nothing is added to tell
    // which click a finding belongs to, so only its message can say that.
    std::vector<Finding> clickFindings;
    for (const ClickReport& click : model.clicks)
        clickFindings.insert(clickFindings.end(), click.findings.begin(), click.findings.end());
    if (!clickFindings.empty()) out += "<div class=\"clicks\">Clicks:" + findingsList(clickFindings) + "</div>";
    out += "<div class=\"keys\">";
    for (const KeyReport& key : model.keys) {
        // A key with nothing to show (a model without section) stays in the grid only.
        if (key.state == KeyState::Accepted || !key.findings.empty())
            out += keyDetail(modelIndex, model, key, pictures);
    }
    return out + "</div></section>";
}

// The class and the words both follow from the report's exit status, so colour and text cannot
// disagree. Status 0 is clean, 1 means warnings only, and anything else takes the problems branch.
std::string verdictOf(const CheckReport& report) {
    const int status = report.exitStatus();
    const char* cls = status == 0 ? "clean" : status == 1 ? "warnings" : "problems";
    const char* words = status == 0 ? "clean" : status == 1 ? "warnings only" : "something will be silent or wrong";
    return std::string("<p class=\"verdict ") + cls + "\">" + std::to_string(report.acceptedKeys()) +
           " of 140 keys play; " + plural(static_cast<size_t>(report.problems()), "problem") + ", " +
           plural(static_cast<size_t>(report.warnings()), "warning") + ": " + words + "</p>";
}

// The first four swatches use the same classes as the grid cells and follow the style sheet by
// themselves. The curve and crossfade swatches repeat their colours as literals, which must be
// changed together with the played, before, target and crossfade rules in kStyle.
std::string legend() {
    std::string out = "<div class=\"legend\">";
    for (const auto& [cls, text] : {std::pair{"loops", "plays and loops"}, std::pair{"once", "plays once"},
                                    std::pair{"warning", "plays, with findings"}, std::pair{"silent", "silent"}}) {
        out += std::string("<span><i class=\"swatch ") + cls + "\"></i>" + text + "</span>";
    }
    out +=
        "<span><i class=\"swatch line\" style=\"background:#1d2330\"></i>what a voice plays</span>"
        "<span><i class=\"swatch line\" style=\"background:#5b8def\"></i>the tape before the loop end</span>"
        "<span><i class=\"swatch line\" style=\"background:#f08a24\"></i>the tape before the jump target, faded "
        "in</span>"
        "<span><i class=\"swatch\" style=\"background:#f3e3c4\"></i>crossfade</span>";
    return out + "</div>";
}

}  // namespace

// The order of the tests ranks the looks. A silent key with findings stays Silent, and a looping
// key with a single finding is Warning, so its loop shows only in the text from stateText.
KeyLook keyLookOf(const KeyReport& key) {
    if (key.state != KeyState::Accepted) return KeyLook::Silent;
    if (!key.findings.empty()) return KeyLook::Warning;
    return key.loopAccepted ? KeyLook::Loops : KeyLook::Once;
}

std::string reportPage(const CheckReport& report, const ReportPictures& pictures, std::string_view versionLine) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>Spoolcraft tapes: " +
        htmlEscaped(report.contentFolder) + "</title><style>";
    out += kStyle;
    out += "</style></head><body><header><h1>Spoolcraft tapes</h1><p class=\"folder\">" +
           htmlEscaped(report.contentFolder) + "</p>" + verdictOf(report) + "<nav>";
    // The link targets repeat the "model-" prefix that modelSection puts into each section's id,
    // so the two must change together.
    for (const ModelReport& model : report.models) out += "<a href=\"#model-" + model.key + "\">" + model.key + "</a>";
    out += "</nav>" + findingsList(report.findings) + legend() + "</header><main>";
    // Runs by index because the index is also the first half of the key into pictures. The report
    // must hold at least kModelCount models, as the subscript does not check its range.
    for (int model = 0; model < kModelCount; ++model) {
        out += modelSection(model, report.models[static_cast<size_t>(model)], pictures);
    }
    out += "</main><footer>Written by " + htmlEscaped(versionLine) +
           "; read with the instrument's own loader code.</footer></body></html>\n";
    return out;
}

}  // namespace spoolcraft::tools
