/*
 * Opens a client on a JACK server and carries audio and MIDI between it and the live engine. The
 * constructor connects, registers the ports and installs the callbacks, and periods begin to
 * arrive only after activate(). In each period onProcess copies the channel messages into a fixed
 * array and lets the engine fill both output buffers in place. The server's notifications leave
 * their news in atomics, which the main thread reads through the header's getters. Opening,
 * activating and connecting run on the caller's thread and report failure by throwing ToolError.
 */
#include "tools/live/JackClient.h"

#include <unistd.h>

#include <jack/midiport.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

constexpr const char* kLeftPort = "out_left";
constexpr const char* kRightPort = "out_right";
constexpr const char* kMidiPort = "midi_in";

// JACK reports through these from any of its threads. While the client is being opened
// its own messages only repeat, less clearly, what the host says when it fails.
std::atomic<bool> gQuietJack{false};
extern "C" void printJackError(const char* message) {
    // Relaxed order is enough, since the flag guards no other data.
    if (!gQuietJack.load(std::memory_order_relaxed)) std::fprintf(stderr, "spoolcraft-live: jack: %s\n", message);
}
// Installed in place of JACK's default handler, which would print its information among this
// program's own output.
extern "C" void ignoreJackInfo(const char*) {}

std::string lowercase(std::string text) {
    // tolower is undefined for negative values other than EOF, and a plain char may be negative
    // for bytes above 0x7F, as in UTF-8 port names.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + inQuotes(name);
    // An empty list reads as "none", so the error messages built from it stay whole sentences.
    return text.empty() ? "none" : text;
}

}  // namespace

// The setting wins, then a non-empty environment variable, then "default". The result is for
// display only: the constructor leaves the choice to JACK when no server name is set.
std::string serverShownAs(const JackSettings& settings) {
    if (!settings.serverName.empty()) return settings.serverName;
    const char* fromEnvironment = std::getenv("JACK_DEFAULT_SERVER");
    return fromEnvironment != nullptr && fromEnvironment[0] != '\0' ? fromEnvironment : "default";
}

