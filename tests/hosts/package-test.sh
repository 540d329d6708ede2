#!/usr/bin/env bash
# The Debian package: built from the tree's binaries, lintian without an error, and, unpacked into a scratch
# folder (not installed), every part where it belongs, the programs running, the LV2 loaded by the lilv host
# and the VST3 by the VST3 host test.
#   package-test.sh <source root> <build dir> <host test program>
set -euo pipefail

root="$1"
build="$2"
host_tests="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

PELMARA_BUILD_DIR="$build" bash "$root/scripts/package.sh" --no-build --output "$scratch" >/dev/null
version="$(sed -n 's/^project *(PELMARA VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
deb="$scratch/pelmara_${version}_$(dpkg --print-architecture).deb"
[ -s "$deb" ] || fail "no $(basename "$deb") was written"

command -v lintian >/dev/null || fail "lintian is missing: bash scripts/install-deps.sh tests"
report="$(lintian "$deb" 2>&1 || true)"
! grep -q "^E: " <<<"$report" || fail "lintian reports errors:
$report"

depends="$(dpkg-deb -f "$deb" Depends)"
grep -q "libc6" <<<"$depends" || fail "the dependencies were not computed from the binaries: $depends"

unpacked="$scratch/root"
dpkg-deb -x "$deb" "$unpacked"
for file in usr/lib/lv2/PELMARA.lv2/manifest.ttl usr/lib/lv2/PELMARA.lv2/libPELMARA.so \
            "usr/lib/vst3/PELMARA.vst3/Contents/$(uname -m)-linux/PELMARA.so" usr/bin/PELMARA usr/bin/pelmara-render \
            usr/share/applications/pelmara.desktop usr/share/icons/hicolor/scalable/apps/pelmara.svg \
            usr/share/man/man1/PELMARA.1.gz usr/share/man/man1/pelmara-render.1.gz usr/share/doc/pelmara/copyright; do
    [ -s "$unpacked/$file" ] || fail "the package has no $file"
done
[ "$("$unpacked/usr/bin/pelmara-render" --version)" = "pelmara-render $version" ] \
    || fail "the packaged pelmara-render is not version $version"
grep -qx "Exec=PELMARA %f" "$unpacked/usr/share/applications/pelmara.desktop" || fail "the desktop entry does not start PELMARA"
sed "s|@EXEC@|PELMARA|" "$root/packaging/pelmara.desktop.in" | cmp -s - "$unpacked/usr/share/applications/pelmara.desktop" \
    || fail "the desktop entry is not the template filled in with PELMARA"

PELMARA_LV2_BUNDLE="$unpacked/usr/lib/lv2/PELMARA.lv2" PELMARA_VST3_BUNDLE="$unpacked/usr/lib/vst3/PELMARA.vst3" \
    "$host_tests" --gtest_brief=1 --gtest_filter='Lv2Host.*:Vst3Host.DescribesAStereoEffectFromItsMaker:Vst3Host.ShowsTheParameterSetWithItsNamesDefaultsAndTexts:Vst3Host.HighPassAttenuatesTheProbeAsItsMagnitudeFunctionPredicts' \
    || fail "the unpacked plug-ins fail the host tests"

echo "package $(basename "$deb"): OK"
