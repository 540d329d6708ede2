#!/usr/bin/env bash
# The install script, into a scratch home and a scratch prefix: where each part lands, the desktop entry and its
# icon, an LV2 host finding the installed bundle, the uninstall leaving nothing behind, and a tree in which only the
# application was built: the script builds the rest, or refuses without touching what is installed.
#   install-test.sh <source root> <build dir> <LV2 URI>
set -euo pipefail

root="$1"
build="$2"
uri="$3"
real="$build/Pelmara_artefacts/Release"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

has_renderer=false
targets="$(ninja -C "$build" -t targets all 2>/dev/null)" || fail "ninja cannot list the targets of $build"
if grep -q "^PelmaraRender:" <<< "$targets"; then # not piped: grep -q stopping early would fail ninja (pipefail)
    has_renderer=true
fi

case "$(uname -m)" in
    aarch64) vst3_arch=aarch64-linux ;;
    *)       vst3_arch="$(uname -m)-linux" ;;
esac

check_layout() {
    local vst3="$1" lv2="$2" bin="$3" applications="$4"
    [ -s "$vst3/PELMARA.vst3/Contents/$vst3_arch/PELMARA.so" ] || fail "no VST3 module in $vst3"
    for file in manifest.ttl dsp.ttl libPELMARA.so; do
        [ -s "$lv2/PELMARA.lv2/$file" ] || fail "no $file in the LV2 bundle in $lv2"
    done
    [ -x "$bin/PELMARA" ] || fail "no application in $bin"
    if $has_renderer; then
        "$bin/pelmara-render" --help >/dev/null || fail "the installed pelmara-render does not run"
    fi
    grep -q "^Exec=\"$bin/PELMARA\"" "$applications/pelmara.desktop" || fail "desktop entry does not start $bin/PELMARA"
    grep -qx "Name=PELMARA" "$applications/pelmara.desktop" || fail "desktop entry is not named PELMARA"
    sed "s|@EXEC@|\"$bin/PELMARA\"|" "$root/packaging/pelmara.desktop.in" | cmp -s - "$applications/pelmara.desktop" \
        || fail "the desktop entry is not the template filled in with $bin/PELMARA"
    [ -s "$(dirname "$applications")/icons/hicolor/scalable/apps/pelmara.svg" ] || fail "no icon beside $applications"
    LV2_PATH="$lv2" lv2ls | grep -qx "$uri" || fail "an LV2 host does not find $uri in $lv2"
    [ -z "$(find "$vst3" "$lv2" "$bin" -name '*.installing')" ] || fail "a staging copy was left behind"
}

install_into() { env -u XDG_DATA_HOME HOME="$1" PELMARA_BUILD_DIR="$2" bash "$root/scripts/install.sh" "${@:3}"; }

#==============================================================================
# For the user: the hosts' own folders and ~/.local.
home="$scratch/home"
output="$(install_into "$home" "$build")"
check_layout "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.local/share/applications"
grep -qF "export PATH=\"$home/.local/bin:\$PATH\"" <<<"$output" \
    || fail "the install does not say how to put ~/.local/bin on PATH: $output"
output="$(PATH="$home/.local/bin:$PATH" install_into "$home" "$build")"
! grep -q "not on your PATH" <<<"$output" || fail "the install says ~/.local/bin is not on PATH while it is"

# An unknown option is named.
if output="$(bash "$root/scripts/install.sh" --bogus 2>&1)"; then
    fail "install.sh --bogus succeeded"
fi
grep -q 'unknown option "--bogus"' <<<"$output" || fail "install.sh --bogus does not name the option: $output"

# The uninstall takes away what it installed and the folders it made, and says that the settings stay.
mkdir -p "$home/.config"
touch "$home/.config/PELMARA.settings"
output="$(install_into "$home" "$build" --uninstall)"
grep -q "Left in place: $home/.config/PELMARA.settings" <<<"$output" || fail "the uninstall does not name the settings: $output"
left="$(find "$home" -mindepth 1 ! -path "$home/.config*")"
[ -z "$left" ] || fail "the uninstall left: $left"
install_into "$home" "$build" >/dev/null

