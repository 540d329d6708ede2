#!/usr/bin/env bash
# Installs what is missing, builds the standalone application and starts it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" Pelmara_Standalone

exec "${PELMARA_BUILD_DIR:-$root/build}/Pelmara_artefacts/Release/Standalone/PELMARA" "$@"
