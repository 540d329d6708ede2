#!/usr/bin/env bash
# The open editor's cost in two builds, measured at the same time. On a shared or virtual machine the host's
# speed can drift by a factor of two within minutes, so runs one after the other compare the host more than
# the builds; two runs side by side on the same processors meet the same host. Each pair starts the builds in
# turn (which one starts first alternates), prints both figures, and the end prints the median ratio.
#
# Usage: benchmarks/editor-cost/compare.sh BUILD_A BUILD_B [seconds] [pairs]
#   BUILD_A, BUILD_B  build directories or applications, as run.sh takes them
#   Limit both to some processors with taskset around this script, as for run.sh.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 BUILD_A BUILD_B [seconds] [pairs]" >&2; exit 2; }
first="$1" second="$2" seconds="${3:-12}" pairs="${4:-4}"
work="$(mktemp -d /tmp/pelmara-editor-compare.XXXXXX)"
trap 'rm -rf "$work"' EXIT

figure() # report file, the line's start: its first number
{
    grep -m1 "^$2" "$1" | grep -oE '[0-9]+\.[0-9]+' | head -1
}

ratios=()

for pair in $(seq 1 "$pairs"); do
    if [ $((pair % 2)) -eq 1 ]; then order=(a b); else order=(b a); fi
    pids=()

    for which in "${order[@]}"; do
        build="$first"
        [ "$which" = b ] && build="$second"
        bash "$here/run.sh" "$build" "$seconds" > "$work/$which.txt" 2>&1 &
        pids+=($!)
        sleep 0.5 # the two displays and servers start one after the other
    done

    failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    [ "$failed" -eq 0 ] || { cat "$work/a.txt" "$work/b.txt" >&2; exit 1; }

    a="$(figure "$work/a.txt" "CPU of the whole process")" b="$(figure "$work/b.txt" "CPU of the whole process")"
    a_fps="$(figure "$work/a.txt" "graph paints per second")" b_fps="$(figure "$work/b.txt" "graph paints per second")"
    ratio="$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')"
    ratios+=("$ratio")
    printf "pair %d (%s first): A %5.2f %% at %s paints/s, B %5.2f %% at %s paints/s, B/A %s\n" \
        "$pair" "${order[0]^^}" "$a" "$a_fps" "$b" "$b_fps" "$ratio"
done

printf "%s\n" "${ratios[@]}" | sort -n |
    awk '{ r[NR] = $1 } END { m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2;
                              printf "median B/A over %d pairs: %.3f (%+.1f %%)\n", NR, m, 100 * (m - 1) }'
