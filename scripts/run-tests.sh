#!/usr/bin/env bash
# Installs what is missing (the application's and the tests' packages), builds everything and runs every test:
# the unit and host tests, the formatting check, then fuzzing, the real-time and thread sanitizers and the soak
# (scripts/run-reliability.sh short). Every stage runs even when an earlier one fails; the run ends with one
# line per stage and "N passed, N failed", and exits non-zero if any stage failed.
#
#   bash scripts/run-tests.sh
set -uo pipefail

case "${1:-}" in
    -h|--help) sed -n '2,7s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    "") ;;
    *) echo "usage: bash scripts/run-tests.sh" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELMARA_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh" tests || exit 1

source "$root/scripts/stages.sh"
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
export PELMARA_STAGE_RESULTS="$results"

#==============================================================================
echo "== Build"
start_stage
if PELMARA_BUILD_TESTS=ON "$root/scripts/build.sh"; then
    built=true
    record_stage pass "build" "application, plug-ins, tests and benchmarks in $build_dir"
else
    built=false
    record_stage fail "build" "the build failed (messages above)"
fi

#==============================================================================
# Tests that open windows get a virtual display when there is none.
run_with_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi
}

echo "== Unit and host tests"
start_stage
if $built; then
    ctest_log="$build_dir/ctest.log"
    run_with_display ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" 2>&1 | tee "$ctest_log"
    ctest_status=${PIPESTATUS[0]}
    counts="$(grep -E '^[0-9]+% tests passed' "$ctest_log" | tail -n 1)"
    if [ "$ctest_status" -eq 0 ]; then
        record_stage pass "unit and host tests" "${counts:-ctest passed}"
    else
        failing="$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$ctest_log" | head -n 5 | paste -sd, -)"
        record_stage fail "unit and host tests" "${counts:-ctest failed}${failing:+: $failing}"
    fi
else
    record_stage fail "unit and host tests" "not run: the build failed"
fi

#==============================================================================
echo "== Formatting"
start_stage
format_log="$(mktemp)"
if bash "$root/scripts/check-format.sh" 2>&1 | tee "$format_log"; then
    record_stage pass "formatting check" "every C++ file as .clang-format describes"
elif differing="$(grep -c '^  ' "$format_log")"; then
    record_stage fail "formatting check" "$differing file(s) differ from .clang-format (listed above)"
else
    record_stage fail "formatting check" "$(tail -n 1 "$format_log")"
fi
rm -f "$format_log"

#==============================================================================
# Fuzzing, the real-time and thread sanitizers and the soak, each for a short budget (clang builds of their own).
bash "$root/scripts/run-reliability.sh" short

mapfile -t lines < "$results"
print_summary "${lines[@]}"
! grep -q '^FAIL' "$results"
