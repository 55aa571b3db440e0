#!/usr/bin/env bash
# Fuzzes the saved-state restore: builds the libFuzzer target with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in its own build folder,
# then feeds it arbitrary bytes, starting from the real blobs in
# tests/fuzz/state-corpus.
#
#   scripts/fuzz-state.sh [seconds] [libFuzzer options...]
#   scripts/fuzz-state.sh 600                   ten minutes (default: 60 seconds)
#   scripts/fuzz-state.sh 86400 -runs=10000000  stop after ten million inputs
#
# Inputs it finds interesting go to $VB_FUZZ_BUILD/state-corpus (the seeds
# stay untouched); a failing input is written as crash-* in the current folder.
set -euo pipefail

VB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VB_FUZZ_BUILD="${VB_FUZZ_BUILD:-$VB_ROOT/build-fuzz}"
seconds="${1:-60}"
shift || true

for tool in clang-14 clang++-14; do
    command -v "$tool" >/dev/null || { echo "Needs $tool: apt-get install clang-14 libclang-rt-14-dev" >&2; exit 1; }
done

export CCACHE_BASEDIR="$VB_ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
if [ ! -f "$VB_FUZZ_BUILD/CMakeCache.txt" ]; then
    cmake -S "$VB_ROOT" -B "$VB_FUZZ_BUILD" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DVB_FUZZ=ON -DVB_SANITIZE_ADDRESS=ON
fi
cmake --build "$VB_FUZZ_BUILD" --target vb_fuzz_state -j"$(nproc)"

mkdir -p "$VB_FUZZ_BUILD/state-corpus"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
exec "$VB_FUZZ_BUILD/vb_fuzz_state" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -print_final_stats=1 "$@" "$VB_FUZZ_BUILD/state-corpus" "$VB_ROOT/tests/fuzz/state-corpus"
