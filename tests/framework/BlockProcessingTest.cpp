// Event intake and block processing, seen from inside a test instrument.
#include <gtest/gtest.h>

#include <vector>

#include "tests/framework/RecordingInstrument.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own host and no events carry
// over from another. The plugin pointer is borrowed from the instrument's static slot and not
// owned here. SetUp reads it only after the host has been checked, because a failed start would
// leave nothing valid to look at.
class BlockProcessing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        plugin = RecordingInstrument::last;
    }
    // Reads only the first eventCount slots, since whatever lies past that count does not belong
    // to the last block. For a note message data1 is the key number, so the tests can tell events
    // apart by key after they have been reordered.
    std::vector<int> eventKeys() const {
        std::vector<int> keys;
        for (int i = 0; i < plugin->eventCount; ++i) keys.push_back(plugin->events[static_cast<size_t>(i)].data1);
        return keys;
    }
    std::vector<int> eventFrames() const {
        std::vector<int> frames;
        for (int i = 0; i < plugin->eventCount; ++i) frames.push_back(plugin->events[static_cast<size_t>(i)].frame);
        return frames;
    }
    PluginHost host{&RecordingInstrument::entry};
    RecordingInstrument* plugin = nullptr;
};

TEST_F(BlockProcessing, EventsAreSortedStablyByFrame) {
    // Keys 2 and 3 share frame 10 and must keep their sending order, while key 1 was sent first
    // but moves to the end with frame 40.
    host.sendMidi({noteOn(40, 1, 100), noteOn(10, 2, 100), noteOn(10, 3, 100)});
    host.processStereo(64);
    EXPECT_EQ(eventFrames(), (std::vector<int>{10, 10, 40}));
    EXPECT_EQ(eventKeys(), (std::vector<int>{2, 3, 1}));
}

TEST_F(BlockProcessing, EventsAreClampedIntoTheBlock) {
    // A block of 512 frames has the positions 0 to 511, so -3 becomes 0 and 600 becomes 511. Keys
    // 3 and 1 then share frame 511. Clamping before the sort would make that a tie and leave key 1
    // in front, as it was sent first.
    host.sendMidi({noteOn(600, 1, 100), noteOn(-3, 2, 100), noteOn(511, 3, 100)});
    host.processStereo(512);
    EXPECT_EQ(eventFrames(), (std::vector<int>{0, 511, 511}));
    EXPECT_EQ(eventKeys(), (std::vector<int>{2, 3, 1}));  // sorted before the late one is clamped
}

TEST_F(BlockProcessing, AtMost1024EventsAreQueued) {
    std::vector<MidiMessage> many;
    // All events sit on frame 0, so a stable sort leaves them in sending order and the index tells
    // which ones were kept. The remainder keeps the key within 0 to 127.
    for (int i = 0; i < 1100; ++i) many.push_back(noteOn(0, static_cast<uint8_t>(i % 128), 1));
    host.sendMidi(many);
    host.sendMidi({noteOn(0, 1, 1)});  // the queue is full: dropped too
    host.processStereo(32);
    EXPECT_EQ(plugin->eventCount, 1024);
    // 1023 % 128 is 127, the key of the 1024th message sent. The overflow therefore drops the
    // newest events and does not overwrite the oldest.
    EXPECT_EQ(plugin->events[1023].data1, 1023 % 128);
}

TEST_F(BlockProcessing, SystemExclusiveAndNullEntriesAreSkipped) {
    EventList list;
    list.add(noteOn(1, 10, 100));
    // The two entries to be skipped stand between two notes, so stopping at the first of them
    // would lose key 11.
    list.addSysEx(2);
    list.addNull();
    list.add(noteOn(3, 11, 100));
    host.sendEvents(list);
    host.processStereo(32);
    EXPECT_EQ(eventKeys(), (std::vector<int>{10, 11}));
}

TEST_F(BlockProcessing, EventsGatherAcrossIntakeCallsUntilTheBlock) {
    host.sendMidi({noteOn(5, 1, 100)});
    // The later call carries the earlier frame. Key 2 can only come out first if the events of
    // both calls are sorted together.
    host.sendMidi({noteOn(4, 2, 100)});
    host.processStereo(32);
    EXPECT_EQ(eventKeys(), (std::vector<int>{2, 1}));
    host.processStereo(32);
    // The first block used up the queue, so a second block without new input sees no events.
    EXPECT_EQ(plugin->eventCount, 0);
}

