#!/usr/bin/env python3
"""Writes the WAV files the reader is tested on, with sox as an independent writer.

Every file holds a known pattern (specials first, then a ramp); the test computes what the
reader must make of it. Usage: make_wav_fixtures.py OUTPUT_FOLDER
"""
import os
import shutil
import struct
import subprocess
import sys

FRAMES = 100


def pattern_u8():
    specials = [128, 255, 0, 1, 129]
    return specials + [(i * 37) % 256 for i in range(len(specials), FRAMES)]


def pattern_s16():
    specials = [32767, -32768, 0, 1, -1, 16384, -16384]
    return specials + [(i * 7919) % 65536 - 32768 for i in range(len(specials), FRAMES)]


def pattern_s24():
    specials = [8388607, -8388608, 0, 512, -512]
    return specials + [(i * 104729) % 16777216 - 8388608 for i in range(len(specials), FRAMES)]


def pattern_s32():
    specials = [2147483647, -2147483648, 65536, 131072, -131072]
    return specials + [(i * 2654435761) % 4294967296 - 2147483648 for i in range(len(specials), FRAMES)]


def pattern_f32():
    specials = [0.5, -0.25, 1.0, -1.0, 0.75]
    return specials + [((i % 16) - 8) / 16.0 for i in range(len(specials), FRAMES)]


def raw_bytes(kind, values):
    if kind == "u8":
        return bytes(values)
    if kind == "s16":
        return struct.pack("<%dh" % len(values), *values)
    if kind == "s24":
        return b"".join(struct.pack("<i", v)[:3] for v in values)
    if kind == "s32":
        return struct.pack("<%di" % len(values), *values)
    if kind == "f32":
        return struct.pack("<%df" % len(values), *values)
    raise ValueError(kind)


SOX_ENCODING = {
    "u8": ["-e", "unsigned-integer", "-b", "8"],
    "s16": ["-e", "signed-integer", "-b", "16"],
    "s24": ["-e", "signed-integer", "-b", "24"],
    "s32": ["-e", "signed-integer", "-b", "32"],
    "f32": ["-e", "floating-point", "-b", "32"],
}


def interleave(kind, channels):
    frames = zip(*channels)
    return b"".join(raw_bytes(kind, list(frame)) for frame in frames)


def sox_write(out_dir, name, kind, rate, channels, wav_type="wav"):
    raw_path = os.path.join(out_dir, name + ".raw")
    with open(raw_path, "wb") as f:
        f.write(interleave(kind, channels))
    # -D: no dither, so the samples arrive exactly as written.
    subprocess.run(["sox", "-D", "-t", "raw", "-r", str(rate), *SOX_ENCODING[kind], "-c", str(len(channels)),
                    raw_path, "-t", wav_type, os.path.join(out_dir, name + ".wav")],
                   check=True, stderr=subprocess.DEVNULL)
    os.remove(raw_path)


def insert_odd_chunk(source, target):
    """Copies a sox file with a 3-byte chunk (plus its pad byte) placed right before "data"."""
    with open(source, "rb") as f:
        image = f.read()
    at = image.index(b"data", 12)
    odd = b"odd " + struct.pack("<I", 3) + b"xyz" + b"\x00"
    image = image[:at] + odd + image[at:]
    image = image[:4] + struct.pack("<I", len(image) - 8) + image[8:]
    with open(target, "wb") as f:
        f.write(image)


def main():
    out_dir = sys.argv[1]
    if shutil.which("sox") is None:
        sys.exit("sox is needed to write the WAV fixtures")
    os.makedirs(out_dir, exist_ok=True)
    sox_write(out_dir, "u8", "u8", 44100, [pattern_u8()])
    sox_write(out_dir, "s16", "s16", 48000, [pattern_s16()])
    sox_write(out_dir, "s24", "s24", 44100, [pattern_s24()])  # extensible
    sox_write(out_dir, "s24-plain", "s24", 44100, [pattern_s24()], wav_type="wavpcm")
    sox_write(out_dir, "s32", "s32", 22050, [pattern_s32()])  # extensible
    sox_write(out_dir, "s32-plain", "s32", 22050, [pattern_s32()], wav_type="wavpcm")
    sox_write(out_dir, "f32", "f32", 44100, [pattern_f32()])
    # More than two channels make sox write the extensible format, here with a float sub-format.
    sox_write(out_dir, "f32-3ch", "f32", 44100, [pattern_f32(), [0.125] * FRAMES, [-0.125] * FRAMES])
    sox_write(out_dir, "s16-stereo", "s16", 44100, [pattern_s16(), [1000 + i for i in range(FRAMES)]])
    insert_odd_chunk(os.path.join(out_dir, "s16.wav"), os.path.join(out_dir, "s16-odd-chunk.wav"))


if __name__ == "__main__":
    main()
