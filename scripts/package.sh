#!/usr/bin/env bash
# Builds the Debian package pelmara_<version>_<arch>.deb: the LV2 in /usr/lib/lv2, the VST3 in /usr/lib/vst3,
# PELMARA and pelmara-render in /usr/bin, the desktop entry, the icon, the man pages and the copyright file.
#
#   bash scripts/package.sh             # builds what is missing, writes build/pelmara_<version>_<arch>.deb
#   bash scripts/package.sh --output DIR  # writes the package into DIR instead
#   bash scripts/package.sh --no-build    # packages what is built; refuses if anything is missing
#
# The version is the project's own (CMakeLists.txt); the dependencies are computed from the binaries by
# dpkg-shlibdeps. The build tree is build/ (or $PELMARA_BUILD_DIR).
set -euo pipefail

usage() { sed -n '2,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELMARA_BUILD_DIR:-$root/build}"
output_dir=""
build=true

while [ $# -gt 0 ]; do
    case "$1" in
        --output)   output_dir="${2:?--output needs a folder}"; shift 2 ;;
        --no-build) build=false; shift ;;
        -h|--help) usage; exit 0 ;;
        *)         echo "package.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
    esac
done

for tool in dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "package.sh needs $tool: bash scripts/install-deps.sh tests" >&2; exit 1; }
done

version="$(sed -n 's/^project *(PELMARA VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
output_dir="${output_dir:-$build_dir}"
package="$output_dir/pelmara_${version}_${arch}.deb"

targets=(Pelmara_VST3 Pelmara_LV2 Pelmara_Standalone PelmaraRender)
if $build; then
    PELMARA_BUILD_DIR="$build_dir" "$root/scripts/build.sh" "${targets[@]}"
fi
artefacts="$build_dir/Pelmara_artefacts/Release"
for built in LV2/PELMARA.lv2/manifest.ttl LV2/PELMARA.lv2/metadata.ttl VST3/PELMARA.vst3/Contents Standalone/PELMARA \
             Render/pelmara-render; do
    [ -e "$artefacts/$built" ] || { echo "package.sh: $artefacts/$built is not built: bash scripts/build.sh ${targets[*]}" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
doc="$stage/usr/share/doc/pelmara"
mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/lib/lv2" "$stage/usr/lib/vst3" \
         "$stage/usr/share/applications" "$stage/usr/share/icons/hicolor/scalable/apps" \
         "$stage/usr/share/man/man1" "$doc"

cp -R "$artefacts/LV2/PELMARA.lv2" "$stage/usr/lib/lv2/"
cp -R "$artefacts/VST3/PELMARA.vst3" "$stage/usr/lib/vst3/"
install -m 755 "$artefacts/Standalone/PELMARA" "$artefacts/Render/pelmara-render" "$stage/usr/bin/"

# The package's programs are on PATH: the entry starts PELMARA by name.
entry="$(<"$root/packaging/pelmara.desktop.in")"
printf '%s\n' "${entry//@EXEC@/PELMARA}" > "$stage/usr/share/applications/pelmara.desktop"
install -m 644 "$root/packaging/pelmara.svg" "$stage/usr/share/icons/hicolor/scalable/apps/pelmara.svg"

for page in PELMARA.1 pelmara-render.1; do
    sed "s/@VERSION@/$version/" "$root/packaging/$page" | gzip -9n > "$stage/usr/share/man/man1/$page.gz"
done

install -m 644 "$root/packaging/copyright" "$doc/copyright"
{
    echo "pelmara ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version."
    echo
    echo " -- TOLVANE STUDIO <packages@tolvane-studio.example>  $(date -R -d "@$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)")"
} | gzip -9n > "$doc/changelog.gz"

# Plug-ins are loaded, not run: their libraries carry no executable bit. Debug symbols stay out of the package.
find "$stage/usr/lib" -name '*.so' -exec chmod 644 {} +
find "$stage/usr" -type f \( -name '*.so' -o -path '*/usr/bin/*' \) -exec strip --strip-unneeded \
    --remove-section=.comment --remove-section=.note {} +
find "$stage" -type d -exec chmod 755 {} +

# dpkg-shlibdeps reads a source package's control file from debian/ in the folder it runs in.
mkdir -p "$work/debian"
printf 'Source: pelmara\n\nPackage: pelmara\nArchitecture: any\n' > "$work/debian/control"
depends="$(cd "$work" && dpkg-shlibdeps -O -e"stage/usr/bin/PELMARA" -e"stage/usr/bin/pelmara-render" \
    -e"stage/usr/lib/lv2/PELMARA.lv2/libPELMARA.so" \
    -e"$(cd "$work" && find stage/usr/lib/vst3 -name '*.so' | head -1)" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat > "$stage/DEBIAN/control" <<CONTROL
Package: pelmara
Version: $version
Architecture: $arch
Maintainer: TOLVANE STUDIO <packages@tolvane-studio.example>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Homepage: https://tolvane-studio.example
Description: stereo high-pass and low-pass filter (LV2, VST3 and application)
 PELMARA by TOLVANE STUDIO puts a high-pass and a low-pass filter in series,
 with slopes up to a 32nd-order brickwall, curve, resonance, saturation with
 optional 2x oversampling, delta monitoring, level match, a live spectrum under
 an interactive response graph, twelve factory presets and A/B compare.
 .
 This package holds the LV2 and VST3 plug-ins, the standalone application
 PELMARA and the batch renderer pelmara-render.
CONTROL

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p "$output_dir"
dpkg-deb --root-owner-group --build -Zxz "$stage" "$package" >/dev/null
echo "$package"
