#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if any is missing. With
# --test also what only the tests need: Chromium, its driver and Selenium for the browser
# test of the waveform page.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    sigrok-cli
    clang libclang-rt-14-dev lld libzip-dev
    g++-mingw-w64-x86-64-posix wine
)
if [ "${1:-}" = "--test" ]; then
    packages+=(chromium chromium-driver python3-selenium)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
