#!/usr/bin/env bash
# Checks that every tracked C++ file is laid out as .clang-format describes (Debian 12's clang-format 14, a dry
# run: nothing is rewritten). Names each file that differs and exits non-zero if any does.
#
#   bash scripts/check-format.sh          # check
#   bash scripts/check-format.sh --fix    # rewrite the differing files in place
set -euo pipefail

usage() { sed -n '2,6s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }

fix=false
case "${1:-}" in
    "")        ;;
    --fix)     fix=true ;;
    -h|--help) usage; exit 0 ;;
    *)         usage >&2; exit 2 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

formatter="${CLANG_FORMAT:-$(command -v clang-format || true)}"
if [ -z "$formatter" ]; then
    echo "clang-format is missing: sudo apt-get install clang-format" >&2
    exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')

if $fix; then
    "$formatter" -i "${files[@]}"
    exit 0
fi

differing=()
for file in "${files[@]}"; do
    "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done

if [ ${#differing[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format describes (bash scripts/check-format.sh --fix rewrites them):"
    printf '  %s\n' "${differing[@]}"
    exit 1
fi

echo "All ${#files[@]} C++ files are formatted."
