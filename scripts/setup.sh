#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs what is missing, then configures and
# builds. Idempotent: a second run with nothing changed takes seconds.
set -euo pipefail

VB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VB_BUILD="${VB_BUILD:-$VB_ROOT/build}"

vb_packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source
    libasound2-dev libxcursor-dev libxinerama-dev libxrandr-dev libxrender-dev
    libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev libfftw3-dev
    libeigen3-dev nlohmann-json3-dev libebur128-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth lilv-utils
)

vb_install_missing() {
    local missing=()
    for package in "${vb_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

vb_build() {
    export CCACHE_BASEDIR="$VB_ROOT"
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
    if [ ! -f "$VB_BUILD/CMakeCache.txt" ]; then
        cmake -S "$VB_ROOT" -B "$VB_BUILD" -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$VB_BUILD" -j"$(nproc)" "$@"
}
