#!/usr/bin/env bash
# Builds what is missing, then installs the plug-ins, the standalone application and pelmara-render.
#
#   bash scripts/install.sh                  # VST3 into ~/.vst3, LV2 into ~/.lv2, the programs into
#                                            # ~/.local/bin, the desktop entry and icon into ~/.local/share
#   bash scripts/install.sh --prefix DIR     # everything under DIR: lib/vst3, lib/lv2, bin, share
#   bash scripts/install.sh --no-build       # install what is built; refuse if anything is missing
#   bash scripts/install.sh --uninstall [--prefix DIR]
#
# The build tree is build/ (or $PELMARA_BUILD_DIR). Each bundle is checked to be complete before anything is
# copied, and an installed bundle is replaced whole, so a host never sees an empty or half-copied bundle.
set -euo pipefail

usage() { sed -n '2,11s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELMARA_BUILD_DIR:-$root/build}"
artefacts="$build_dir/Pelmara_artefacts/Release"
prefix=""
uninstall=false
build=true

while [ $# -gt 0 ]; do
    case "$1" in
        --prefix)    prefix="${2:?--prefix needs a folder}"; shift 2 ;;
        --uninstall) uninstall=true; shift ;;
        --no-build)  build=false; shift ;;
        -h|--help)   usage; exit 0 ;;
        *)           echo "install.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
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

desktop_entry="$share_dir/applications/pelmara.desktop"
icon="$share_dir/icons/hicolor/scalable/apps/pelmara.svg"
# The folders this install made, deepest first, so that the uninstall can take them away again when empty.
made_folders="$share_dir/pelmara/made-folders"
settings_file="${XDG_CONFIG_HOME:-$HOME/.config}/PELMARA.settings"

if $uninstall; then
    rm -rf "$vst3_dir/PELMARA.vst3" "$lv2_dir/PELMARA.lv2" "$bin_dir/PELMARA" "$bin_dir/pelmara-render" \
        "$desktop_entry" "$icon"
    if [ -f "$made_folders" ]; then
        mapfile -t folders < "$made_folders"
        rm -f "$made_folders"
        rmdir "$(dirname "$made_folders")" 2>/dev/null || true
        for folder in "${folders[@]}"; do
            rmdir "$folder" 2>/dev/null || true # only when empty: it may hold what is not ours by now
        done
    fi
    echo "Removed PELMARA from ${prefix:-your home folder}."
    if [ -f "$settings_file" ]; then
        echo "Left in place: $settings_file (the application's settings; delete it to forget them)."
    fi
    exit 0
fi

#==============================================================================
# What to install. The renderer is installed when the tree has a target for it.
targets=(Pelmara_VST3 Pelmara_LV2 Pelmara_Standalone)

has_target() {
    # The whole list first: piped, grep -q would stop reading at the match, and ninja, still writing, would end
    # on SIGPIPE and fail the pipeline now and then (pipefail), leaving the target out.
    local list
    [ -f "$build_dir/build.ninja" ] && list="$(ninja -C "$build_dir" -t targets all 2>/dev/null)" \
        && grep -q "^$1:" <<< "$list"
}

if has_target PelmaraRender; then
    targets+=(PelmaraRender)
fi

case "$(uname -m)" in
    x86_64|amd64) vst3_arch=x86_64-linux ;;
    aarch64|arm64) vst3_arch=aarch64-linux ;;
    armv7l|armv8l) vst3_arch=armv7l-linux ;;
    i?86)         vst3_arch=i386-linux ;;
    *)            vst3_arch="$(uname -m)-linux" ;;
esac

# Prints what keeps a target's output from being installable; prints nothing when it is complete.
problems_of() {
    case "$1" in
        Pelmara_VST3)
            local module="$artefacts/VST3/PELMARA.vst3/Contents/$vst3_arch/PELMARA.so"
            [ -s "$module" ] || echo "the VST3 bundle has no module for this machine ($module)"
            ;;
        Pelmara_LV2)
            local bundle="$artefacts/LV2/PELMARA.lv2"
            if [ ! -s "$bundle/manifest.ttl" ]; then
                echo "the LV2 bundle has no manifest ($bundle/manifest.ttl)"
                return
            fi
            # Every file the manifest points at: the plug-in's and the editor's Turtle and the shared library.
            local file
            for file in $(sed -n 's/.*\(lv2:binary\|rdfs:seeAlso\) *<\([^>:]*\)>.*/\2/p' "$bundle/manifest.ttl" | sort -u); do
                [ -s "$bundle/$file" ] || echo "the LV2 bundle lacks $file, which its manifest names"
            done
            grep -q "lv2:binary" "$bundle/manifest.ttl" || echo "the LV2 manifest names no shared library"
            grep -q "rdfs:seeAlso" "$bundle/manifest.ttl" || echo "the LV2 manifest names no plug-in Turtle"
            ;;
        Pelmara_Standalone)
            [ -x "$artefacts/Standalone/PELMARA" ] || echo "the application is not built ($artefacts/Standalone/PELMARA)"
            ;;
        PelmaraRender)
            [ -x "$artefacts/Render/pelmara-render" ] || echo "pelmara-render is not built ($artefacts/Render/pelmara-render)"
            ;;
    esac
}

