#!/usr/bin/env bash
# Cross-compiles the signal-processing layer and its tests for arm64 (Debian's g++-aarch64-linux-gnu) and runs
# them under qemu-user, so the NEON kernels are checked against the plain arithmetic: bit for bit, the cascade
# within its bound. Not part of CI.
# Installs what it needs first (the cross compiler, qemu-user, Highway's and GoogleTest's sources, JUCE).
#
#   bash scripts/test-arm64-dsp.sh [GTEST FLAGS...]   # e.g. --gtest_filter='*NEON*'
set -euo pipefail

case "${1:-}" in
    -h|--help) sed -n '2,6s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELMARA_ARM64_BUILD_DIR:-$root/build-arm64}"
export CCACHE_BASEDIR="$root"

bash "$root/scripts/install-deps.sh" arm64

cmake -S "$root/tests/arm64" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/tests/arm64/toolchain-aarch64.cmake" >/dev/null
cmake --build "$build_dir"

# The cross toolchain's C library first: the loader would otherwise find the multiarch one that FFTW's arm64
# package brings in /lib/aarch64-linux-gnu, from another build than the loader, and the tests hang in it.
qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib "$build_dir/PelmaraDspTests" "$@"
