#include "tools/tapes/FactoryContent.h"

#include <filesystem>
#include <memory>

#include "tapes/BoundedFile.h"
#include "tapes/TapeSet.h"
#include "tools/common/FileOutput.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/DemoContent.h"
#include "tools/tapes/ModelFolder.h"
#include "tools/tapes/ModelSampling.h"
#include "tools/tapes/SoundFontSource.h"

namespace spoolcraft::tools {

namespace {

// The GM programs (as a program change sends them) nearest each model, in model order.
constexpr const char* kGmPrograms[kModelCount] = {"52", "42", "73", "48"};  // choir aahs, cello, flute, strings
// Runs parallel to kGmPrograms: licenceText prints both by the same model index, so a changed
// program number needs its name changed here too.
constexpr const char* kGmProgramNames[kModelCount] = {"Choir Aahs", "Cello", "Flute", "String Ensemble 1"};

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing.
bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string licenceText(const GmSoundFont& gm, const std::string& copyright) {
    std::string text =
        "The tapes below Tapes/ were sampled from the FluidR3_GM SoundFont by spoolcraft-tapes factory (General MIDI\n"
        "programs";
    for (int model = 0; model < kModelCount; ++model) {
        text += std::string(model == 0 ? " " : ", ") + kGmPrograms[model] + " " + kGmProgramNames[model] + " for the " +
                kModelKeys[model];
    }
    text +=
        ").\nFluidR3_GM is by Frank Wen and its contributors, released under the MIT licence; its copyright\n"
        "file as Debian's fluid-soundfont-gm installs it (" +
        gm.copyright + ") follows.\n\n";
    return text + copyright;
}

FactoryReport writeGmSet(const std::string& folder, const GmSoundFont& gm) {
    // The checks on both files come before the first tape is written, so a missing font or an
    // unsuitable licence leaves the folder as it was.
    if (!isFile(gm.font)) {
        throw ToolError("the SoundFont " + inQuotes(gm.font) +
                        " is not there: install Debian's fluid-soundfont-gm, or choose the synthesised set");
    }
    if (!isFile(gm.copyright)) {
        throw ToolError("the SoundFont's copyright file " + inQuotes(gm.copyright) +
                        " is not there: the tapes cannot be shipped without the font's licence");
    }
    const std::vector<uint8_t> bytes = readWholeFile(gm.copyright, "copyright file", kMaxTextFileBytes);
    const std::string copyright(bytes.begin(), bytes.end());
    // The set is shipped under the font's own MIT licence; a font under another (TimGM6mb is
    // GPL-2) would bind the archive, so anything else is refused.
    if (copyright.find("MIT license") == std::string::npos || copyright.find("Fluid") == std::string::npos) {
        throw ToolError(inQuotes(gm.copyright) +
                        " does not release FluidR3_GM under the MIT licence: not sampled for shipping");
    }
    for (int model = 0; model < kModelCount; ++model) {
        const std::unique_ptr<SoundSource> source = openSoundFont(gm.font, kGmPrograms[model]);
        BuildSummary summary;
        writeModelTapes(folder, sampleModel(*source, model, SampleSettings{}, summary));
    }
    // Written after the last model, so a failure while sampling never reaches this line.
    writeFileAtomically(folder + "/Content/" + kSoundFontLicenceFile, licenceText(gm, copyright));
    return {FactorySet::Gm,
            "tapes sampled from " + gm.font + " (FluidR3_GM, MIT licence; see Content/" + kSoundFontLicenceFile + ")"};
}

}  // namespace

FactorySet factorySetNamed(const std::string& name) {
    if (name == "auto") return FactorySet::Automatic;
    if (name == "gm") return FactorySet::Gm;
    if (name == "synth") return FactorySet::Synth;
    throw UsageError("--content " + inQuotes(name) + ": choose gm, synth or auto");
}

FactoryReport writeFactoryContent(const std::string& folder, FactorySet set, const GmSoundFont& gm) {
    if (set == FactorySet::Automatic)
        set = isFile(gm.font) && isFile(gm.copyright) ? FactorySet::Gm : FactorySet::Synth;
    if (set == FactorySet::Gm) return writeGmSet(folder, gm);
    writeDemoContent(folder);
    // A licence left from a sampled set written here before would claim tapes that are gone.
    std::error_code error;
    // The result is ignored: usually there is no such file, and removing a missing file is not an
    // error.
    std::filesystem::remove(folder + "/Content/" + kSoundFontLicenceFile, error);
    return {FactorySet::Synth, "synthesised tapes"};
}

}  // namespace spoolcraft::tools
