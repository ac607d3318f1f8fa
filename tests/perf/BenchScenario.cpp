/*
 * Turns a scenario into parameter texts and one chord of note-ons for the plug-in host. The name
 * functions translate between command-line words and enum values, and scenarioPlaysNotes decides
 * both whether a chord is sent and whether callers expect sound. Nothing is stored here: the host
 * carries all state from configuring to starting.
 */
#include "tests/perf/BenchScenario.h"

#include <string>

#include "instrument/ParameterIndex.h"

namespace spoolcraft::test::perf {

namespace {

void set(test::PluginHost& host, ParameterIndex index, const std::string& text) { host.setParameterText(index, text); }

}  // namespace

std::optional<Scenario> scenarioFromName(std::string_view name) {
    // Searching through scenarioName keeps each spelling in one place. A new scenario must join
    // this list too, or its name is refused as unknown.
    for (Scenario s : {Scenario::Full, Scenario::EffectsOff, Scenario::Idle, Scenario::Silent})
        if (name == scenarioName(s)) return s;
    return std::nullopt;
}

const char* scenarioName(Scenario scenario) {
    switch (scenario) {
        case Scenario::Full: return "full";
        case Scenario::EffectsOff: return "effects-off";
        case Scenario::Idle: return "idle";
        case Scenario::Silent: return "silent";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

bool scenarioPlaysNotes(Scenario scenario) { return scenario == Scenario::Full || scenario == Scenario::EffectsOff; }

void configureScenario(test::PluginHost& host, Scenario scenario) {
    host.setProgram(0);
    set(host, kPoly, std::to_string(kBenchNotes));
    set(host, kBlend, "50");
    // Full sets both flags, Idle only space, EffectsOff and Silent neither. So kEqLow gets 3 in
    // Full and Idle, while kFormant gets 20 in Full alone.
    const bool all = scenario == Scenario::Full;
    const bool space = all || scenario == Scenario::Idle;  // compressor, EQ, delay, reverb
    const char* spaceSwitch = space ? "On" : "Off";
    for (ParameterIndex sw : {kCompOn, kEqOn, kDelayOn, kReverbOn}) set(host, sw, spaceSwitch);
    set(host, kClean, all ? "On" : "Off");
    set(host, kFlavourMode, all ? "Tape" : "Neutral");
    set(host, kFlavourDrive, all ? "30" : "0");
    set(host, kFlavourNoise, all ? "20" : "0");
    set(host, kEqLow, space ? "3" : "0");
    set(host, kEqHighMid, space ? "-2" : "0");
    set(host, kFormant, all ? "20" : "0");
}

void startScenario(test::PluginHost& host, Scenario scenario, int notes) {
    if (!scenarioPlaysNotes(scenario)) return;
    test::EventList chord;
    // Key 38 + i gives every note its own key: 3 notes are keys 38 to 40.
    for (int i = 0; i < notes; ++i) chord.add(test::noteOn(0, static_cast<uint8_t>(kBenchLowestKey + i), 100));
    host.sendEvents(chord);
}

}  // namespace spoolcraft::test::perf
