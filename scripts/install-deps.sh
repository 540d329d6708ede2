#!/usr/bin/env bash
# Installs the Debian 12 packages PELMARA needs and skips what is present.
#
#   bash scripts/install-deps.sh app            # what building and running the application and plug-ins needs
#   bash scripts/install-deps.sh tests          # that, plus what the tests, sanitizers and benchmarks add
#   bash scripts/install-deps.sh arm64          # what the arm64 check of the signal processing needs
#   bash scripts/install-deps.sh --check LIST   # installs nothing: names what LIST (app, tests or arm64) lacks,
#                                               # exit status 1 if anything is missing
#
# Without root, packages are installed through sudo; with neither, the script prints the apt-get line to run
# and stops.
set -euo pipefail

usage() { sed -n '2,12s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }

# Building and running the application, the VST3 and the LV2.
app_packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev
    libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libhwy-dev libfftw3-dev libflac-dev libvorbis-dev libogg-dev
    fonts-inter
)

# What the tests add: GoogleTest and Benchmark, clang for the sanitizer builds, a virtual display, the hosts
# the plug-ins are tried in, a JACK server, the formatter the format check runs, and the tools that build and
# check the Debian package.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-22 libclang-rt-22-dev clang-format
    xvfb xauth imagemagick
    lilv-utils liblilv-dev lv2-dev sordi jackd2 ardour
    dpkg-dev lintian
)

# The arm64 check of the signal processing: the cross compiler and qemu-user, beside the headers it compiles,
# and FFTW's single-precision libraries for arm64 (from the multiarch archive: only the run-time package,
# which installs beside the build machine's own, where arm64's libfftw3-dev would replace amd64's).
arm64_packages=(
    build-essential cmake ninja-build ccache juce-modules-source libhwy-dev libgtest-dev libfftw3-dev
    g++-aarch64-linux-gnu qemu-user libfftw3-single3:arm64
)

check_only=false
if [ "${1:-}" = "--check" ]; then
    check_only=true
    shift
fi

case "${1:-}" in
    app)       packages=("${app_packages[@]}") ;;
    tests)     packages=("${app_packages[@]}" "${test_packages[@]}") ;;
    arm64)     packages=("${arm64_packages[@]}") ;;
    -h|--help) usage; exit 0 ;;
    *)         usage >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if $check_only; then
    echo "Missing packages: ${missing[*]}"
    exit 1
fi

# A package of another architecture needs that architecture known to dpkg before apt-get update.
foreign_architectures=()
for package in "${missing[@]}"; do
    case "$package" in
        *:*) dpkg --print-foreign-architectures | grep -qx "${package##*:}" || foreign_architectures+=("${package##*:}") ;;
    esac
done

command_line="apt-get install -y --no-install-recommends ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "PELMARA needs these Debian packages: ${missing[*]}" >&2
    echo "Neither root nor sudo is available here; as root, run:" >&2
    for architecture in "${foreign_architectures[@]}"; do
        echo "  dpkg --add-architecture $architecture" >&2
    done
    echo "  apt-get update && $command_line" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
for architecture in "${foreign_architectures[@]}"; do
    "${sudo[@]}" dpkg --add-architecture "$architecture"
done
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
