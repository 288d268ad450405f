#!/usr/bin/python3
"""Quillora's music: a small deterministic synthesiser.

Writes one 16-bit mono WAV per track. Every track is a whole number of bars;
notes that ring past the end are folded back onto the start and the echo is
circular, so each track loops without a seam. Fixed seeds: the same numbers
come out on every run, and oggenc then makes the same bytes.

usage: synth.py OUT_DIR [TRACK ...]      (tracks m1 .. m5, all by default)
"""
import sys
import wave
from pathlib import Path

import numpy as np

RATE = 44100
TAU = 2.0 * np.pi

NOTE_NAMES = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6,
              "G": 7, "G#": 8, "A": 9, "A#": 10, "B": 11}
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
DORIAN = [0, 2, 3, 5, 7, 9, 10]


def hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def envelope(n, attack, decay, sustain, release, hold):
    """ADSR over n samples; hold is how long (seconds) the key stays down."""
    t = np.arange(n) / RATE
    env = np.empty(n)
    a = max(attack, 1e-4)
    env[:] = sustain
    rising = t < a
    env[rising] = t[rising] / a
    falling = (t >= a) & (t < a + decay)
    env[falling] = 1.0 - (1.0 - sustain) * (t[falling] - a) / max(decay, 1e-4)
    after = t >= hold
    level_at_release = np.interp(hold, t, env) if n else 0.0
    env[after] = level_at_release * np.exp(-(t[after] - hold) / max(release, 1e-4) * 5.0)
    return env


def additive(freq, n, partials, detune=0.0, vibrato=0.0, phase_seed=0):
    """Sum of harmonics with amplitudes `partials`; band-limited by construction."""
    t = np.arange(n) / RATE
    out = np.zeros(n)
    vib = 1.0 + vibrato * np.sin(TAU * 5.2 * t) * np.clip(t * 2.0, 0, 1)
    for k, amp in enumerate(partials, start=1):
        f = freq * k
        if f * (1 + detune) > RATE * 0.45 or amp == 0:
            continue
        phase = TAU * f * np.cumsum(vib) / RATE
        out += amp * np.sin(phase + 0.7 * k * phase_seed)
        if detune:
            out += amp * np.sin(phase * (1.0 + detune) + 1.3 * k)
    return out


def saw_partials(count, tilt=1.0):
    return [1.0 / (k ** tilt) for k in range(1, count + 1)]


def square_partials(count):
    return [(1.0 / k if k % 2 else 0.0) for k in range(1, count + 1)]


class Instruments:
    def __init__(self, rng):
        self.rng = rng

    def pad(self, freq, dur):
        n = int((dur + 1.2) * RATE)
        tone = additive(freq, n, saw_partials(9, 1.3), detune=0.004)
        tone += 0.5 * additive(freq * 0.5, n, saw_partials(5, 1.6))
        return 0.11 * tone * envelope(n, 0.5, 0.6, 0.8, 1.0, dur)

    def lead(self, freq, dur, bright=1.0):
        n = int((dur + 0.5) * RATE)
        partials = [1.0, 0.55 * bright, 0.35 * bright, 0.2 * bright, 0.12 * bright, 0.07 * bright, 0.04]
        tone = additive(freq, n, partials, vibrato=0.004)
        return 0.22 * tone * envelope(n, 0.015, 0.18, 0.6, 0.35, dur)

    def bell(self, freq, dur):
        n = int((dur + 1.6) * RATE)
        t = np.arange(n) / RATE
        index = 2.2 * np.exp(-t * 3.0)
        tone = np.sin(TAU * freq * t + index * np.sin(TAU * freq * 3.5 * t))
        return 0.2 * tone * np.exp(-t * 2.2) * np.clip(t * 400, 0, 1)

    def pluck(self, freq, dur):
        n = int((dur + 0.6) * RATE)
        t = np.arange(n) / RATE
        index = 3.0 * np.exp(-t * 14.0)
        tone = np.sin(TAU * freq * t + index * np.sin(TAU * freq * 2.0 * t))
        return 0.14 * tone * np.exp(-t * 6.5) * np.clip(t * 600, 0, 1)

    def bass(self, freq, dur):
        n = int((dur + 0.25) * RATE)
        tone = additive(freq, n, saw_partials(8, 1.1))
        tone += 0.6 * np.sin(TAU * freq * np.arange(n) / RATE)
        return 0.2 * tone * envelope(n, 0.006, 0.12, 0.55, 0.12, dur)

    def kick(self):
        n = int(0.45 * RATE)
        t = np.arange(n) / RATE
        f = 48.0 + 110.0 * np.exp(-t * 32.0)
        phase = TAU * np.cumsum(f) / RATE
        return 0.7 * np.sin(phase) * np.exp(-t * 7.0)

    def snare(self):
        n = int(0.3 * RATE)
        t = np.arange(n) / RATE
        noise = np.diff(self.rng.standard_normal(n + 1))
        body = np.sin(TAU * 185.0 * t) * np.exp(-t * 30.0)
        return 0.16 * noise * np.exp(-t * 16.0) + 0.3 * body

    def hat(self, open_hat=False):
        n = int((0.35 if open_hat else 0.07) * RATE)
        t = np.arange(n) / RATE
        noise = np.diff(np.diff(self.rng.standard_normal(n + 2)))
        return 0.05 * noise * np.exp(-t * (9.0 if open_hat else 60.0))

    def shaker(self):
        n = int(0.09 * RATE)
        t = np.arange(n) / RATE
        noise = np.diff(self.rng.standard_normal(n + 1))
        env = np.clip(t * 60, 0, 1) * np.exp(-t * 40.0)
        return 0.04 * noise * env


