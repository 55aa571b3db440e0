#!/bin/sh
# Installs the built plug-ins into a throw-away home folder and checks that
# both bundles land where hosts look, that lilv then finds the LV2 without any
# LV2_PATH, that a second install is harmless and that uninstalling removes both.
# Usage: check-install.sh <install-plugins.sh> <build folder> <plug-in URI> <scratch home> <built VST3 bundle>
set -eu
script=$1
build=$2
uri=$3
home=$4
built_vst3=$5

fail() { echo "FAIL: $*" >&2; exit 1; }
run_installer() { env -u VB_VST3_DIR -u VB_LV2_DIR HOME="$home" VB_BUILD="$build" bash "$script" "$@"; }

rm -rf "$home"
mkdir -p "$home"
so="$home/.vst3/VoiceBrightener.vst3/Contents/$(uname -m)-linux/VoiceBrightener.so"
lv2="$home/.lv2/VoiceBrightener.lv2"

run_installer --no-build
run_installer --no-build
[ -f "$so" ] || fail "no VST3 module at $so"
[ -f "$lv2/manifest.ttl" ] && [ -f "$lv2/dsp.ttl" ] && [ -f "$lv2/libVoiceBrightener.so" ] || fail "incomplete LV2 bundle in $lv2"
cmp -s "$so" "$built_vst3/Contents/$(uname -m)-linux/VoiceBrightener.so" \
    || fail "installed VST3 module differs from the built one"

if command -v lv2ls >/dev/null; then
    env -u LV2_PATH HOME="$home" lv2ls 2>/dev/null | grep -qx "$uri" || fail "lv2ls does not find $uri in ~/.lv2"
fi

run_installer --uninstall
[ ! -e "$home/.vst3/VoiceBrightener.vst3" ] || fail "VST3 bundle left behind"
[ ! -e "$lv2" ] || fail "LV2 bundle left behind"
rm -rf "$home"
echo "OK: installed into ~/.vst3 and ~/.lv2, found by lilv, uninstalled"
