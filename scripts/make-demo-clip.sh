#!/usr/bin/env bash
# Regenerates resources/demo/noisy-speech.wav: a synthetic voice (espeak-ng)
# under room-like noise and mains hum, so the demo needs no recordings of anyone.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

text="Welcome to the show. Today we talk about recording at home: \
a quiet room, a good microphone, and a steady distance to it. \
Even then, a fan hums and the street comes through the window."

espeak-ng -v en-us -s 150 -p 45 -w "$tmp/voice.wav" "$text"
# 48 kHz mono, speech a little dull and quiet as from a cheap microphone.
sox "$tmp/voice.wav" -r 48000 -c 1 -b 24 "$tmp/speech.wav" lowpass 5000 gain -n -6 pad 0.5 0.5
length=$(soxi -D "$tmp/speech.wav")
# Pink noise (fan/room) plus a 50 Hz hum with two harmonics; seeded for a stable file.
sox -R -n -r 48000 -c 1 -b 24 "$tmp/noise.wav" synth "$length" pinknoise gain -n -30
sox -R -n -r 48000 -c 1 -b 24 "$tmp/hum.wav" synth "$length" sine 50 sine 100 sine 150 remix 1-3 gain -n -38
# -v 1 on every input: sox would otherwise divide the mix by the number of inputs.
sox -m -v 1 "$tmp/speech.wav" -v 1 "$tmp/noise.wav" -v 1 "$tmp/hum.wav" -b 24 resources/demo/noisy-speech.wav
echo "wrote resources/demo/noisy-speech.wav ($length s)"
