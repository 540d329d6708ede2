#!/usr/bin/env bash
# Renders the editor with the project's own code into docs/editor.png, the README's screenshot (the "Full Band
# Filter" preset on pink noise, 1600 x 900). It draws offscreen and needs no display. Run it after changing how
# the editor looks, and commit the new picture (the README test fails while the picture is out of date).
#
#   bash scripts/refresh-screenshot.sh [OUTPUT.png]
set -euo pipefail

case "${1:-}" in
    -h|--help) sed -n '2,6s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELMARA_BUILD_DIR:-$root/build}"
output="$(realpath -m "${1:-$root/docs/editor.png}")"

PELMARA_BUILD_TESTS=ON "$root/scripts/build.sh" PelmaraEditorScreenshot >/dev/null
"$build_dir/tests/readme/PelmaraEditorScreenshot" "$output"
