#!/usr/bin/env bash
# Builds the reliability configurations with clang (build-fuzz, build-rtsan, build-tsan) and runs them:
# every fuzz target from the seed corpus, the real-time sanitizer test, the thread sanitizer test and the soak.
#
#   bash scripts/run-reliability.sh          # short: 25 s per fuzz target, 200000 soak blocks (what CI runs)
#   bash scripts/run-reliability.sh long     # long: an hour per fuzz target, 50 million soak blocks
#
# PELMARA_FUZZ_SECONDS and PELMARA_SOAK_BLOCKS override the budgets; PELMARA_WARNINGS_AS_ERRORS=OFF lets a
# warning in our sources through (they stop these builds otherwise). A fuzz failure leaves the input under
# build-fuzz/artifacts/; once the fault is fixed, copy that file into the target's folder in tests/fuzz/corpus/.
# Every stage runs even when an earlier one fails; the script ends with one line per stage and exits non-zero
# if any failed. PELMARA_STAGE_RESULTS names a file that collects those lines instead (scripts/run-tests.sh).
set -uo pipefail

usage() { sed -n '2,13s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-short}"
export CCACHE_BASEDIR="$root"

case "$mode" in
    short) fuzz_seconds="${PELMARA_FUZZ_SECONDS:-25}";   soak_blocks="${PELMARA_SOAK_BLOCKS:-200000}";  tsan_repeat=1 ;;
    long)  fuzz_seconds="${PELMARA_FUZZ_SECONDS:-3600}"; soak_blocks="${PELMARA_SOAK_BLOCKS:-50000000}"; tsan_repeat=20 ;;
    -h|--help) usage; exit 0 ;;
    *)     usage >&2; exit 2 ;;
esac

source "$root/scripts/stages.sh"

if ! command -v clang++-22 >/dev/null; then
    for stage in "fuzzing" "real-time sanitizer" "thread sanitizer" "soak"; do
        record_stage fail "$stage" "clang++-22 is missing: run bash scripts/install-deps.sh tests"
    done
    print_stages
    exit 1
fi

# Warnings in our own sources stop these builds as they stop the release build.
configure_and_build() {
    local sanitizer="$1" dir="$2"
    shift 2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DPELMARA_SANITIZER="$sanitizer" \
        -DPELMARA_BUILD_TESTS=OFF -DPELMARA_BUILD_BENCHMARKS=OFF \
        -DPELMARA_WARNINGS_AS_ERRORS="${PELMARA_WARNINGS_AS_ERRORS:-ON}" >/dev/null \
        && cmake --build "$dir" --target "$@"
}

#==============================================================================
echo "== Fuzzing: building the targets (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)"
start_stage
fuzz_targets=(HostState:state SlotState:state ParameterText:text ProcessBlock:process FileReader:files)

# The file reader starts from a small valid WAV and MP3 made here: no audio file is kept in the repository.
write_file_seeds() {
    local folder="$root/build-fuzz/seeds/files"
    mkdir -p "$folder"
    printf 'RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\002\000\200\273\000\000\000\356\002\000\004\000\020\000data\010\000\000\000\001\000\377\377\002\000\376\377' \
        >"$folder/stereo.wav"
    # Two silent MPEG-1 Layer III frames, so that the MP3 decoder is reached from the first run.
    { for _ in 1 2; do printf '\377\373\220\000'; head -c 413 /dev/zero; done; } >"$folder/silence.mp3"
}

if configure_and_build fuzz "$root/build-fuzz" FuzzHostState FuzzSlotState FuzzParameterText FuzzProcessBlock \
        FuzzFileReader; then
    write_file_seeds
    figures=()
    failed_targets=()
    total_runs=0

    for entry in "${fuzz_targets[@]}"; do
        target="${entry%%:*}"
        seeds="$root/tests/fuzz/corpus/${entry##*:}"
        [ -d "$seeds" ] || seeds="$root/build-fuzz/seeds/${entry##*:}"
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
            failed_targets+=("$target")
            continue
        fi

        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        inputs="$(find "$work" "$seeds" -type f | wc -l)"
        total_runs=$((total_runs + ${runs:-0}))
        figures+=("$(printf '%-14s %12s executions, %5s inputs in the corpus' "$target" "$runs" "$inputs")")
    done

    echo "== Fuzzing figures"
    printf '%s\n' "${figures[@]}"

    if [ ${#failed_targets[@]} -eq 0 ]; then
        record_stage pass "fuzzing" "${#fuzz_targets[@]} targets, ${fuzz_seconds} s each, $total_runs executions, no failure"
    else
        record_stage fail "fuzzing" "failed: ${failed_targets[*]} (inputs in build-fuzz/artifacts/)"
    fi
else
    record_stage fail "fuzzing" "the clang build in build-fuzz failed"
fi

#==============================================================================
echo "== Real-time sanitizer: building the test and the soak"
start_stage
rtsan_built=false
if configure_and_build realtime "$root/build-rtsan" PelmaraRealtimeTests PelmaraSoak; then
    rtsan_built=true
    echo "== Real-time sanitizer test"
    if "$root/build-rtsan/sanitizers/PelmaraRealtimeTests"; then
        record_stage pass "real-time sanitizer" "no allocation, lock or system call on the audio path"
    else
        record_stage fail "real-time sanitizer" "PelmaraRealtimeTests failed (build-rtsan/sanitizers/)"
    fi
else
    record_stage fail "real-time sanitizer" "the clang build in build-rtsan failed"
fi

#==============================================================================
echo "== Thread sanitizer: building the test"
start_stage
if configure_and_build thread "$root/build-tsan" PelmaraThreadTests; then
    echo "== Thread sanitizer test"
    if "$root/build-tsan/sanitizers/PelmaraThreadTests" --gtest_repeat="$tsan_repeat"; then
        record_stage pass "thread sanitizer" "no data race between audio and message thread ($tsan_repeat run(s))"
    else
        record_stage fail "thread sanitizer" "PelmaraThreadTests failed (build-tsan/sanitizers/)"
    fi
else
    record_stage fail "thread sanitizer" "the clang build in build-tsan failed"
fi

#==============================================================================
echo "== Soak: $soak_blocks blocks"
start_stage
if $rtsan_built; then
    soak_log="$root/build-rtsan/soak.log"
    "$root/build-rtsan/soak/PelmaraSoak" "$soak_blocks" 2>&1 | tee "$soak_log"
    soak_status=${PIPESTATUS[0]}
    verdict="$(sed -n 's/^Soak \(passed\|failed\): //p' "$soak_log" | tail -n 1)"
    if [ "$soak_status" -eq 0 ]; then
        record_stage pass "soak" "${verdict:-$soak_blocks blocks}"
    else
        record_stage fail "soak" "${verdict:-PelmaraSoak stopped with status $soak_status}"
    fi
else
    record_stage fail "soak" "not run: the real-time sanitizer build failed"
fi

print_stages
stages_passed
