#!/usr/bin/env bash
# Configures and builds the release tree in build/ (or $PELMARA_BUILD_DIR). Extra arguments name targets.
#
#   bash scripts/build.sh                          # everything: application, plug-ins, tests, benchmarks
#   bash scripts/build.sh Pelmara_Standalone       # only the named targets
#
# PELMARA_BUILD_TESTS=ON or OFF switches the tests and benchmarks on or off in the tree's configuration (off
# needs none of the test packages); unset, the tree keeps what it has (on for a new tree).
set -euo pipefail

case "${1:-}" in
    -h|--help) sed -n '2,8s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELMARA_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"

options=()
if [ -n "${PELMARA_BUILD_TESTS:-}" ]; then
    options+=("-DPELMARA_BUILD_TESTS=$PELMARA_BUILD_TESTS" "-DPELMARA_BUILD_BENCHMARKS=$PELMARA_BUILD_TESTS")
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null

if [ $# -gt 0 ]; then
    cmake --build "$build_dir" --target "$@"
else
    cmake --build "$build_dir"
fi
