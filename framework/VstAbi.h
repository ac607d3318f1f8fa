// Declarations of the VST 2.4 binary interface, written from its published layout.
// Only what this plug-in and its hosts (tests, tools) use is declared. Every size and
// offset the host relies on is pinned below for both pointer widths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst {

// Declared ahead because the function pointer types below take an AEffect* while the record itself
// stores those pointers.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);
using PluginEntryProc = AEffect* (*)(HostCallback hostCallback);

constexpr int32_t fourCharCode(char a, char b, char c, char d) {
    // The first character lands in the highest byte: 'V','s','t','P' gives 0x56737450. Going
    // through unsigned char stops a negative char from spreading its sign bits over the other
    // bytes, and shifting as uint32_t avoids signed overflow.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// createEffect writes this into each record, and pluginOf demands it before it reads the object
// pointer.
constexpr int32_t kEffectMagic = fourCharCode('V', 's', 't', 'P');
constexpr int32_t kVstVersion = 2400;

// Shared memory layout between host and plug-in, so fields may not be reordered, resized or
// inserted. With 64-bit pointers the compiler leaves 4 bytes of padding after magic and after
// flags, which puts dispatcher at 8 and resvd1 at 64.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // deprecated accumulating call
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // Holds the Plugin that createEffect made; pluginOf casts it back on each call, and effClose
    // deletes it together with the record.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Brings the record to its fixed size: 136 + 56 = 192 bytes with 64-bit pointers, 88 + 56 =
    // 144 with 32-bit ones.
    char future[56];
};

