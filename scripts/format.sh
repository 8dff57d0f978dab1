#!/usr/bin/env bash
# Formats the tracked C and C++ sources with clang-format and the repository's
# .clang-format; with --check it changes nothing, names the files that differ from their
# formatted form and fails if there is any.
#
#   bash scripts/format.sh [--check]
#
# clang-format comes from `scripts/install-deps.sh test`; CLANG_FORMAT names another.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="${CLANG_FORMAT:-clang-format}"

check=0
case "${1:-}" in
"") ;;
--check) check=1 ;;
*)
    echo "usage: bash scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
if ! command -v "$clang_format" >/dev/null; then
    echo "format.sh: $clang_format not found (bash scripts/install-deps.sh test)" >&2
    exit 1
fi

mapfile -d '' sources < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "$check" -eq 0 ]; then
    printf '%s\0' "${sources[@]}" | xargs -0 -r "$clang_format" -i
    exit 0
fi
# One clang-format for all files; its diagnostics name each file that differs.
status=0
output="$(printf '%s\0' "${sources[@]}" |
    xargs -0 -r "$clang_format" --dry-run --Werror 2>&1)" || status=$?
if [ "$status" -ne 0 ]; then
    unformatted="$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
        <<<"$output" | sort -u)"
    if [ -z "$unformatted" ]; then
        echo "$output" >&2
        echo "format.sh: $clang_format failed" >&2
    else
        echo "$unformatted" | sed 's/^/not formatted: /' >&2
        echo "format.sh: run bash scripts/format.sh to format them" >&2
    fi
    exit 1
fi
echo "format.sh: ${#sources[@]} sources formatted"
