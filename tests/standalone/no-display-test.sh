#!/usr/bin/env bash
# The application with no display to open a window on: DISPLAY unset, or naming a server that is not there.
# It must say so in one line and exit 1, not crash.
#   no-display-test.sh <application>
set -uo pipefail

app="$1"
failed=0

for display in unset ":987"; do
    if [ "$display" = unset ]; then
        output="$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$app" 2>&1)"
    else
        output="$(env -u WAYLAND_DISPLAY DISPLAY="$display" timeout 30 "$app" 2>&1)"
    fi
    status=$?
    lines="$(grep -c "PELMARA: no display" <<<"$output")"
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ]; then
        echo "FAIL: with DISPLAY $display the application ended with status $status and printed:"
        echo "$output"
        failed=1
    fi
done

[ "$failed" -eq 0 ] && echo "without a display: one line and status 1"
exit "$failed"
