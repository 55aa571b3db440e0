#!/bin/sh
# lilv is the library behind most Linux LV2 hosts (Ardour, Carla, jalv). This
# checks that it reads the built bundle without complaint and finds the plug-in
# under its URI with one audio input, one audio output and a latency port.
# Usage: check-lv2-bundle.sh <folder holding VoiceBrightener.lv2> <plug-in URI>
set -eu
lv2_dir=$(cd "$1" && pwd)   # lilv crashes on relative LV2_PATH entries
uri=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$lv2_dir/VoiceBrightener.lv2/manifest.ttl" ] || fail "no manifest.ttl in $lv2_dir/VoiceBrightener.lv2"

LV2_PATH="$lv2_dir" lv2ls >"$work/list" 2>"$work/list.err" || fail "lv2ls failed: $(cat "$work/list.err")"
[ ! -s "$work/list.err" ] || fail "lv2ls complained: $(cat "$work/list.err")"
[ "$(cat "$work/list")" = "$uri" ] || fail "lv2ls lists '$(cat "$work/list")', expected exactly '$uri'"

LV2_PATH="$lv2_dir" lv2info "$uri" >"$work/info" 2>"$work/info.err" || fail "lv2info failed: $(cat "$work/info.err")"
[ ! -s "$work/info.err" ] || fail "lv2info complained: $(cat "$work/info.err")"
cat "$work/info"

grep -q "^[[:space:]]*Name:[[:space:]]*VoiceBrightener$" "$work/info" || fail "name is not VoiceBrightener"
grep -q "^[[:space:]]*Author:[[:space:]]*quillmark$" "$work/info" || fail "author is not quillmark"
grep -q "Has latency:[[:space:]]*yes" "$work/info" || fail "no latency port"

binary=$(sed -n 's|^[[:space:]]*Binary:[[:space:]]*file://||p' "$work/info" | head -n 1)
[ -f "$binary" ] || fail "binary '$binary' does not exist"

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
[ "$audio_in" -eq 1 ] || fail "expected 1 audio input port, found $audio_in"
[ "$audio_out" -eq 1 ] || fail "expected 1 audio output port, found $audio_out"
grep -q "^audio_in_1 .*AudioPort" "$work/ports" || fail "audio_in_1 is not an audio port"
grep -q "^audio_out_1 .*AudioPort" "$work/ports" || fail "audio_out_1 is not an audio port"
grep -q "^latency .*ControlPort.*OutputPort\|^latency .*OutputPort.*ControlPort" "$work/ports" || fail "no latency output control port"
echo "OK: $uri with audio_in_1, audio_out_1 and a latency port"
