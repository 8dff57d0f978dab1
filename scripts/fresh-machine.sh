#!/usr/bin/env bash
# Checks the README's commands on a fresh machine: makes a minimal Debian 12 root
# (`mmdebstrap --variant=apt bookworm`, nothing else installed), puts a clean clone of this
# commit into it and there, in a chroot with /proc and /dev mounted in a mount namespace of
# its own, runs the run command (`bash scripts/run.sh`, standard input from /dev/null),
# then installs the release preset's packages and configures, builds and tests it
# (`cmake --workflow --preset release`), and compares the run command's test program with
# the expected transcript.
#
#   bash scripts/fresh-machine.sh [--test-command]
#
# --test-command runs the README's test command (`bash scripts/test.sh`, the whole suite)
# there as well, after the rest; it takes as long as the suite and is not part of CI.
#
# Uncommitted changes are not part of the check. The base root's tarball is kept in
# build/fresh-machine and made again when older than a week; every package the project
# needs is installed anew each time. The root is removed afterwards, also after a failure or
# an interrupt. Needs root (or sudo); where chroot or a mount namespace cannot be had, it
# says so and skips, or fails with CI=true.
set -euo pipefail
cd "$(dirname "$0")/.."
test_command=0
case "${1:-}" in
"") ;;
--test-command) test_command=1 ;;
*)
    echo "usage: bash scripts/fresh-machine.sh [--test-command]" >&2
    exit 2
    ;;
esac

# Stops the check: a failure in CI, a skip elsewhere.
unavailable() {
    echo "fresh-machine.sh: $1" >&2
    if [ "${CI:-}" = true ]; then
        exit 1
    fi
    echo "fresh-machine.sh: skipped" >&2
    exit 0
}

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        exec sudo env CI="${CI:-}" CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-}" \
            CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-}" bash "$0" "$@"
    fi
    unavailable "needs root, or sudo without a password, for mmdebstrap and chroot"
fi

bash scripts/install-deps.sh fresh-machine
if ! unshare --mount --propagation private chroot / true 2>/dev/null; then
    unavailable "cannot chroot in a mount namespace of its own here (unshare --mount)"
fi

commit="$(git rev-parse HEAD)"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "fresh-machine.sh: uncommitted changes are not part of the check" >&2
fi
folder="$PWD/build/fresh-machine"
base="$folder/bookworm-apt.tar"
root="$folder/root"
mkdir -p "$folder"
# The root's files keep their owners, which a root without privileges (in a user namespace)
# cannot give.
probe="$folder/owner-probe"
if ! { touch "$probe" && chown 42:42 "$probe"; } 2>/dev/null; then
    rm -f "$probe"
    unavailable "cannot give files other owners here, as unpacking a root needs"
fi
rm -f "$probe"

# The root lies on the build folder's file system, and the mounts live only in the
# namespace of the processes inside it, so removing it never reaches into the host's /dev;
# --one-file-system and the look at the mount table make sure of that.
remove_root() {
    [ -e "$root" ] || return 0
    if grep -qF " $root/" /proc/self/mountinfo; then
        echo "fresh-machine.sh: something is mounted in $root; not removing it" >&2
        return 1
    fi
    rm -rf --one-file-system "$root"
}

inside_pid=""
cleanup() {
    if [ -n "$inside_pid" ] && kill -0 "$inside_pid" 2>/dev/null; then
        # The chroot's processes form one process group (setsid below).
        kill -TERM -- "-$inside_pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 -- "-$inside_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$inside_pid" 2>/dev/null || true
        wait "$inside_pid" 2>/dev/null || true
    fi
    remove_root
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

remove_root
if [ -z "$(find "$base" -maxdepth 0 -type f -mtime -7 2>/dev/null)" ]; then
    echo "=== fresh machine: making a minimal Debian 12 root (mmdebstrap)"
    rm -rf "$base.new"
    if ! mmdebstrap --quiet --variant=apt --format=tar bookworm "$base.new" \
        >"$folder/mmdebstrap.log" 2>&1; then
        cat "$folder/mmdebstrap.log" >&2
        rm -rf "$base.new"
        echo "fresh-machine.sh: mmdebstrap failed" >&2
        exit 1
    fi
    mv "$base.new" "$base"
fi
mkdir "$root"
# Its /dev is the host's, mounted below.
if ! tar -xf "$base" -C "$root" --exclude='./dev/*'; then
    rm -f "$base"
    echo "fresh-machine.sh: cannot unpack $base; it is made anew next time" >&2
    exit 1
fi
# The host's name servers, as any machine on this network has them, and the loopback names
# every installed system has (a bare root has no /etc/hosts, so "localhost", which the
# browser test's driver is reached by, would go to the name servers).
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
git clone --quiet --no-checkout --no-hardlinks "$PWD" "$root/src/LogicDecoder"
git -C "$root/src/LogicDecoder" checkout --quiet --detach "$commit"

# What a new user types, in a login-like environment: nothing of this host's but CI.
steps='set -euo pipefail
cd /src/LogicDecoder
echo "=== fresh machine: bash scripts/run.sh"
bash scripts/run.sh </dev/null
echo "=== fresh machine: bash scripts/install-deps.sh release"
bash scripts/install-deps.sh release
echo "=== fresh machine: cmake --workflow --preset release"
cmake --workflow --preset release
echo "=== fresh machine: the run command'"'"'s test program against the expected transcript"
build/release/tests/app/CompareRunTranscript build/run/Test/Test'
if [ "$test_command" -eq 1 ]; then
    steps+='
echo "=== fresh machine: bash scripts/test.sh"
bash scripts/test.sh </dev/null'
fi
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    TERM=dumb "CI=${CI:-}" "CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}")
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] &&
    environment+=("CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL")

echo "=== fresh machine: commit $commit in $root"
# shellcheck disable=SC2016 # expanded inside the namespace
setsid --wait unshare --mount --propagation private -- bash -c '
    set -euo pipefail
    root="$1"
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i "$@"
' fresh-machine "$root" "${environment[@]}" /bin/bash -c "$steps" </dev/null &
inside_pid=$!
status=0
wait "$inside_pid" || status=$?
inside_pid=""
if [ "$status" -ne 0 ]; then
    echo "fresh-machine.sh: the fresh machine failed (status $status)" >&2
    exit "$status"
fi
echo "=== fresh machine: passed in ${SECONDS} s"
