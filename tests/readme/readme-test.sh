#!/usr/bin/env bash
# The README's commands that run without a display, a sound card or root: every script it names answers
# --help, the install and uninstall into a scratch home, the package installer's refusal without root or sudo,
# pelmara-render's own help, and the screenshot, which must be what the current code renders.
#   readme-test.sh <source root> <build dir> <screenshot program>
set -euo pipefail

root="$1"
build="$2"
screenshot_program="$3"
readme="$root/README.md"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Every script the README names exists and explains itself.
mapfile -t scripts < <(grep -oE 'bash (scripts/[a-z0-9-]+\.sh|\.ci/run)' "$readme" | sed 's/^bash //' | sort -u)
[ ${#scripts[@]} -ge 5 ] || fail "the README names only ${#scripts[@]} scripts: ${scripts[*]}"
for script in "${scripts[@]}" "$root"/scripts/*.sh .ci/run; do
    script="${script#"$root/"}"
    [ -f "$root/$script" ] || fail "the README names $script, which does not exist"
    help="$(cd "$root" && bash "$script" --help)" || fail "$script --help failed"
    [ -n "$help" ] || fail "$script --help prints nothing"
done

# The install and the uninstall as the README gives them, into a scratch home.
home="$scratch/home"
(cd "$root" && env -u XDG_DATA_HOME HOME="$home" PELMARA_BUILD_DIR="$build" bash scripts/install.sh >/dev/null)
[ -x "$home/.local/bin/PELMARA" ] || fail "bash scripts/install.sh installed no application"
[ -f "$home/.lv2/PELMARA.lv2/manifest.ttl" ] || fail "bash scripts/install.sh installed no LV2"
(cd "$root" && env -u XDG_DATA_HOME HOME="$home" PELMARA_BUILD_DIR="$build" bash scripts/install.sh --uninstall >/dev/null)
[ -z "$(find "$home" -type f)" ] || fail "bash scripts/install.sh --uninstall left: $(find "$home" -type f)"

# pelmara-render, once the tree builds it, answers the README's --help.
renderer="$build/Pelmara_artefacts/Release/Render/pelmara-render"
if [ -x "$renderer" ]; then
    help="$("$renderer" --help)" || fail "pelmara-render --help failed"
    grep -q -- "--preset" <<< "$help" || fail "pelmara-render --help does not describe --preset"

    # The README's --set example changes the sound: it switches on the filter it sets.
    example="$(grep -E '^pelmara-render --set ' "$readme" | head -1)"
    [ -n "$example" ] || fail "the README gives no pelmara-render --set example"
    take="$scratch/take.wav"
    # One second of 16-bit mono noise at 48 kHz: a RIFF header, then random samples.
    { printf 'RIFF\x44\x77\x01\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00\x00\x77\x01\x00'
      printf '\x02\x00\x10\x00data\x00\x77\x01\x00'
      head -c 96000 /dev/urandom; } > "$take"
    eval "set -- ${example#pelmara-render }"
    args=()
    for arg in "$@"; do
        case "$arg" in *.wav) args+=("$scratch/$arg") ;; *) args+=("$arg") ;; esac
    done
    "$renderer" "${args[@]}" 2>/dev/null || fail "the README's example failed: $example"
    "$renderer" -o "$scratch/untouched.wav" "$take" 2>/dev/null || fail "pelmara-render with no settings failed"
    ! cmp -s "$scratch/untouched.wav" "${args[-2]}" || fail "the README's example leaves the sound as it is: $example"
fi

# A missing package without root or sudo: the exact apt-get line, and no apt-get run.
fake_bin="$scratch/bin"
mkdir -p "$fake_bin"
for tool in bash sed grep; do ln -s "$(command -v "$tool")" "$fake_bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' > "$fake_bin/id"
printf '#!/bin/sh\nexit 1\n' > "$fake_bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get was run" >&2\nexit 0\n' > "$fake_bin/apt-get"
chmod +x "$fake_bin/id" "$fake_bin/dpkg-query" "$fake_bin/apt-get"
if output="$(PATH="$fake_bin" bash "$root/scripts/install-deps.sh" app 2>&1)"; then
    fail "install-deps.sh succeeded without root, sudo or the packages"
fi
grep -q "^  apt-get update && apt-get install -y --no-install-recommends build-essential .*libhwy-dev" <<<"$output" \
    || fail "install-deps.sh does not print the apt-get line: $output"
! grep -q "apt-get was run" <<<"$output" || fail "install-deps.sh ran apt-get without root"
! grep -q "ardour\|clang-22" <<<"$output" || fail "the application's list holds test packages: $output"

# The screenshot is what the current code renders (a few pixels of font rasterising may differ elsewhere).
[ -f "$root/docs/editor.png" ] || fail "docs/editor.png is missing: bash scripts/refresh-screenshot.sh"
"$screenshot_program" "$scratch/editor.png" >/dev/null
differing="$(compare -metric AE -fuzz 8% "$root/docs/editor.png" "$scratch/editor.png" null: 2>&1 || true)"
differing="${differing%% *}"
[[ "$differing" =~ ^[0-9]+$ ]] || fail "could not compare the screenshots: $differing"
[ "$differing" -le 2000 ] || fail "docs/editor.png is out of date ($differing pixels differ): bash scripts/refresh-screenshot.sh"

echo "README commands: OK"
