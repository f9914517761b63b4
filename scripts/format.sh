#!/usr/bin/env bash
# Applies the committed .clang-format to every C++ file of the tree, or with --check only
# lists the files that differ from it and fails when there is one (or no file at all).
#   scripts/format.sh [--check]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
format="$(command -v clang-format || command -v clang-format-14 || true)"
if [ -z "$format" ]; then
    echo "format.sh: clang-format is missing (Debian package clang-format)" >&2
    exit 1
fi
# The tracked files in a git work tree of this tree; elsewhere (a copy of the sources, or
# without git) every C++ file but those of the build trees and hidden folders.
if command -v git >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
    [ -z "$(git rev-parse --show-prefix)" ]; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . \( -path './build*' -o -path './.*' \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | LC_ALL=C sort)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "format.sh: no C++ file found in $repo: nothing to check" >&2
    exit 1
fi
if [ "${1:-}" = --check ]; then
    bad=()
    for f in "${files[@]}"; do
        "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
    done
    if [ ${#bad[@]} -ne 0 ]; then
        printf 'format.sh: not formatted by .clang-format: %s\n' "${bad[@]}" >&2
        echo "format.sh: run bash scripts/format.sh to format them" >&2
        exit 1
    fi
    echo "All ${#files[@]} C++ files follow .clang-format"
else
    "$format" -i "${files[@]}"
fi
