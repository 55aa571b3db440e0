#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

vb_install_missing
vb_build
cd "$VB_BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
