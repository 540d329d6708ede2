#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELMARA_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# Tests that open windows get a virtual display when there is none.
run_with_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi
}

run_with_display ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

# Fuzzing, the real-time and thread sanitizers and the soak, each for a short budget (clang builds of their own).
"$root/scripts/run-reliability.sh" short
