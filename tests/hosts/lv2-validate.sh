#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle against the LV2 schemas and fails on any error but one: the logarithmic
# hint on a frequency. The schemas give lv2:portProperty the domain lv2:Port, yet LV2's own host (jalv) reads
# that hint from patch parameters exactly so, and there is no other way to give it.
# Usage: lv2-validate.sh <bundle directory>
set -euo pipefail

cd "$1"
files=(manifest.ttl dsp.ttl ui.ttl metadata.ttl)
output="$(lv2_validate "${files[@]}" 2>&1 || true)"

awk '
    /^[A-Za-z]*[Ee]rror: / { if (block != "") finish(); block = $0; lines = 0; next }
    block != "" && /^       / { detail[++lines] = $1; block = block "\n" $0; next }
    block != "" { finish() }
    { print }
    function finish() {
        accepted = block ~ /Subject not in domain <http:\/\/lv2plug.in\/ns\/lv2core#Port>/ && lines == 3 \
                   && detail[2] == "http://lv2plug.in/ns/lv2core#portProperty" \
                   && detail[3] == "http://lv2plug.in/ns/ext/port-props#logarithmic"
        if (accepted) print "accepted: " block; else { print block; failed++ }
        block = ""
    }
    END { if (block != "") finish(); if (failed) { print failed " unaccepted errors"; exit 1 } }
' <<< "$output"