TEST_F(BlockProcessing, MessageSizesFollowTheStatusByte) {
    // Channel messages are sized by their upper four bits; 0xE3 and 0xC5 have a non-zero channel
    // to show that the lower four do not matter there. For statuses from 0xF0 up the whole byte
    // decides: 0xF2 has three bytes, 0xF1 and 0xF3 have two, and the others listed have one.
    const std::vector<std::pair<uint8_t, uint8_t>> cases = {{0x90, 3}, {0xB0, 3}, {0x80, 3}, {0xE3, 3},
                                                            {0xC5, 2}, {0xD0, 2}, {0xF8, 1}, {0xF0, 1},
                                                            {0xF2, 3}, {0xF1, 2}, {0xF3, 2}, {0xFF, 1}};
    std::vector<MidiMessage> messages;
    // One common frame keeps the messages in the order of the table, which the comparison by index
    // below relies on.
    for (const auto& c : cases) messages.push_back(MidiMessage{0, c.first, 1, 2});
    host.sendMidi(messages);
    host.processStereo(16);
    // This has to stop the test on a mismatch, because the loop reads one event per table row.
    ASSERT_EQ(plugin->eventCount, static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(plugin->events[i].status, cases[i].first);
        EXPECT_EQ(plugin->events[i].size, cases[i].second) << std::hex << int{cases[i].first};
        // The second data byte arrives unchanged even where the size is 1 or 2: size says how many
        // bytes count, and the rest are not zeroed.
        EXPECT_EQ(plugin->events[i].data2, 2);
    }
}

TEST_F(BlockProcessing, AnEmptyBlockTouchesNothingAndKeepsTheEvents) {
    host.reserveFrames(16);
    host.fillOutputs(7.0f);
    host.sendMidi({noteOn(3, 9, 100)});
    // Zero and negative lengths must both return before the instrument is prepared or rendered,
    // and before the queue is used up.
    host.processStereo(0);
    host.processStereo(-5);
    EXPECT_EQ(plugin->renderCalls, 0);
    EXPECT_EQ(plugin->prepareCalls, 0);
    host.processStereo(16);
    // The note sent before the two empty blocks is delivered by the first block that has frames.
    EXPECT_EQ(eventKeys(), (std::vector<int>{9}));
}

TEST_F(BlockProcessing, NoOutputsMeansNothingIsTouched) {
    host.sendMidi({noteOn(3, 9, 100)});
    host.processRaw(nullptr, nullptr, 16);
    // The second form of missing outputs: the array exists but its first channel is null. Both
    // forms leave the queue alone, so the note still arrives with the next proper block.
    float* nullFirst[2] = {nullptr, nullptr};
    host.processRaw(nullptr, nullFirst, 16);
    EXPECT_EQ(plugin->renderCalls, 0);
    EXPECT_EQ(plugin->prepareCalls, 0);
    host.processStereo(16);
    EXPECT_EQ(eventKeys(), (std::vector<int>{9}));
}

TEST_F(BlockProcessing, AResumeDiscardsQueuedEvents) {
    host.sendMidi({noteOn(3, 9, 100)});
    // The note is queued before the resume and must not sound after it, so the following block
    // starts with an empty list.
    host.resume();
    host.processStereo(16);
    EXPECT_EQ(plugin->eventCount, 0);
}

TEST_F(BlockProcessing, OutputsAreClearedExceptInPlaceChannels) {
    float in0[8], out0[8], out1[8];
    for (int i = 0; i < 8; ++i) in0[i] = out0[i] = out1[i] = 7.0f;
    plugin->numInputs = 1;
    // Input 0 shares its buffer with output 1, so the overlap has to be found by comparing
    // pointers and not channel numbers. Clearing out1 would wipe the input before render could
    // read it.
    float* inputs[1] = {out1};  // output 1 is processed in place
    float* outputs[2] = {out0, out1};
    host.processRaw(inputs, outputs, 8);
    EXPECT_EQ(out0[7], 0.0f);
    EXPECT_EQ(out1[0], 7.0f);
    EXPECT_EQ(in0[0], 7.0f);
}

TEST_F(BlockProcessing, OutputGainScalesEveryOutput) {
    // 0.5, 0.25 and their product 0.125 are exact in binary, so the results can be compared
    // without a tolerance.
    plugin->writeValue = 0.5f;
    plugin->gainFactor = 0.25f;
    host.processStereo(8);
    EXPECT_EQ(host.left()[0], 0.125f);
    EXPECT_EQ(host.right()[7], 0.125f);
    plugin->gainFactor = 1.0f;
    host.processStereo(8);
    EXPECT_EQ(host.left()[3], 0.5f);
}

