#!/usr/bin/env bash
# The install script, into a scratch home and a scratch prefix: where each part lands, the desktop entry,
# an LV2 host finding the installed bundle, and the uninstall leaving nothing behind.
#   install-test.sh <source root> <build dir> <LV2 URI>
set -euo pipefail

root="$1"
export PELMARA_BUILD_DIR="$2"
uri="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

check_layout() {
    local vst3="$1" lv2="$2" bin="$3" applications="$4"
    [ -f "$vst3/PELMARA.vst3/Contents/x86_64-linux/PELMARA.so" ] || fail "no VST3 in $vst3"
    [ -f "$lv2/PELMARA.lv2/manifest.ttl" ] || fail "no LV2 bundle in $lv2"
    [ -x "$bin/PELMARA" ] || fail "no application in $bin"
    grep -qx "Exec=\"$bin/PELMARA\"" "$applications/pelmara.desktop" || fail "desktop entry does not start $bin/PELMARA"
    grep -qx "Name=PELMARA" "$applications/pelmara.desktop" || fail "desktop entry is not named PELMARA"
    LV2_PATH="$lv2" lv2ls | grep -qx "$uri" || fail "an LV2 host does not find $uri in $lv2"
}

# For the user: the hosts' own folders and ~/.local.
HOME="$scratch/home" bash "$root/scripts/install.sh" >/dev/null
home="$scratch/home"
check_layout "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.local/share/applications"

# Under a prefix, installed twice: the second replaces the first.
bash "$root/scripts/install.sh" --prefix "$scratch/prefix" >/dev/null
touch "$scratch/prefix/lib/lv2/PELMARA.lv2/stale.ttl"
bash "$root/scripts/install.sh" --prefix "$scratch/prefix" >/dev/null
[ ! -e "$scratch/prefix/lib/lv2/PELMARA.lv2/stale.ttl" ] || fail "a reinstall kept a file of the old bundle"
check_layout "$scratch/prefix/lib/vst3" "$scratch/prefix/lib/lv2" "$scratch/prefix/bin" "$scratch/prefix/share/applications"

bash "$root/scripts/install.sh" --uninstall --prefix "$scratch/prefix" >/dev/null
left="$(find "$scratch/prefix" -type f)"
[ -z "$left" ] || fail "uninstall left: $left"

echo "install and uninstall: OK"
