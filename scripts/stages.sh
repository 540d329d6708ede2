#!/usr/bin/env bash
# Stage bookkeeping shared by scripts/run-tests.sh and scripts/run-reliability.sh (sourced, not run): each stage
# records PASS or FAIL with a short detail and its duration, and the summary prints one line per stage and a
# last line "N passed, N failed". With PELMARA_STAGE_RESULTS set, the lines are appended to that file instead
# of being printed, for the script that prints the whole summary.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    sed -n '2,5s/^# \{0,1\}//p' "$0"
    exit 0
fi

stage_lines=()
stage_failures=0
stage_started=$SECONDS

start_stage() { stage_started=$SECONDS; }

# record_stage pass|fail NAME DETAIL
record_stage() {
    local status="$1" name="$2" detail="$3"
    local seconds=$((SECONDS - stage_started))
    local word=PASS
    if [ "$status" != pass ]; then
        word=FAIL
        stage_failures=$((stage_failures + 1))
    fi
    local line
    line="$(printf '%s  %-20s %s (%dm%02ds)' "$word" "$name" "$detail" $((seconds / 60)) $((seconds % 60)))"
    stage_lines+=("$line")
    if [ -n "${PELMARA_STAGE_RESULTS:-}" ]; then
        echo "$line" >> "$PELMARA_STAGE_RESULTS"
    fi
    stage_started=$SECONDS
}

# Prints the summary, unless another script collects the lines.
print_stages() {
    if [ -n "${PELMARA_STAGE_RESULTS:-}" ]; then
        return 0
    fi
    print_summary "${stage_lines[@]}"
}

print_summary() {
    local passed=0 failed=0 line
    echo
    echo "== Summary"
    for line in "$@"; do
        echo "$line"
        case "$line" in
            PASS*) passed=$((passed + 1)) ;;
            *)     failed=$((failed + 1)) ;;
        esac
    done
    echo "$passed passed, $failed failed"
}

stages_passed() { [ "$stage_failures" -eq 0 ]; }
