#!/bin/sh
# lilv is the library behind most Linux LV2 hosts (Ardour, Carla, jalv). This
# checks that it reads the built bundles without complaint and finds exactly
# the two plug-ins under their URIs: the mono one with one audio input and
# output, the stereo one with two of each, both with a latency port.
# Usage: check-lv2-bundle.sh <folder holding both bundles> <mono URI> <stereo URI>
set -eu
lv2_dir=$(cd "$1" && pwd)   # lilv crashes on relative LV2_PATH entries
mono_uri=$2
stereo_uri=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for bundle in VoiceBrightener VoiceBrightenerStereo; do
    [ -f "$lv2_dir/$bundle.lv2/manifest.ttl" ] || fail "no manifest.ttl in $lv2_dir/$bundle.lv2"
done

LV2_PATH="$lv2_dir" lv2ls >"$work/list" 2>"$work/list.err" || fail "lv2ls failed: $(cat "$work/list.err")"
[ ! -s "$work/list.err" ] || fail "lv2ls complained: $(cat "$work/list.err")"
printf '%s\n%s\n' "$mono_uri" "$stereo_uri" | sort >"$work/expected"
sort "$work/list" | cmp -s - "$work/expected" || fail "lv2ls lists '$(cat "$work/list")', expected exactly '$mono_uri' and '$stereo_uri'"

# check_plugin <URI> <name> <audio channels>
check_plugin() {
    uri=$1 name=$2 channels=$3
    LV2_PATH="$lv2_dir" lv2info "$uri" >"$work/info" 2>"$work/info.err" || fail "lv2info failed: $(cat "$work/info.err")"
    [ ! -s "$work/info.err" ] || fail "lv2info complained: $(cat "$work/info.err")"
    cat "$work/info"

    grep -q "^[[:space:]]*Name:[[:space:]]*$name\$" "$work/info" || fail "$uri: name is not $name"
    grep -q "^[[:space:]]*Author:[[:space:]]*quillmark$" "$work/info" || fail "$uri: author is not quillmark"
    grep -q "Has latency:[[:space:]]*yes" "$work/info" || fail "$uri: no latency port"

    binary=$(sed -n 's|^[[:space:]]*Binary:[[:space:]]*file://||p' "$work/info" | head -n 1)
    [ -f "$binary" ] || fail "$uri: binary '$binary' does not exist"

    # One line per port: "<symbol> <types...>", from lv2info's indented port blocks.
    awk '
        /^[[:space:]]*Port [0-9]+:/ { if (symbol != "") print symbol, types; symbol = ""; types = ""; inport = 1; next }
        inport && /Symbol:/ { symbol = $2 }
        inport && /http:\/\/lv2plug.in\/ns\/(lv2core|ext\/atom)#[A-Za-z]+Port$/ { sub(/.*#/, "", $NF); types = types " " $NF }
        END { if (symbol != "") print symbol, types }
    ' "$work/info" >"$work/ports"
    cat "$work/ports"

    audio_in=$(grep -c "AudioPort.*InputPort\|InputPort.*AudioPort" "$work/ports" || true)
    audio_out=$(grep -c "AudioPort.*OutputPort\|OutputPort.*AudioPort" "$work/ports" || true)
    [ "$audio_in" -eq "$channels" ] || fail "$uri: expected $channels audio input ports, found $audio_in"
    [ "$audio_out" -eq "$channels" ] || fail "$uri: expected $channels audio output ports, found $audio_out"
    channel=1
    while [ "$channel" -le "$channels" ]; do
        grep -q "^audio_in_$channel .*AudioPort" "$work/ports" || fail "$uri: audio_in_$channel is not an audio port"
        grep -q "^audio_out_$channel .*AudioPort" "$work/ports" || fail "$uri: audio_out_$channel is not an audio port"
        channel=$((channel + 1))
    done
    grep -q "^latency .*ControlPort.*OutputPort\|^latency .*OutputPort.*ControlPort" "$work/ports" || fail "$uri: no latency output control port"
    echo "OK: $uri with $channels audio inputs and outputs and a latency port"
}

check_plugin "$mono_uri" "VoiceBrightener" 1
check_plugin "$stereo_uri" "VoiceBrightener Stereo" 2
