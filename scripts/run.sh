#!/usr/bin/env bash
# Processes a speech file with the default settings:
#   ./scripts/run.sh [input] [output]
# With no input, processes the demo clip in resources/demo/.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

vb_install_missing
vb_build --target voicebrightener >&2

input="${1:-$VB_ROOT/resources/demo/noisy-speech.wav}"
if [ $# -ge 2 ]; then
    output="$2"
else
    base="$(basename "${input%.*}")"
    extension="${input##*.}"
    [ $# -ge 1 ] && output="$(dirname "$input")/$base-brightened.$extension" \
                 || { mkdir -p "$VB_ROOT/out"; output="$VB_ROOT/out/$base-brightened.$extension"; }
fi

"$VB_BUILD/voicebrightener" "$input" "$output"
echo "Processed $input -> $output"