all_problems() {
    local target
    for target in "${targets[@]}"; do
        problems_of "$target"
    done
}

if $build && [ -n "$(all_problems)" ]; then
    if [ ! -f "$build_dir/build.ninja" ]; then
        # A new tree: configured without the tests when their packages are not installed.
        if ! "$root/scripts/install-deps.sh" --check tests >/dev/null 2>&1; then
            export PELMARA_BUILD_TESTS=OFF
        fi
        echo "Building ${targets[*]} in $build_dir"
        PELMARA_BUILD_DIR="$build_dir" "$root/scripts/build.sh" "${targets[@]}" || true
    else
        echo "Building ${targets[*]} in $build_dir"
        CCACHE_BASEDIR="$root" ninja -C "$build_dir" "${targets[@]}" || true
    fi
fi

problems="$(all_problems)"
if [ -n "$problems" ]; then
    echo "Nothing installed:" >&2
    printf '%s\n' "$problems" | sed 's/^/  /' >&2
    if $build; then
        echo "The build failed (messages above). 'bash scripts/install-deps.sh app' installs what it needs;" >&2
        echo "'bash scripts/build.sh ${targets[*]}' builds them." >&2
    else
        echo "Build them first: bash scripts/build.sh ${targets[*]}" >&2
    fi
    exit 1
fi

#==============================================================================
# A bundle is copied beside its destination and then moved into place, so an interrupted copy never leaves a
# partial bundle where hosts look, and no file of an older version stays behind.
install_bundle() {
    local source="$1" destination_dir="$2"
    local name
    name="$(basename "$source")"
    local staging="$destination_dir/.$name.installing"

    mkdir -p "$destination_dir"
    rm -rf "$staging"
    cp -R "$source" "$staging"
    rm -rf "${destination_dir:?}/$name"
    mv "$staging" "$destination_dir/$name"
}

install_program() {
    local source="$1" destination="$2"
    mkdir -p "$(dirname "$destination")"
    install -m 755 "$source" "$destination.installing"
    mv -f "$destination.installing" "$destination"
}

# Every folder level that does not exist yet, deepest first.
missing_folders() {
    local folder
    for folder in "$@"; do
        while [ ! -d "$folder" ]; do
            echo "$folder"
            folder="$(dirname "$folder")"
        done
    done | sort -ru
}
new_folders="$(missing_folders "$vst3_dir" "$lv2_dir" "$bin_dir" "$share_dir/applications" "$(dirname "$icon")" \
    "$(dirname "$made_folders")")"

installed=()

install_bundle "$artefacts/VST3/PELMARA.vst3" "$vst3_dir"
install_bundle "$artefacts/LV2/PELMARA.lv2" "$lv2_dir"
install_program "$artefacts/Standalone/PELMARA" "$bin_dir/PELMARA"
installed+=("$vst3_dir/PELMARA.vst3" "$lv2_dir/PELMARA.lv2" "$bin_dir/PELMARA")

if [[ " ${targets[*]} " == *" PelmaraRender "* ]]; then
    install_program "$artefacts/Render/pelmara-render" "$bin_dir/pelmara-render"
    installed+=("$bin_dir/pelmara-render")
fi

# The entry starts the program where it was installed, which need not be on PATH.
mkdir -p "$share_dir/applications" "$(dirname "$icon")"
entry="$(<"$root/packaging/pelmara.desktop.in")"
program="\"$bin_dir/PELMARA\""
printf '%s\n' "${entry//@EXEC@/"$program"}" > "$desktop_entry"
install -m 644 "$root/packaging/pelmara.svg" "$icon"
installed+=("$desktop_entry" "$icon")

if [ -n "$new_folders" ]; then
    mkdir -p "$(dirname "$made_folders")"
    { [ -f "$made_folders" ] && cat "$made_folders"; echo "$new_folders"; } | sort -ru > "$made_folders.new"
    mv "$made_folders.new" "$made_folders"
fi

printf 'Installed:\n'
printf '  %s\n' "${installed[@]}"

# Started by name only where the shell looks for programs.
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *)
        echo "Note: $bin_dir is not on your PATH, so \"PELMARA\" and \"pelmara-render\" are not found by name."
        echo "Add it, for example with this line in ~/.profile (then log in again):"
        echo "  export PATH=\"$bin_dir:\$PATH\""
        ;;
esac
