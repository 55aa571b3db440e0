#!/usr/bin/env bash
# Builds everything with a sanitizer, in a build folder of its own, and runs
# the whole CTest suite under it. Slow (several times the Release run), so a
# developer runs it rather than CI.
#
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan/
#
# Further arguments go to ctest, e.g. `scripts/sanitize.sh thread -R realhost`.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

case "${1:-}" in
    address) option=VB_SANITIZE_ADDRESS; folder=build-asan ;;
    thread)  option=VB_SANITIZE_THREAD;  folder=build-tsan ;;
    *)
        sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac
shift

VB_BUILD="${VB_SANITIZE_BUILD:-$VB_ROOT/$folder}"
vb_install_missing
if [ ! -f "$VB_BUILD/CMakeCache.txt" ]; then
    cmake -S "$VB_ROOT" -B "$VB_BUILD" -DCMAKE_BUILD_TYPE=Release "-D$option=ON"
fi
vb_build
cd "$VB_BUILD"
# A report fails the test that caused it, not only the summary at exit.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}"
ctest --output-on-failure -j"$(nproc)" "$@"