# Under a prefix, installed twice: the second replaces the first.
PELMARA_BUILD_DIR="$build" bash "$root/scripts/install.sh" --prefix "$scratch/prefix" >/dev/null
touch "$scratch/prefix/lib/lv2/PELMARA.lv2/stale.ttl"
PELMARA_BUILD_DIR="$build" bash "$root/scripts/install.sh" --prefix "$scratch/prefix" >/dev/null
[ ! -e "$scratch/prefix/lib/lv2/PELMARA.lv2/stale.ttl" ] || fail "a reinstall kept a file of the old bundle"
check_layout "$scratch/prefix/lib/vst3" "$scratch/prefix/lib/lv2" "$scratch/prefix/bin" "$scratch/prefix/share/applications"

PELMARA_BUILD_DIR="$build" bash "$root/scripts/install.sh" --uninstall --prefix "$scratch/prefix" >/dev/null
left="$(find "$scratch/prefix" -mindepth 1)"
[ -z "$left" ] || fail "uninstall left: $left"

#==============================================================================
# A tree in which only the application was built: CMake has made the bundle folders, but they are empty.
# Its build.ninja stands in for the real build; "broken" makes the LV2 build produce no shared library.
make_app_only_tree() {
    local tree="$1" lv2_build="$2"
    mkdir -p "$tree/Pelmara_artefacts/Release/Standalone" "$tree/Pelmara_artefacts/Release/LV2/PELMARA.lv2" \
             "$tree/Pelmara_artefacts/Release/VST3/PELMARA.vst3/Contents/$vst3_arch"
    cp "$real/Standalone/PELMARA" "$tree/Pelmara_artefacts/Release/Standalone/"

    local out="$tree/Pelmara_artefacts/Release"
    {
        echo "rule sh"
        echo "  command = \$cmd"
        echo "build Pelmara_Standalone: sh"
        echo "  cmd = true"
        echo "build Pelmara_VST3: sh"
        echo "  cmd = cp -R '$real/VST3/PELMARA.vst3/.' '$out/VST3/PELMARA.vst3/'"
        echo "build Pelmara_LV2: sh"
        if [ "$lv2_build" = broken ]; then
            echo "  cmd = cp '$real/LV2/PELMARA.lv2/'*.ttl '$out/LV2/PELMARA.lv2/' && false"
        else
            echo "  cmd = cp -R '$real/LV2/PELMARA.lv2/.' '$out/LV2/PELMARA.lv2/'"
        fi
        if $has_renderer; then
            echo "build PelmaraRender: sh"
            echo "  cmd = mkdir -p '$out/Render' && cp '$real/Render/pelmara-render' '$out/Render/'"
        fi
    } > "$tree/build.ninja"
}

# Asked not to build, the script refuses, names the command to run, and leaves the installed copy alone.
make_app_only_tree "$scratch/app-only" working
if output="$(install_into "$home" "$scratch/app-only" --no-build 2>&1)"; then
    fail "installed from a tree with empty bundles"
fi
grep -q "bash scripts/build.sh" <<<"$output" || fail "the refusal does not name the build command: $output"
grep -q "VST3" <<<"$output" && grep -q "LV2" <<<"$output" || fail "the refusal does not name the missing bundles: $output"
check_layout "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.local/share/applications"

# A build that leaves the LV2 bundle without its library: refused, nothing copied.
fresh="$scratch/fresh-home"
make_app_only_tree "$scratch/broken" broken
if output="$(install_into "$fresh" "$scratch/broken" 2>&1)"; then
    fail "installed from a build that failed"
fi
grep -q "libPELMARA.so" <<<"$output" || fail "the refusal does not name the missing library: $output"
[ ! -e "$fresh" ] || fail "a refused install created: $(find "$fresh")"

# Otherwise the script builds what is missing and installs complete bundles.
make_app_only_tree "$scratch/buildable" working
install_into "$fresh" "$scratch/buildable" >/dev/null
check_layout "$fresh/.vst3" "$fresh/.lv2" "$fresh/.local/bin" "$fresh/.local/share/applications"

echo "install and uninstall: OK"
