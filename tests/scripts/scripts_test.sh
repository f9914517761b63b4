#!/usr/bin/env bash
# The set-up and check scripts on the roads a newcomer meets: the format check run outside a
# git work tree (a copy of the sources) finds the files and fails on a badly formatted one
# and when there is none; the set-up as a user without sudo names the apt-get line to run as
# root and stops with code 3 (also through run.sh and test.sh), running nothing.
#   scripts_test.sh <source tree>
set -uo pipefail
source_tree="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs a command, keeping its exit code in $code and its output in $output.
run() {
    output="$("$@" 2>&1)"
    code=$?
}

# ----- format.sh outside git -----
copy="$scratch/copy"
mkdir -p "$copy/scripts" "$copy/core" "$copy/build/gen"
cp "$source_tree/scripts/format.sh" "$copy/scripts/"
cp "$source_tree/.clang-format" "$copy/"
run bash "$copy/scripts/format.sh" --check
[ "$code" -eq 1 ] && [[ "$output" == *"no C++ file found"* ]] ||
    fail "format.sh --check without a C++ file: $code $output"

printf 'int  main( ){return 0;}\n' >"$copy/core/bad.cpp"
printf 'int  main( ){return 0;}\n' >"$copy/build/gen/generated.cpp"  # a build tree's: ignored
run bash "$copy/scripts/format.sh" --check
[ "$code" -eq 1 ] && [[ "$output" == *"core/bad.cpp"* ]] && [[ "$output" != *generated* ]] ||
    fail "format.sh --check with a badly formatted file: $code $output"

run bash "$copy/scripts/format.sh"
run bash "$copy/scripts/format.sh" --check
[ "$code" -eq 0 ] && [ "$output" = "All 1 C++ files follow .clang-format" ] ||
    fail "format.sh --check once formatted: $code $output"

# ----- setup.sh as a user without sudo -----
# A PATH with what the scripts use and no sudo, where nothing is installed (dpkg-query finds
# no package), the user is not root, and apt-get would leave a mark.
bin="$scratch/bin"
mkdir -p "$bin"
for tool in bash grep dirname cat nproc date; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\ntouch "%s/apt-get-ran"\n' "$scratch" >"$bin/apt-get"
chmod +x "$bin/id" "$bin/dpkg-query" "$bin/apt-get"
for script in setup.sh run.sh test.sh; do
    run env -i PATH="$bin" HOME="$scratch" "$(command -v bash)" "$source_tree/scripts/$script"
    [ "$code" -eq 3 ] || fail "$script without sudo ended with $code: $output"
    [[ "$output" == *"sudo n'est pas installé"* ]] || fail "$script gives no reason: $output"
    [[ "$output" == *$'\n  apt-get update && apt-get install -y --no-install-recommends cmake g++ '* ]] ||
        fail "$script names no apt-get line: $output"
    [[ "$output" != *"command not found"* ]] || fail "$script: $output"
done
[ ! -e "$scratch/apt-get-ran" ] || fail "apt-get ran"

[ "$failures" -eq 0 ] && echo "scripts: all checks passed"
exit $((failures != 0))
