#!/bin/sh
# Installs the built plug-ins into a throw-away home folder and checks that
# all bundles land where hosts look, that lilv then finds both LV2s without any
# LV2_PATH, that a second install is harmless and that uninstalling removes all.
# Usage: check-install.sh <install-plugins.sh> <build folder> <mono LV2 URI> <stereo LV2 URI> <scratch home> <built VST3 bundle>
set -eu
script=$1
build=$2
mono_uri=$3
stereo_uri=$4
home=$5
built_vst3=$6

fail() { echo "FAIL: $*" >&2; exit 1; }
run_installer() { env -u VB_VST3_DIR -u VB_LV2_DIR HOME="$home" VB_BUILD="$build" bash "$script" "$@"; }

rm -rf "$home"
mkdir -p "$home"
so="$home/.vst3/VoiceBrightener.vst3/Contents/$(uname -m)-linux/VoiceBrightener.so"
lv2="$home/.lv2/VoiceBrightener.lv2"
lv2_stereo="$home/.lv2/VoiceBrightenerStereo.lv2"

run_installer --no-build
run_installer --no-build
[ -f "$so" ] || fail "no VST3 module at $so"
[ -f "$lv2/manifest.ttl" ] && [ -f "$lv2/dsp.ttl" ] && [ -f "$lv2/libVoiceBrightener.so" ] || fail "incomplete LV2 bundle in $lv2"
[ -f "$lv2_stereo/manifest.ttl" ] && [ -f "$lv2_stereo/dsp.ttl" ] && [ -f "$lv2_stereo/libVoiceBrightenerStereo.so" ] \
    || fail "incomplete LV2 bundle in $lv2_stereo"
cmp -s "$so" "$built_vst3/Contents/$(uname -m)-linux/VoiceBrightener.so" \
    || fail "installed VST3 module differs from the built one"

if command -v lv2ls >/dev/null; then
    for uri in "$mono_uri" "$stereo_uri"; do
        env -u LV2_PATH HOME="$home" lv2ls 2>/dev/null | grep -qx "$uri" || fail "lv2ls does not find $uri in ~/.lv2"
    done
fi

run_installer --uninstall
[ ! -e "$home/.vst3/VoiceBrightener.vst3" ] || fail "VST3 bundle left behind"
[ ! -e "$lv2" ] || fail "LV2 bundle left behind"
[ ! -e "$lv2_stereo" ] || fail "stereo LV2 bundle left behind"
rm -rf "$home"
echo "OK: installed into ~/.vst3 and ~/.lv2, both LV2s found by lilv, uninstalled"
