#!/usr/bin/env bash
# Builds vb_bench with FFTW behind juce::dsp::FFT and with JUCE's own
# fallback, runs the spectral benchmarks in both, and prints the ratio of the
# fallback's CPU time to FFTW's for each.
#   bench/compare_fft.sh [fftw-build-dir] [fallback-build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

fftw_dir=${1:-build-fft-fftw}
fallback_dir=${2:-build-fft-fallback}
filter=${BENCH_FILTER:-'SpectralHop|NoiseReductionCurve|EngineBlock|JuceFft'}
export CCACHE_BASEDIR="$PWD"

configure_and_build() { # dir, VB_USE_FFTW value
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DVB_USE_FFTW="$2" > /dev/null
    nice cmake --build "$1" -j2 --target vb_bench > /dev/null
}

run() { # dir, json output
    "$1/vb_bench" --benchmark_filter="$filter" --benchmark_min_time=0.5 \
        --benchmark_out="$2" --benchmark_out_format=json > /dev/null
}

configure_and_build "$fftw_dir" ON
configure_and_build "$fallback_dir" OFF

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
run "$fftw_dir" "$results/fftw.json"
run "$fallback_dir" "$results/fallback.json"

/usr/bin/python3 - "$results/fftw.json" "$results/fallback.json" <<'PY'
import json, sys
def load(path):
    return {b["name"]: b for b in json.load(open(path))["benchmarks"]}
fftw, fallback = load(sys.argv[1]), load(sys.argv[2])
print(f"{'benchmark':45} {'FFTW rtRatio':>13} {'fallback rtRatio':>17} {'fallback/FFTW':>14}")
for name, b in fftw.items():
    if name not in fallback:
        continue
    f = fallback[name]
    print(f"{name:45} {b['rtRatio']:13.5f} {f['rtRatio']:17.5f} {f['cpu_time'] / b['cpu_time']:14.1f}")
PY
