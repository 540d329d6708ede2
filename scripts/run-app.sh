#!/usr/bin/env bash
# Installs the packages the application needs (not the test tools), builds the standalone application and
# starts it. Arguments are passed to the application.
#
#   bash scripts/run-app.sh
#   bash scripts/run-app.sh song.flac
set -euo pipefail

case "${1:-}" in
    -h|--help) sed -n '2,6s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" app

# Without the test packages the tree is configured without tests and benchmarks, which would need them.
if ! "$root/scripts/install-deps.sh" --check tests >/dev/null; then
    export PELMARA_BUILD_TESTS=OFF
fi

"$root/scripts/build.sh" Pelmara_Standalone

exec "${PELMARA_BUILD_DIR:-$root/build}/Pelmara_artefacts/Release/Standalone/PELMARA" "$@"
