// The content the instrument ships with: tapes sampled from Debian's FluidR3_GM SoundFont
// (fluid-soundfont-gm, MIT licence) when it is installed, else the synthesised demo set.
// Only a font whose licence lets the tapes go into any archive is sampled for shipping;
// its licence and credit go into Content/ beside the tapes.
#pragma once

#include <string>

namespace spoolcraft::tools {

enum class FactorySet {
    Automatic,  // Gm when the font is installed, else Synth
    Gm,
    Synth,
};

// "auto", "gm" or "synth"; throws UsageError for anything else.
FactorySet factorySetNamed(const std::string& name);

// Where Debian installs the font and its copyright file.
struct GmSoundFont {
    std::string font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::string copyright = "/usr/share/doc/fluid-soundfont-gm/copyright";
};

// The file in Content/ that carries the font's licence and credit.
constexpr const char* kSoundFontLicenceFile = "SOUNDFONT-LICENCE.txt";

struct FactoryReport {
    FactorySet written = FactorySet::Synth;
    std::string description;  // one line: which set, from what
};

// Writes the chosen set into the plug-in folder (plugin.json, Content/). Throws ToolError:
// for Gm when the font or its copyright file is missing, or the copyright is not the MIT
// licence the set is shipped under.
FactoryReport writeFactoryContent(const std::string& folder, FactorySet set, const GmSoundFont& gm = {});

}  // namespace spoolcraft::tools