class Track:
    """One looping piece: a buffer of whole bars and helpers to place notes."""

    def __init__(self, bpm, bars, seed):
        self.bpm = bpm
        self.beat = 60.0 / bpm
        self.bars = bars
        self.length = int(round(bars * 4 * self.beat * RATE))
        self.buf = np.zeros(self.length + 4 * RATE)
        self.rng = np.random.default_rng(seed)
        self.inst = Instruments(self.rng)

    def at(self, bar, beat):
        return int(round((bar * 4 + beat) * self.beat * RATE))

    def put(self, start, sound, gain=1.0, pan_delay=0):
        s = start + pan_delay
        self.buf[s:s + len(sound)] += gain * sound[:len(self.buf) - s]

    def finish(self, echo_beats=0.75, echo_gain=0.28, echo_taps=3):
        loop = self.buf[:self.length].copy()
        tail = self.buf[self.length:]
        loop[:len(tail)] += tail[:self.length]
        delay = int(round(echo_beats * self.beat * RATE))
        wet = np.zeros_like(loop)
        g = echo_gain
        for k in range(1, echo_taps + 1):
            wet += g * np.roll(loop, k * delay)
            g *= echo_gain * 1.6
        # a short, dense room after the echo
        for d, g2 in ((0.029, 0.18), (0.037, 0.15), (0.041, 0.13), (0.053, 0.1)):
            wet += g2 * np.roll(loop, int(d * RATE))
        mix = loop + wet
        mix = np.tanh(mix * 1.1)
        peak = np.max(np.abs(mix))
        return mix * (0.89 / peak)


def scale_note(root_midi, scale, degree):
    octave, step = divmod(degree, len(scale))
    return root_midi + 12 * octave + scale[step]


def chord_tones(scale, chord_degree):
    return [chord_degree, chord_degree + 2, chord_degree + 4]


def make_motif(rng, length_beats, chord_degree, density, rest_chance=0.15):
    """A rhythm and contour: list of (beat, duration, degree offset)."""
    grid = [0.5, 0.5, 1.0, 1.0, 1.5, 0.5, 2.0] if density < 0.5 else [0.5, 0.5, 0.5, 1.0, 0.25, 0.25, 1.0]
    notes = []
    beat = 0.0
    degree = chord_degree + int(rng.integers(0, 3)) * 2
    while beat < length_beats - 0.01:
        dur = float(grid[int(rng.integers(0, len(grid)))])
        dur = min(dur, length_beats - beat)
        if rng.random() > rest_chance or beat == 0:
            notes.append((beat, dur, degree))
        beat += dur
        step = int(rng.choice([-2, -1, -1, 1, 1, 2, 0, 3, -3]))
        degree = int(np.clip(degree + step, chord_degree - 3, chord_degree + 9))
    return notes


