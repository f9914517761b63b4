#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the release build with
# every test (the real program under Xvfb included), the tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a bounded fuzzing run of the file reader.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
start=$(date +%s)

bash "$repo/scripts/setup.sh" test

echo "== Release build and tests"
cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release -DPHONODEX_BUILD_TESTS=ON >/dev/null
cmake --build "$repo/build" -j "$jobs"
ctest --test-dir "$repo/build" --output-on-failure -j "$jobs" --timeout 300

echo "== Sanitizer build and tests"
cmake -S "$repo" -B "$repo/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DPHONODEX_SANITIZE=ON \
    -DPHONODEX_BUILD_TESTS=ON >/dev/null
cmake --build "$repo/build-sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$repo/build-sanitize" --output-on-failure -j "$jobs" --timeout 600 -LE e2e

if [ -f "$repo/tests/fuzz/CMakeLists.txt" ]; then
    echo "== Fuzzing the file reader"
    bash "$repo/scripts/fuzz.sh" "${PHONODEX_FUZZ_SECONDS:-60}"
fi

echo "== All tests passed in $(( $(date +%s) - start )) s"
