#!/usr/bin/env python3
"""Writes app/assets/sounds/task_completion.wav: the short two-note chime played when a
task is completed. Synthesised here (sine partials under a soft attack and an exponential
decay), so the program ships no outside recording. Run from the repository root."""

import math
import struct
import sys
import wave

RATE = 44100
PATH = sys.argv[1] if len(sys.argv) > 1 else "app/assets/sounds/task_completion.wav"

# (start in seconds, frequency in Hz, length in seconds, loudness)
NOTES = [(0.0, 1046.50, 0.22, 0.55), (0.09, 1567.98, 0.30, 0.45)]
LENGTH = 0.42


def sample(t):
    value = 0.0
    for start, freq, length, gain in NOTES:
        local = t - start
        if local < 0 or local > length:
            continue
        attack = min(1.0, local / 0.004)
        decay = math.exp(-local * 14.0)
        tail = min(1.0, (length - local) / 0.02)
        partials = math.sin(2 * math.pi * freq * local) + 0.25 * math.sin(2 * math.pi * 2 * freq * local)
        value += gain * attack * decay * tail * partials / 1.25
    return max(-1.0, min(1.0, value))


def main():
    frames = bytearray()
    for i in range(int(RATE * LENGTH)):
        frames += struct.pack("<h", int(sample(i / RATE) * 32767 * 0.8))
    with wave.open(PATH, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