def snap_to_chord(degree, chord_degree, scale_len, strong):
    if not strong:
        return degree
    tones = [chord_degree + o + 7 * k for k in range(-2, 3) for o in (0, 2, 4)]
    return min(tones, key=lambda d: (abs(d - degree), d))


def compose(name, key, scale, bpm, progression, sections, seed,
            lead_voice="lead", lead_octave=1, arp_voice="pluck", drums="full",
            swing=0.0, bright=1.0):
    tr = Track(bpm, len(progression) * len(sections), seed)
    root = 48 + NOTE_NAMES[key]
    rng = tr.rng
    inst = tr.inst
    motifs = {}
    bar = 0
    for section in sections:
        flags = set(section)
        for i, chord in enumerate(progression):
            start = tr.at(bar, 0)
            # harmony: a sustained pad of the chord's triad
            if "pad" in flags:
                for d in chord_tones(scale, chord):
                    tr.put(start, inst.pad(hz(scale_note(root + 12, scale, d)), 4 * tr.beat))
            # bass: root on the beat, octave and fifth moves
            if "bass" in flags:
                pattern = [(0, 1.5, 0), (1.5, 0.5, 0), (2, 1.0, 7), (3, 0.5, 4), (3.5, 0.5, 0)] \
                    if drums != "soft" else [(0, 2.0, 0), (2, 2.0, 4)]
                for b, dur, off in pattern:
                    midi = scale_note(root - 12, scale, chord) + (12 if off == 7 else 0) \
                        + (7 if off == 4 else 0)
                    tr.put(tr.at(bar, b), inst.bass(hz(midi), dur * tr.beat * 0.9))
            # arpeggio across the chord, sixteenths or eighths
            if "arp" in flags:
                step = 0.5 if "slowarp" in flags else 0.25
                tones = chord_tones(scale, chord) + [chord + 7]
                order = [0, 1, 2, 3, 2, 1] if "updown" in flags else [0, 2, 1, 3]
                k = 0
                b = 0.0
                while b < 4 - 1e-6:
                    deg = tones[order[k % len(order)]]
                    midi = scale_note(root + 24, scale, deg)
                    voice = inst.bell if arp_voice == "bell" else inst.pluck
                    tr.put(tr.at(bar, b + (swing if k % 2 else 0)), voice(hz(midi), step * tr.beat), 0.8)
                    k += 1
                    b += step
            # melody: motifs repeated with variation, snapped to chord tones on strong beats
            if "melody" in flags or "melody2" in flags:
                variant = "melody2" if "melody2" in flags else "melody"
                key_m = (variant, i % 4)
                if key_m not in motifs:
                    motifs[key_m] = make_motif(rng, 4, chord, 0.7 if variant == "melody2" else 0.3)
                for b, dur, deg in motifs[key_m]:
                    strong = abs(b - round(b)) < 1e-6 and int(round(b)) % 2 == 0
                    deg = snap_to_chord(deg, chord, len(scale), strong)
                    midi = scale_note(root + 12 * lead_octave + 12, scale, deg)
                    if variant == "melody2":
                        midi += 0
                    if lead_voice == "bell":
                        sound = inst.bell(hz(midi), dur * tr.beat)
                    else:
                        sound = inst.lead(hz(midi), dur * tr.beat * 0.92, bright)
                    tr.put(tr.at(bar, b), sound)
            # drums
            if "drums" in flags:
                if drums == "soft":
                    for b in (0, 2.5):
                        tr.put(tr.at(bar, b), inst.kick(), 0.6)
                    for b in np.arange(0, 4, 0.5):
                        tr.put(tr.at(bar, b + (swing if int(b * 2) % 2 else 0)), inst.shaker())
                    tr.put(tr.at(bar, 3), inst.snare(), 0.35)
                else:
                    kicks = (0, 1, 2, 3) if drums == "four" else (0, 1.5, 2, 2.75)
                    for b in kicks:
                        tr.put(tr.at(bar, b), inst.kick())
                    for b in (1, 3):
                        tr.put(tr.at(bar, b), inst.snare())
                    for b in np.arange(0, 4, 0.5):
                        tr.put(tr.at(bar, b + (swing if int(b * 2) % 2 else 0)), inst.hat(b % 1 == 0.5 and drums == "four"))
                    if i == len(progression) - 1:
                        for b in (3.25, 3.5, 3.75):
                            tr.put(tr.at(bar, b), inst.snare(), 0.5)
            if "hats" in flags and "drums" not in flags:
                for b in np.arange(0, 4, 0.5):
                    tr.put(tr.at(bar, b), inst.hat())
            bar += 1
    return tr.finish(echo_beats=0.75 if bpm < 120 else 0.5)