JackClient::JackClient(const JackSettings& settings, LiveEngine& engine, WakePipe& wake)
    : engine_(engine), wake_(wake) {
    // These handlers belong to the whole process, not to a client, and are set first so that
    // messages from the opening already pass through them.
    jack_set_error_function(printJackError);
    jack_set_info_function(ignoreJackInfo);
    jack_status_t status{};
    // JackServerName tells jack_client_open that one more argument follows, so the flag and the
    // longer call below must be chosen by the same test.
    const auto options =
        static_cast<jack_options_t>(JackNoStartServer | (settings.serverName.empty() ? 0 : JackServerName));
    gQuietJack.store(true);
    client_ = settings.serverName.empty()
                  ? jack_client_open(settings.clientName.c_str(), options, &status)
                  : jack_client_open(settings.clientName.c_str(), options, &status, settings.serverName.c_str());
    gQuietJack.store(false);
    if (client_ == nullptr) {
        if ((status & JackInvalidOption) != 0 || (status & JackNameNotUnique) != 0) {
            throw ToolError("the JACK server " + inQuotes(serverShownAs(settings)) + " refused the client name " +
                            inQuotes(settings.clientName));
        }
        throw ToolError("cannot reach the JACK server " + inQuotes(serverShownAs(settings)) +
                        ": is it running? (start it with jackd or a JACK control program)");
    }
    left_ = jack_port_register(client_, kLeftPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    right_ = jack_port_register(client_, kRightPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiIn_ = jack_port_register(client_, kMidiPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (left_ == nullptr || right_ == nullptr || midiIn_ == nullptr) {
        // A constructor that throws gets no destructor call, so the client has to be closed here.
        jack_client_close(client_);
        throw ToolError("the JACK server " + inQuotes(serverShownAs(settings)) + " refused to register the ports");
    }
    // Gives the main loop real values to compare with even if the server never reports a change.
    wantedFrames_.store(static_cast<int>(jack_get_buffer_size(client_)));
    wantedRate_.store(static_cast<double>(jack_get_sample_rate(client_)));
    // JACK accepts callbacks only while the client is inactive, so they are installed before
    // activate(). It keeps the raw this pointer, so the object must stay at its address until the
    // client is closed.
    jack_set_process_callback(client_, onProcess, this);
    jack_set_buffer_size_callback(client_, onBufferSize, this);
    jack_set_sample_rate_callback(client_, onSampleRate, this);
    jack_set_xrun_callback(client_, onXrun, this);
    jack_on_info_shutdown(client_, onShutdown, this);
}

JackClient::~JackClient() {
    deactivate();
    // Also after the server went away: the client's memory and threads are freed here,
    // and JACK's complaints that the server is gone would only repeat what was said.
    if (serverLost()) {
        gQuietJack.store(true);
        waitForProcessCallbacks();
    }
    jack_client_close(client_);
}

// JACK may change the requested name to make it unique, since JackUseExactName is not set, so the
// name in use is asked for.
std::string JackClient::name() const { return jack_get_client_name(client_); }
std::string JackClient::midiInputName() const { return jack_port_name(midiIn_); }
double JackClient::sampleRate() const { return static_cast<double>(jack_get_sample_rate(client_)); }
int JackClient::bufferSize() const { return static_cast<int>(jack_get_buffer_size(client_)); }

void JackClient::activate() {
    if (jack_activate(client_) != 0) throw ToolError("the JACK server refused to activate the client");
    // Set only on success, so that deactivate() does nothing after a failed activation.
    active_ = true;
}

void JackClient::deactivate() {
    if (!active_) return;
    active_ = false;
    // Skipped once the server is lost. The destructor then waits for a running process callback
    // before it closes the client.
    if (!serverLost()) jack_deactivate(client_);
}

// Call this after serverLost() has returned true: its acquire load makes the text written in
// onShutdown visible here.
std::string JackClient::lostReason() const { return lostReason_.data(); }

std::vector<std::string> JackClient::portsOf(const char* type, unsigned long flags) const {
    std::vector<std::string> names;
    // JACK returns a null-terminated array that the caller must free with jack_free, or null when
    // no port matches.
    const char** ports = jack_get_ports(client_, nullptr, type, flags);
    if (ports == nullptr) return names;
    for (const char** port = ports; *port != nullptr; ++port) names.emplace_back(*port);
    jack_free(ports);
    return names;
}

void JackClient::connect(const std::string& from, const std::string& to) {
    const int result = jack_connect(client_, from.c_str(), to.c_str());
    // EEXIST means the two ports are connected already, which is what was asked.
    if (result != 0 && result != EEXIST) throw ToolError("cannot connect " + inQuotes(from) + " to " + inQuotes(to));
}

void JackClient::connectOutputs() {
    // Directions are seen from JACK: a physical playback port takes audio in, so it is an input,
    // and a hardware MIDI source is an output.
    const auto playback = portsOf(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (playback.empty()) throw ToolError("--connect: the JACK server has no playback ports");
    // One playback port gets both sides.
    connect(jack_port_name(left_), playback[0]);
    // With one port the index is min(1, 0) = 0, with eight it is min(1, 7) = 1. The size is not
    // zero here, so the subtraction cannot wrap.
    connect(jack_port_name(right_), playback[std::min<size_t>(1, playback.size() - 1)]);
}

std::vector<std::string> JackClient::connectMidi(const std::string& source) {
    const std::string input = midiInputName();
    if (source.empty()) {
        const auto hardware = portsOf(JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput);
        for (const std::string& port : hardware) connect(port, input);
        return hardware;
    }
    const auto sources = portsOf(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    std::vector<std::string> matching;
    // An exact name wins over partial matches: "keys:out" is accepted even if "keys:out_2" exists,
    // although as a part of a name it would fit both.
    if (std::find(sources.begin(), sources.end(), source) != sources.end()) {
        matching.push_back(source);
    } else {
        for (const std::string& port : sources) {
            if (lowercase(port).find(lowercase(source)) != std::string::npos) matching.push_back(port);
        }
    }
    if (matching.size() == 1) {
        connect(matching[0], input);
        return matching;
    }
    if (matching.empty()) {
        throw ToolError("--connect: no MIDI source matches " + inQuotes(source) + "; the sources are " +
                        joined(sources));
    }
    throw ToolError("--connect: " + inQuotes(source) + " matches several MIDI sources: " + joined(matching));
}

int JackClient::onProcess(jack_nframes_t frames, void* self) {
    auto& client = *static_cast<JackClient*>(self);
    // Leaves before the callback counter is raised, so it stays balanced. Further down, frames - 1
    // is unsigned and would wrap for an empty period.
    if (frames == 0) return 0;
    client.processCallbacks_.fetch_add(1, std::memory_order_acq_rel);
    void* midi = jack_port_get_buffer(client.midiIn_, frames);
    const uint32_t arrived = midi != nullptr ? jack_midi_get_event_count(midi) : 0;
    size_t count = 0;
    for (uint32_t i = 0; i < arrived; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, midi, i) != 0 || event.size == 0) continue;
        // Channel messages only: a VST MIDI event holds three bytes, and clock, active
        // sensing and system exclusive mean nothing to an instrument here.
        const uint8_t status = event.buffer[0];
        if (status < 0x80 || status >= 0xF0 || event.size > 3) continue;
        if (count == client.events_.size()) {
            client.engine_.meters().droppedEvents.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        BlockMidiEvent& out = client.events_[count++];
        // Keeps the offset in the range the engine requires: in a period of 256 frames, a time of
        // 300 becomes 255.
        out.deltaFrames = static_cast<int32_t>(std::min<jack_nframes_t>(event.time, frames - 1));
        // Shorter messages, such as a two-byte program change, are padded with zeros, because the
        // slot still holds bytes from an earlier period.
        for (size_t b = 0; b < 3; ++b) out.bytes[b] = b < event.size ? event.buffer[b] : 0;
    }
    auto* left = static_cast<float*>(jack_port_get_buffer(client.left_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(client.right_, frames));
    client.engine_.process(std::span<const BlockMidiEvent>(client.events_.data(), count), left, right,
                           static_cast<int>(frames));
    client.processCallbacks_.fetch_sub(1, std::memory_order_acq_rel);
    return 0;
}

void JackClient::waitForProcessCallbacks() const {
    // Gives up after 1000 sleeps of 1 ms, about a second, so a callback that never returns cannot
    // block the closing for good.
    for (int waitedMs = 0; waitedMs < 1000 && processCallbacks_.load(std::memory_order_acquire) != 0; ++waitedMs)
        ::usleep(1000);
}

int JackClient::onBufferSize(jack_nframes_t frames, void* self) {
    auto& client = *static_cast<JackClient*>(self);
    // Stored before the wake-up, so the woken thread finds the new value. Until it reconfigures
    // the engine, longer periods are played in pieces.
    client.wantedFrames_.store(static_cast<int>(frames), std::memory_order_release);
    client.wake_.notify();
    return 0;
}

int JackClient::onSampleRate(jack_nframes_t rate, void* self) {
    auto& client = *static_cast<JackClient*>(self);
    client.wantedRate_.store(static_cast<double>(rate), std::memory_order_release);
    client.wake_.notify();
    return 0;
}

int JackClient::onXrun(void* self) {
    static_cast<JackClient*>(self)->engine_.meters().xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackClient::onShutdown(jack_status_t, const char* reason, void* self) {
    auto& client = *static_cast<JackClient*>(self);
    // Only the first report is recorded, since the main thread may be reading the text once lost_
    // is set.
    if (!client.lost_.load(std::memory_order_relaxed)) {
        const char* text = reason != nullptr && reason[0] != '\0' ? reason : "no reason given";
        // Copies at most 255 characters. The last byte keeps its initial zero, so a longer reason
        // is cut but still terminated.
        std::strncpy(client.lostReason_.data(), text, client.lostReason_.size() - 1);
        client.lost_.store(true, std::memory_order_release);
    }
    client.wake_.notify();
}

}  // namespace spoolcraft::tools
