#!/usr/bin/env bash
# Ardour host tests, with Ardour's dummy audio backend, so no audio server is needed.
#   session: a session with one stereo track plays a probe through PELMARA (LV2 or VST3) with a factory preset
#            and one parameter set, measures the sound, saves, and a second run reloads the session and must
#            measure the same sound.
#   latency: Ardour reads the plug-in's latency in "Linear Phase", and none back in "Zero Latency".
# Usage: ardour-test.sh LV2|VST3 <bundle> <LV2 URI> [session|latency] ; exits 77 (skipped) where Ardour is not
# installed.
set -euo pipefail

format=$1
bundle=$2
lv2Uri=$3
test=${4:-session}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

if ! command -v ardour7-lua > /dev/null || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour 7 (ardour7-lua and its VST3 scanner) is not installed"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A home of its own keeps Ardour's configuration, plug-in cache and script folder apart from the user's.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$here/ArdourProbe.lua" "$here/ArdourMeter.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

if [ "$format" = VST3 ]; then
    # Ardour looks in ~/.vst3 but only loads what its scanner has described.
    mkdir -p "$HOME/.vst3"
    ln -s "$bundle" "$HOME/.vst3/PELMARA.vst3"
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" "$HOME/.vst3/PELMARA.vst3" > "$work/scan.log" 2>&1 \
        || { cat "$work/scan.log"; echo "FAIL: the VST3 scanner failed"; exit 1; }
    plugin=PELMARA
    export LV2_PATH="$work/no-lv2" # nothing else to scan
else
    export LV2_PATH="$(dirname "$bundle")"
    plugin=$lv2Uri
fi

# The kernel's centre tap plus one convolution block at the sessions' 48 kHz.
linearPhaseLatency=$((65535 + 8192))

if [ "$test" = latency ]; then
    {
        echo "format = '$format'; plugin = '$plugin'; expectedLatency = $linearPhaseLatency"
        echo "sessionDir = '$work/session'; sessionName = 'pelmara'"
        cat "$here/ArdourLatency.lua"
    } > "$work/latency.lua"
    (cd "$work" && timeout 90 stdbuf -oL ardour7-lua "$work/latency.lua") > "$work/latency.log" 2>&1 || true
    grep -E "^LATENCY " "$work/latency.log" || true
    read -r _ _ linearPlugin linearTrack < <(grep -E "^LATENCY linear " "$work/latency.log" || echo "LATENCY linear - -")
    read -r _ _ zeroPlugin zeroTrack < <(grep -E "^LATENCY zero " "$work/latency.log" || echo "LATENCY zero - -")
    if [ "$linearPlugin" != "$linearPhaseLatency" ] || [ "$linearTrack" != "$linearPhaseLatency" ] \
        || [ "$zeroPlugin" != 0 ] || [ "$zeroTrack" != 0 ]; then
        cat "$work/latency.log"
        echo "FAIL: Ardour should read $linearPhaseLatency samples in Linear Phase and 0 in Zero Latency"
        exit 1
    fi
    echo "PASS"
    exit 0
fi

runPhase() {
    local phase=$1
    {
        echo "phase = '$phase'; format = '$format'; plugin = '$plugin'"
        echo "sessionDir = '$work/session'; sessionName = 'pelmara'"
        cat "$here/ArdourSession.lua"
    } > "$work/$phase.lua"
    (cd "$work" && timeout 90 stdbuf -oL ardour7-lua "$work/$phase.lua") > "$work/$phase.log" 2>&1 || true
    grep -E "^GAIN " "$work/$phase.log" | tail -1 || { cat "$work/$phase.log"; echo "FAIL: no measurement ($phase)"; exit 1; }
}

created="$(runPhase create)"
grep -q "^SAVED" "$work/create.log" || { cat "$work/create.log"; echo "FAIL: the session was not saved"; exit 1; }
reloaded="$(runPhase reload)"
echo "created:  $created"
echo "reloaded: $reloaded"

# 500 Hz (left) sits below the high-pass moved to 1 kHz, 8 kHz (right) above the preset's 3.2 kHz low-pass:
# both far down only when the preset and the parameter took; the reloaded session must sound the same.
awk -v a="$created" -v b="$reloaded" 'BEGIN {
    split (a, c, " "); split (b, r, " ");
    if (c[2] > -10 || c[3] > -10) { print "FAIL: the preset or the parameter did not take"; exit 1 }
    if ((c[2] - r[2])^2 > 0.01 || (c[3] - r[3])^2 > 0.01) { print "FAIL: the reloaded session sounds different"; exit 1 }
}'
echo "PASS"