TEST_F(BlockProcessing, ContextCarriesTheBlock) {
    host.setSampleRate(48000.0f);
    host.processStereo(100);
    const mpc::ProcessContext& c = plugin->lastContext;
    EXPECT_EQ(c.numFrames, 100);
    EXPECT_EQ(c.numInputs, 0);
    EXPECT_EQ(c.numOutputs, 2);
    EXPECT_EQ(c.sampleRate, 48000.0);
    // The context points straight at the host's own buffer, so what render writes needs no copy
    // afterwards.
    EXPECT_EQ(c.outputs[0], host.left().data());
    EXPECT_EQ(plugin->renderCalls, 1);
}

TEST_F(BlockProcessing, FirstBlockPreparesWithTheStoredRateAndSize) {
    host.setSampleRate(96000.0f);
    host.setBlockSize(256);
    host.processStereo(64);
    EXPECT_EQ(plugin->prepareCalls, 1);
    EXPECT_EQ(plugin->preparedRate, 96000.0);
    EXPECT_EQ(plugin->preparedBlockSize, 256);
    // The block is twice the stored size of 256. maxBlockSize rises to 512 while the prepare count
    // stays at 1.
    host.processStereo(512);  // a longer block grows the size but does not prepare again
    EXPECT_EQ(plugin->prepareCalls, 1);
    EXPECT_EQ(plugin->maxBlockSize, 512);
    // Setting a size makes the next block prepare again, and a stored 0 leaves only the block's
    // length of 64 to prepare with.
    host.setBlockSize(0);
    host.processStereo(64);
    EXPECT_EQ(plugin->prepareCalls, 2);
    EXPECT_EQ(plugin->preparedBlockSize, 64);  // no stored size: the block's own
}

TEST_F(BlockProcessing, AskedResetRunsOnceAtTheNextBlock) {
    host.processStereo(16);
    // Counted after a first block, so resets that belong to starting up do not enter the
    // comparison.
    const int resets = plugin->resetCalls;
    plugin->resetRequested.store(true);
    // The block that sees the request also clears it; otherwise the one after it would reset again
    // and the count would rise by two.
    host.processStereo(16);
    host.processStereo(16);
    EXPECT_EQ(plugin->resetCalls, resets + 1);
}

TEST(BlockTransport, WithoutAHostTheDefaultsHold) {
    PluginHost host(&RecordingInstrument::entry, HostOptions{.nullCallback = true});
    ASSERT_TRUE(host.ok());
    host.processStereo(32);
    const mpc::ProcessContext& c = RecordingInstrument::last->lastContext;
    EXPECT_FALSE(c.hasTransport);
    EXPECT_EQ(c.tempo, 120.0);
    EXPECT_EQ(c.timeSigNumerator, 4);
    EXPECT_EQ(c.timeSigDenominator, 4);
    EXPECT_EQ(c.samplePosition, 0.0);
}

TEST(BlockTransport, AHostWithoutTimeInfoGivesTheDefaults) {
    PluginHost host(&RecordingInstrument::entry);
    ASSERT_TRUE(host.ok());
    host.processStereo(32);
    EXPECT_FALSE(RecordingInstrument::last->lastContext.hasTransport);
    // The host is asked once per block even though it has no answer. Stopping here on zero calls
    // matters, because the loop below would then check nothing and still pass.
    ASSERT_EQ(host.countCalls(vst::audioMasterGetTime), 1u);
    for (const auto& call : host.calls())
        if (call.opcode == vst::audioMasterGetTime) {
            EXPECT_EQ(call.value, 0x3E00);
        }
}

