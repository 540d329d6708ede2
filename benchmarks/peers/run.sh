#!/usr/bin/env bash
# Installs the peer LV2 filters (Debian's lsp-plugins-lv2, x42-plugins, calf-plugins), builds PELMARA's
# LV2 and the peer benchmark in build/ (or $PELMARA_BUILD_DIR), and prints the comparison. An argument names the
# vector target PELMARA is restricted to (AVX3, AVX2, SSE4, SSSE3, SCALAR, NEON, ...); without one it runs on the best.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${PELMARA_BUILD_DIR:-$root/build}"
peers=(lsp-plugins-lv2 x42-plugins calf-plugins)

missing=()
for package in "${peers[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$root/scripts/install-deps.sh" tests
PELMARA_BUILD_DIR="$build_dir" "$root/scripts/build.sh" Pelmara_LV2 PelmaraPeerBenchmark

# Only the system's bundles besides the built one: an installed copy of PELMARA must not stand in for it.
LV2_PATH=/usr/lib/lv2 exec "$build_dir/benchmarks/peers/PelmaraPeerBenchmark" "$@"