# Progressions as scale degrees (0 = I / i).
TRACKS = {
    # title theme: warm and open, bells over pads
    "m1": dict(key="C", scale=MAJOR, bpm=92, progression=[0, 4, 5, 3, 0, 4, 3, 4], seed=1101,
               lead_voice="bell", arp_voice="pluck", drums="soft",
               sections=[("pad", "arp", "slowarp", "updown"),
                         ("pad", "arp", "slowarp", "melody", "bass", "drums"),
                         ("pad", "arp", "melody2", "bass", "drums"),
                         ("pad", "arp", "slowarp", "melody", "bass")]),
    # level theme: bright and bouncy
    "m2": dict(key="G", scale=MAJOR, bpm=118, progression=[0, 3, 4, 0, 5, 3, 1, 4], seed=2202,
               lead_voice="lead", arp_voice="pluck", drums="full", swing=0.06, bright=0.8,
               sections=[("arp", "bass", "hats"),
                         ("arp", "bass", "drums", "melody"),
                         ("pad", "arp", "bass", "drums", "melody2"),
                         ("pad", "arp", "bass", "drums", "melody")]),
    # level theme: mysterious caverns
    "m3": dict(key="A", scale=DORIAN, bpm=100, progression=[0, 6, 5, 6, 0, 3, 4, 6], seed=3303,
               lead_voice="bell", lead_octave=0, arp_voice="bell", drums="soft",
               sections=[("pad", "arp", "slowarp"),
                         ("pad", "arp", "slowarp", "bass", "melody", "drums"),
                         ("pad", "arp", "updown", "bass", "melody2", "drums"),
                         ("pad", "bass", "melody")]),
    # level theme: driving, fast
    "m4": dict(key="E", scale=MINOR, bpm=138, progression=[0, 0, 5, 6, 0, 0, 3, 4], seed=4404,
               lead_voice="lead", arp_voice="pluck", drums="four", bright=1.2,
               sections=[("arp", "bass", "hats"),
                         ("arp", "bass", "drums", "melody"),
                         ("pad", "arp", "updown", "bass", "drums", "melody2"),
                         ("arp", "bass", "drums"),
                         ("pad", "arp", "bass", "drums", "melody"),
                         ("pad", "arp", "updown", "bass", "drums", "melody2")]),
    # level theme: the last levels, epic
    "m5": dict(key="D", scale=MINOR, bpm=126, progression=[0, 5, 2, 6, 0, 5, 3, 4], seed=5505,
               lead_voice="lead", arp_voice="bell", drums="full", bright=1.0,
               sections=[("pad", "arp", "bass"),
                         ("pad", "arp", "bass", "drums", "melody"),
                         ("pad", "arp", "updown", "bass", "drums", "melody2"),
                         ("pad", "bass", "drums", "melody"),
                         ("pad", "arp", "updown", "bass", "drums", "melody2")]),
}


def write_wav(path, samples):
    pcm = np.round(np.clip(samples, -1, 1) * 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def main():
    out = Path(sys.argv[1])
    names = sys.argv[2:] or sorted(TRACKS)
    for name in names:
        samples = compose(name, **TRACKS[name])
        write_wav(out / f"{name}.wav", samples)
        print(f"{name}: {len(samples) / RATE:.1f} s")


if __name__ == "__main__":
    main()
