#!/usr/bin/env bash
# Installs the built plug-ins and the standalone application; run a build first (scripts/build.sh).
#
#   bash scripts/install.sh                  # VST3 into ~/.vst3, LV2 into ~/.lv2, the application and its
#                                            # desktop entry into ~/.local
#   bash scripts/install.sh --prefix DIR     # everything under DIR: lib/vst3, lib/lv2, bin, share/applications
#   bash scripts/install.sh --uninstall [--prefix DIR]
#
# The build tree is build/ (or $PELMARA_BUILD_DIR); nothing is built or copied by the build itself.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
artefacts="${PELMARA_BUILD_DIR:-$root/build}/Pelmara_artefacts/Release"
prefix=""
uninstall=false

while [ $# -gt 0 ]; do
    case "$1" in
        --prefix)    prefix="${2:?--prefix needs a folder}"; shift 2 ;;
        --uninstall) uninstall=true; shift ;;
        *)           echo "usage: $0 [--prefix DIR] [--uninstall]" >&2; exit 2 ;;
    esac
done

if [ -n "$prefix" ]; then
    mkdir -p "$prefix"
    prefix="$(cd "$prefix" && pwd)"
    vst3_dir="$prefix/lib/vst3"
    lv2_dir="$prefix/lib/lv2"
    share_dir="$prefix/share"
    bin_dir="$prefix/bin"
else
    vst3_dir="$HOME/.vst3"
    lv2_dir="$HOME/.lv2"
    share_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
    bin_dir="$HOME/.local/bin"
fi

installed=("$vst3_dir/PELMARA.vst3" "$lv2_dir/PELMARA.lv2" "$bin_dir/PELMARA" "$share_dir/applications/pelmara.desktop")

if $uninstall; then
    rm -rf "${installed[@]}"
    echo "Removed PELMARA from ${prefix:-your home folder}."
    exit 0
fi

for artefact in VST3/PELMARA.vst3 LV2/PELMARA.lv2 Standalone/PELMARA; do
    if [ ! -e "$artefacts/$artefact" ]; then
        echo "Missing $artefacts/$artefact: build first (bash scripts/build.sh)." >&2
        exit 1
    fi
done

# Bundles are replaced whole, so that no file of an older version stays behind.
install_bundle() {
    mkdir -p "$2"
    rm -rf "$2/$(basename "$1")"
    cp -R "$1" "$2/"
}

install_bundle "$artefacts/VST3/PELMARA.vst3" "$vst3_dir"
install_bundle "$artefacts/LV2/PELMARA.lv2" "$lv2_dir"
install -D -m 755 "$artefacts/Standalone/PELMARA" "$bin_dir/PELMARA"

mkdir -p "$share_dir/applications"
cat > "$share_dir/applications/pelmara.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.0
Name=PELMARA
GenericName=Stereo Filter
Comment=High-pass and low-pass filter by TOLVANE STUDIO
Exec="$bin_dir/PELMARA"
Icon=audio-x-generic
Terminal=false
Categories=AudioVideo;Audio;
DESKTOP

printf 'Installed:\n'
printf '  %s\n' "${installed[@]}"