TEST(BlockTransport, OnlyFieldsWithTheirFlagSetAreTaken) {
    PluginHost host(&RecordingInstrument::entry);
    ASSERT_TRUE(host.ok());
    vst::VstTimeInfo time{};
    time.samplePos = 4410.0;
    time.tempo = 90.0;
    time.ppqPos = 3.5;
    time.barStartPos = 3.0;
    time.cycleStartPos = 1.0;
    time.cycleEndPos = 9.0;
    time.timeSigNumerator = 7;
    time.timeSigDenominator = 8;
    // All fields are filled but only playing and tempo are flagged, so tempo becomes 90 while the
    // 7/8 signature and the positions stay at their defaults. The sample position has no flag of
    // its own and is taken anyway.
    time.flags = vst::kVstTransportPlaying | vst::kVstTempoValid;
    host.setTimeInfo(&time);
    host.processStereo(32);
    const mpc::ProcessContext& c = RecordingInstrument::last->lastContext;
    EXPECT_TRUE(c.hasTransport);
    EXPECT_TRUE(c.isPlaying);
    EXPECT_FALSE(c.isRecording);
    EXPECT_TRUE(c.tempoValid);
    EXPECT_EQ(c.tempo, 90.0);
    EXPECT_FALSE(c.ppqValid);
    EXPECT_EQ(c.ppqPosition, 0.0);
    EXPECT_EQ(c.barStartPosition, 0.0);
    EXPECT_EQ(c.loopEnd, 0.0);
    EXPECT_EQ(c.timeSigNumerator, 4);
    EXPECT_EQ(c.samplePosition, 4410.0);

    // The struct is changed in place without another setTimeInfo call: the host holds the pointer,
    // so it must stay alive while blocks run.
    time.flags = vst::kVstTransportRecording | vst::kVstTransportCycleActive | vst::kVstPpqPosValid |
                 vst::kVstBarsValid | vst::kVstCyclePosValid | vst::kVstTimeSigValid;
    host.processStereo(32);
    // This names the same object as c above, so the first block's values can no longer be read by
    // now.
    const mpc::ProcessContext& d = RecordingInstrument::last->lastContext;
    EXPECT_FALSE(d.isPlaying);
    EXPECT_TRUE(d.isRecording);
    EXPECT_TRUE(d.isLooping);
    // 120 and not the 90 of the block before: each block starts from the defaults and keeps
    // nothing from the last one.
    EXPECT_EQ(d.tempo, 120.0);  // tempo flag clear
    EXPECT_EQ(d.ppqPosition, 3.5);
    EXPECT_EQ(d.barStartPosition, 3.0);
    EXPECT_EQ(d.loopStart, 1.0);
    EXPECT_EQ(d.loopEnd, 9.0);
    EXPECT_EQ(d.timeSigNumerator, 7);
    EXPECT_EQ(d.timeSigDenominator, 8);
}

// An instrument that sends MIDI: what it queues in render reaches the host after the block.
struct Sender : RecordingInstrument {
    Sender() { sendsMidi = true; }
    void render(mpc::ProcessContext& context) override {
        // The base render runs first so that the usual recording still happens for this subclass.
        RecordingInstrument::render(context);
        for (int i = 0; i < context.numEvents; ++i) {
            mpc::MidiEvent echo = context.events[i];
            // Twelve keys up, so 60 becomes 72 and 64 becomes 76. The sum is an int and has to be
            // narrowed back to a byte.
            echo.data1 = static_cast<uint8_t>(echo.data1 + 12);
            outputEvents.events[static_cast<size_t>(outputEvents.count++)] = echo;
        }
    }
    static vst::AEffect* entry(vst::HostCallback callback) {
        // The return type is written out because the lambda would otherwise be deduced to return
        // Sender* instead of the base pointer.
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new Sender(); });
    }
};

TEST(BlockOutputEvents, QueuedEventsAreSentToTheHost) {
    PluginHost host(&Sender::entry);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.canDo("sendVstEvents"), 1);
    EXPECT_EQ(host.dispatch(vst::effGetNumMidiOutputChannels), 16);
    host.sendMidi({noteOn(5, 60, 100), noteOn(2, 64, 90)});
    host.processStereo(32);
    const std::vector<MidiMessage> received = host.receivedMidi();
    ASSERT_EQ(received.size(), 2u);
    // Render sees the events already sorted, so the echo of key 64 at frame 2 leaves before that
    // of key 60 at frame 5.
    EXPECT_EQ(received[0].frame, 2);
    EXPECT_EQ(received[0].data1, 76);
    EXPECT_EQ(received[1].data1, 72);
    EXPECT_EQ(received[1].data2, 100);
    host.processStereo(32);
    // Both events went out in one call, and the second block, with nothing queued, makes none. The
    // count would be 2 if the output queue were not emptied after sending.
    EXPECT_EQ(host.countCalls(vst::audioMasterProcessEvents), 1u);
}

}  // namespace
}  // namespace spoolcraft::test
