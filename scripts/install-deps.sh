#!/usr/bin/env bash
# Installs the Debian packages that what the caller will do needs, if any is missing:
#
#   bash scripts/install-deps.sh [MODE...]
#
#   run            build and run the test program (preset `run`)
#   release        build and test the `release` preset: also GoogleTest, Google Benchmark,
#                  zlib for logic-decode's capture reader, sigrok-cli for the conformance
#                  tests, Python's headers, pybind11, NumPy, pandas, Dask and pytest for the
#                  Python module, Chromium, its driver and Selenium for the waveform page's
#                  browser test
#   fuzz           the fuzz targets (preset `fuzz`): clang and its sanitizer runtimes
#   windows        the Windows cross build, tested under wine (.ci/windows.sh)
#   fresh-machine  the fresh-machine check (scripts/fresh-machine.sh)
#   test           everything the whole suite needs (the default): all of the above and
#                  clang-format
#
# As root, or through sudo otherwise. Running it again installs nothing and prints nothing.
set -euo pipefail

run_packages=(cmake ninja-build g++)
release_packages=("${run_packages[@]}" pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev sigrok-cli
    python3-dev pybind11-dev python3-numpy python3-pandas python3-dask python3-distributed
    python3-pytest
    chromium chromium-driver python3-selenium)
fuzz_packages=("${run_packages[@]}" clang libclang-rt-14-dev lld zlib1g-dev)
windows_packages=("${release_packages[@]}" googletest
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine)
fresh_machine_packages=(mmdebstrap git)
test_packages=("${release_packages[@]}" "${fuzz_packages[@]}" "${windows_packages[@]}"
    "${fresh_machine_packages[@]}" clang-format)

modes=("$@")
[ ${#modes[@]} -eq 0 ] && modes=(test)
packages=()
for mode in "${modes[@]}"; do
    case "$mode" in
    run) packages+=("${run_packages[@]}") ;;
    release) packages+=("${release_packages[@]}") ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
    fresh-machine) packages+=("${fresh_machine_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *)
        echo "install-deps.sh: unknown mode '$mode'" \
            "(run, release, fuzz, windows, fresh-machine, test)" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps.sh: missing ${missing[*]}; run as root or install sudo" >&2
        exit 1
    fi
    sudo=(sudo)
fi
# apt-get's progress stays out of the way; its warnings and errors are shown.
echo "Installing ${missing[*]} (apt-get)"
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq)
"${apt[@]}" update >/dev/null
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
echo "Installed ${#missing[@]} packages"
