#!/usr/bin/env bash
# Runs a Windows program under wine, headless, in a wine prefix of its own. CMake uses it as
# the cross-compiling emulator, so ctest runs the Windows test programs like native ones.
#
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]  runs the program and answers its exit status
#   wine-run.sh --start                     prepares the prefix and a wineserver ahead
#   wine-run.sh --stop                      stops the prefix's wineserver
#
# Environment: WINE_RUN_PREFIX (default ${TMPDIR:-/tmp}/wine-run-<uid>) is the prefix, a
# scratch folder that may be deleted at any time; WINE_RUN_PERSIST is how many seconds the
# wineserver stays after its last program (default 60); WINEDEBUG is kept when set (default
# -all, so wine's own messages do not mix into the program's standard error).
set -euo pipefail

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

export WINEPREFIX="${WINE_RUN_PREFIX:-${TMPDIR:-/tmp}/wine-run-$(id -u)}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine download prompts while the prefix is created, no menu entries.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# Headless: nothing may try to open a window on the caller's display.
unset DISPLAY WAYLAND_DISPLAY

# Makes sure a wineserver and wine's background services run for the prefix. Without this,
# the first program would start them itself, they would inherit its standard output and
# error, and whoever reads those (ctest, a pipe) would wait until they exit, seconds after
# the program. Started here, their output goes to /dev/null. A lock serialises parallel
# callers, so only one of them creates the prefix; descriptor 9 (the lock) is closed for
# every wine process, or the long-lived server would keep the lock.
ensure_server() {
    mkdir -p "$WINEPREFIX"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    local status=0
    "$wineserver" -p"${WINE_RUN_PERSIST:-60}" </dev/null >/dev/null 2>&1 9>&- || status=$?
    if [ "$status" -eq 0 ]; then
        # A new server: start the services (and create the prefix the first time).
        WINEDEBUG=-all "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
    elif [ "$status" -ne 2 ]; then # 2: a server already runs for this prefix
        echo "wine-run.sh: wineserver failed to start (status $status)" >&2
        exit 1
    fi
    exec 9>&-
}

case "${1:-}" in
--start)
    ensure_server
    ;;
--stop)
    if [ -d "$WINEPREFIX" ]; then
        "$wineserver" -k </dev/null >/dev/null 2>&1 || true
        "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    fi
    ;;
"")
    echo "usage: wine-run.sh PROGRAM.exe [ARGUMENTS...] | --start | --stop" >&2
    exit 2
    ;;
*)
    ensure_server
    exec "$wine" "$@"
    ;;
esac
