#!/usr/bin/env bash
# Installs the built VST3 and LV2 plug-ins for the current user, where Linux
# hosts look for them: ~/.vst3/VoiceBrightener.vst3, ~/.lv2/VoiceBrightener.lv2
# (mono) and ~/.lv2/VoiceBrightenerStereo.lv2 (stereo).
#
#   scripts/install-plugins.sh               build (if needed) and install
#   scripts/install-plugins.sh --uninstall   remove the bundles again
#   VB_BUILD=other-build scripts/install-plugins.sh
#
# VB_VST3_DIR and VB_LV2_DIR override the destination folders.
set -euo pipefail

VB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VB_BUILD="${VB_BUILD:-$VB_ROOT/build}"
vst3_dir="${VB_VST3_DIR:-$HOME/.vst3}"
lv2_dir="${VB_LV2_DIR:-$HOME/.lv2}"

case "${1:-}" in
    --uninstall)
        rm -rf "$vst3_dir/VoiceBrightener.vst3" "$lv2_dir/VoiceBrightener.lv2" "$lv2_dir/VoiceBrightenerStereo.lv2"
        echo "Removed VoiceBrightener from $vst3_dir and $lv2_dir" >&2
        exit 0
        ;;
    --no-build) build=false ;;
    "") build=true ;;
    *)
        sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac

if $build; then
    source "$VB_ROOT/scripts/setup.sh"
    vb_build --target VoiceBrightener_VST3 VoiceBrightener_LV2 VoiceBrightenerStereo_LV2
fi

# The bundles sit in a folder named after the build type (Release, Debug,
# RelWithDebInfo...): the one the build folder was configured with.
config=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$VB_BUILD/CMakeCache.txt" 2>/dev/null || true)
config=${config:-Release}
artefacts="$VB_BUILD/VoiceBrightener_artefacts/$config"

for bundle in VST3/VoiceBrightener.vst3 LV2/VoiceBrightener.lv2/manifest.ttl LV2/VoiceBrightenerStereo.lv2/manifest.ttl; do
    if [ ! -e "$artefacts/$bundle" ]; then
        echo "Not built yet: $artefacts/$bundle" >&2
        exit 1
    fi
done

VB_VST3_DIR="$vst3_dir" VB_LV2_DIR="$lv2_dir" \
    cmake --install "$VB_BUILD" --config "$config" --component plugins
echo "Installed $vst3_dir/VoiceBrightener.vst3, $lv2_dir/VoiceBrightener.lv2 and $lv2_dir/VoiceBrightenerStereo.lv2" >&2
