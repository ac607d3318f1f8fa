"""Writes the Standard MIDI Files the MIDI reader is tested on, with an independent writer.

usage: write_midi_fixtures.py <folder>

The expected note times of each file are worked out by hand in midi_file_test.cpp.
"""
import sys

import mido


def format0(path):
    # 480 ticks per quarter at 120 bpm: a quarter is 0.5 s.
    song = mido.MidiFile(type=0, ticks_per_beat=480)
    track = mido.MidiTrack()
    song.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    track.append(mido.Message('note_on', note=60, velocity=100, time=0))
    track.append(mido.Message('note_off', note=60, velocity=64, time=480))
    track.append(mido.Message('note_on', note=64, velocity=90, time=0))
    track.append(mido.Message('note_off', note=64, velocity=64, time=960))
    song.save(path)


def format1(path):
    # 96 ticks per quarter. Tempo track: 120 bpm, 60 bpm from tick 192 (1 s), 240 bpm
    # from tick 384 (3 s).
    song = mido.MidiFile(type=1, ticks_per_beat=96)
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    tempo.append(mido.MetaMessage('set_tempo', tempo=1000000, time=192))
    tempo.append(mido.MetaMessage('set_tempo', tempo=250000, time=192))
    melody = mido.MidiTrack()
    melody.append(mido.Message('note_on', note=60, velocity=100, time=0))
    melody.append(mido.Message('note_off', note=60, velocity=0, time=96))    # tick 96: 0.5 s
    melody.append(mido.Message('note_on', note=62, velocity=80, time=192))   # tick 288: 2.0 s
    melody.append(mido.Message('note_off', note=62, velocity=0, time=192))   # tick 480: 3.25 s
    other = mido.MidiTrack()
    other.append(mido.Message('program_change', channel=1, program=5, time=0))
    other.append(mido.Message('control_change', channel=1, control=64, value=127, time=192))  # 1.0 s
    other.append(mido.Message('pitchwheel', channel=1, pitch=4096, time=208))                # tick 400: 3.041666 s
    other.append(mido.Message('note_on', channel=1, note=67, velocity=0, time=32))           # tick 432: 3.125 s
    song.tracks.extend([tempo, melody, other])
    song.save(path)


def main():
    folder = sys.argv[1]
    format0(folder + '/format0.mid')
    format1(folder + '/format1.mid')


if __name__ == '__main__':
    main()
