#!/usr/bin/env bash
# Builds the libFuzzer target of the catalogue file reader and the load with clang in
# build-fuzz, then runs it for SECONDS seconds (60 when not given) from a copy of the
# committed corpus, so that the corpus in the repository does not grow. Exits non-zero when
# the fuzzer finds a crash or a sanitizer report; the input that caused it is kept in
# build-fuzz/artifacts.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$repo/build-fuzz"

cxx="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$cxx" ]; then
    echo "fuzz.sh: clang++ is missing (Debian packages clang and libclang-rt-14-dev)" >&2
    exit 1
fi
cmake -S "$repo/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "$(nproc)" --target load_fuzzer

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$repo/tests/fuzz/corpus" "$work/corpus"
mkdir -p "$build/artifacts"

if ! "$build/load_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/" "$work/corpus"; then
    echo "fuzz.sh: the fuzzer found a fault; its input is in $build/artifacts" >&2
    exit 1
fi