// AEffect::flags
enum EffectFlags : int32_t {
    // Single bits combined with OR: createEffect sets 16 + 32 = 48 and adds 256 for an instrument,
    // giving 304.
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Plug-in dispatcher opcodes.
enum EffectOpcode : int32_t {
    // These numbers are what the host sends, so each is written out and gaps are left as they are;
    // renumbering one would answer the wrong request.
    effOpen = 0,
    // dispatcherEntry handles this one itself, ahead of dispatch, and frees both instance and
    // record, so the host may not use the record afterwards.
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Must follow the highest opcode in the enum, now 79, if a larger one is ever declared.
constexpr int32_t kLastEffectOpcode = effGetNumMidiOutputChannels;

// Host callback opcodes.
enum HostOpcode : int32_t {
    // setProgram sends the parameter number as index and the normalised value as opt.
    audioMasterAutomate = 0,
    // createEffect asks this with a null effect, since no record exists yet, and gives up when the
    // answer is 0.
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    // The value argument carries the wanted TimeInfoFlags, and the returned integer is really the
    // address of a VstTimeInfo, or 0.
    audioMasterGetTime = 7,
    // The ptr argument is a VstEvents list; processBlock sends its outgoing MIDI this way.
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum PlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

enum ProcessPrecision : int32_t {
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// Capability answers of effCanDo.
constexpr intptr_t kCanDoYes = 1;
// Equals the 0 that dispatcherEntry returns when it finds no instance or catches an exception, so
// a definite refusal needs the separate value -1.
constexpr intptr_t kCanDoDontKnow = 0;
constexpr intptr_t kCanDoNo = -1;

enum EventType : int32_t {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Common view of every event: type tells which structure really lies behind the pointer and must
// be checked before casting. The first four fields match those of VstMidiEvent.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    // Position in frames from the start of the block, which processBlock fills from
    // MidiEvent::frame.
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    // Status and two data bytes; processBlock leaves the fourth at zero. As char may be signed, a
    // status such as 0x90 can read as negative and needs a cast to an unsigned byte before
    // comparison.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The host allocates this header with room for numEvents pointers; two are declared.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

// The list's numEvents entries. Indexing the declared array past its two entries would be
// undefined (a bounds check stops on it), so they are reached from the list's own address.
inline VstEvent* const* eventEntries(const VstEvents* list) {
    // Steps over the header by bytes: with 64-bit pointers the entries begin at 16, so entry 5 is
    // at 16 + 5 * 8 = 56. The caller must keep its index below numEvents.
    return reinterpret_cast<VstEvent* const*>(reinterpret_cast<const unsigned char*>(list) +
                                              offsetof(VstEvents, events));
}

// VstTimeInfo::flags
enum TimeInfoFlags : int32_t {
    // The low bits describe the transport's state, while those from bit 8 up say which VstTimeInfo
    // fields hold usable values. readTransport tests the latter before it copies the fields they
    // cover.
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Eight doubles followed by six 32-bit integers, 64 + 24 = 88 bytes, so the layout has no gaps and
// is the same for both pointer widths.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    // Read this first: it decides which of the fields above mean anything.
    int32_t flags;
};

enum PinFlags : int32_t {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// Contains no pointers, so one size serves both widths: 64 + 4 + 4 + 8 + 48 = 128.
struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

enum ParameterFlags : int32_t {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// The three floats put label at 12, and its 64 bytes put flags at 76. The four 16-bit fields fill
// exactly 8 bytes, so categoryLabel follows at 112 without padding.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

// Text limits of the published interface (characters, without the NUL).
constexpr int kProgramNameChars = 24;
// As the maxChars of copyText, this limit needs a 32-byte buffer, because the NUL comes on top.
constexpr int kParamTextChars = 31;
constexpr int kEffectNameChars = 32;
constexpr int kVendorStringChars = 64;
constexpr int kProductStringChars = 64;

constexpr bool kPointers64 = sizeof(void*) == 8;
// Lets one assertion state both layouts, with the 64-bit figure first.
constexpr size_t pick(size_t bits64, size_t bits32) { return kPointers64 ? bits64 : bits32; }

// Without this, any other pointer width would silently be held to the 32-bit figures.
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "only 32- and 64-bit pointers");
// A failure in this group means the compiler laid the record out differently from what the host
// expects; the structure must be corrected, not the number.
static_assert(sizeof(AEffect) == pick(192, 144));
static_assert(offsetof(AEffect, dispatcher) == pick(8, 4));
static_assert(offsetof(AEffect, process) == pick(16, 8));
static_assert(offsetof(AEffect, setParameter) == pick(24, 12));
static_assert(offsetof(AEffect, getParameter) == pick(32, 16));
static_assert(offsetof(AEffect, numPrograms) == pick(40, 20));
static_assert(offsetof(AEffect, numParams) == pick(44, 24));
static_assert(offsetof(AEffect, numInputs) == pick(48, 28));
static_assert(offsetof(AEffect, numOutputs) == pick(52, 32));
static_assert(offsetof(AEffect, flags) == pick(56, 36));
static_assert(offsetof(AEffect, resvd1) == pick(64, 40));
static_assert(offsetof(AEffect, resvd2) == pick(72, 44));
static_assert(offsetof(AEffect, initialDelay) == pick(80, 48));
// Also fixes realQualities and offQualities, which fill the 8 bytes between initialDelay and this
// field.
static_assert(offsetof(AEffect, ioRatio) == pick(92, 60));
static_assert(offsetof(AEffect, object) == pick(96, 64));
static_assert(offsetof(AEffect, user) == pick(104, 68));
static_assert(offsetof(AEffect, uniqueID) == pick(112, 72));
static_assert(offsetof(AEffect, version) == pick(116, 76));
static_assert(offsetof(AEffect, processReplacing) == pick(120, 80));
static_assert(offsetof(AEffect, processDoubleReplacing) == pick(128, 84));
static_assert(offsetof(AEffect, future) == pick(136, 88));

static_assert(sizeof(VstEvent) == 32);
// Equal to the size of VstEvent, which lets the two share one pointer type in an event list.
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
// Includes the two declared pointers: 16 + 2 * 8 = 32, or 8 + 2 * 4 = 16. A list with more entries
// needs more room than sizeof gives.
static_assert(sizeof(VstEvents) == pick(32, 16));
static_assert(offsetof(VstEvents, events) == pick(16, 8));

static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);

static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);

}  // namespace vst
