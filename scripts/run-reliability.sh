#!/usr/bin/env bash
# Builds the reliability configurations with clang (build-fuzz, build-rtsan, build-tsan) and runs them:
# every fuzz target from the seed corpus, the real-time sanitizer test, the thread sanitizer test and the soak.
#
#   bash scripts/run-reliability.sh          # short: 25 s per fuzz target, 200000 soak blocks (what CI runs)
#   bash scripts/run-reliability.sh long     # long: an hour per fuzz target, 50 million soak blocks
#
# PELMARA_FUZZ_SECONDS and PELMARA_SOAK_BLOCKS override the budgets. A fuzz failure leaves the input under
# build-fuzz/artifacts/; once the fault is fixed, copy that file into the target's folder in tests/fuzz/corpus/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-short}"
export CCACHE_BASEDIR="$root"

case "$mode" in
    short) fuzz_seconds="${PELMARA_FUZZ_SECONDS:-25}";   soak_blocks="${PELMARA_SOAK_BLOCKS:-200000}";  tsan_repeat=1 ;;
    long)  fuzz_seconds="${PELMARA_FUZZ_SECONDS:-3600}"; soak_blocks="${PELMARA_SOAK_BLOCKS:-50000000}"; tsan_repeat=20 ;;
    *)     echo "usage: $0 [short|long]" >&2; exit 2 ;;
esac

compiler="$(command -v clang++-22 || true)"
if [ -z "$compiler" ]; then
    echo "clang++-22 is missing: run scripts/install-deps.sh" >&2
    exit 1
fi

configure_and_build() {
    local sanitizer="$1" dir="$2"
    shift 2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DPELMARA_SANITIZER="$sanitizer" \
        -DPELMARA_BUILD_TESTS=OFF -DPELMARA_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$dir" --target "$@"
}

fuzz_targets=(HostState:state SlotState:state ParameterText:text ProcessBlock:process)

#==============================================================================
echo "== Building the fuzz targets (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)"
configure_and_build fuzz "$root/build-fuzz" FuzzHostState FuzzSlotState FuzzParameterText FuzzProcessBlock

echo "== Building the real-time sanitizer test and the soak"
configure_and_build realtime "$root/build-rtsan" PelmaraRealtimeTests PelmaraSoak

echo "== Building the thread sanitizer test"
configure_and_build thread "$root/build-tsan" PelmaraThreadTests

#==============================================================================
figures=()

for entry in "${fuzz_targets[@]}"; do
    target="${entry%%:*}"
    seeds="$root/tests/fuzz/corpus/${entry##*:}"
    work="$root/build-fuzz/corpus/$target"
    artifacts="$root/build-fuzz/artifacts"
    mkdir -p "$work" "$artifacts"

    echo "== Fuzzing $target for ${fuzz_seconds} s"
    log="$root/build-fuzz/$target.log"
    if ! "$root/build-fuzz/fuzz/Fuzz$target" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=3072 \
            -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
            "$work" "$seeds" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "Fuzz target $target failed; the input is in $artifacts/" >&2
        exit 1
    fi

    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    inputs="$(find "$work" "$seeds" -type f | wc -l)"
    figures+=("$(printf '%-14s %12s executions, %5s inputs in the corpus' "$target" "$runs" "$inputs")")
done

echo "== Real-time sanitizer test"
"$root/build-rtsan/sanitizers/PelmaraRealtimeTests"

echo "== Thread sanitizer test"
"$root/build-tsan/sanitizers/PelmaraThreadTests" --gtest_repeat="$tsan_repeat"

echo "== Soak: $soak_blocks blocks"
"$root/build-rtsan/soak/PelmaraSoak" "$soak_blocks"

echo "== Fuzzing figures"
printf '%s\n' "${figures[@]}"
