#!/usr/bin/env bash
# Installs what is missing, checks the code's format, builds, and runs the whole test suite:
# the release build with every test (the real program under Xvfb included), the tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run of the file
# reader, and the Debian package: its fields, files and lintian, and the program taken out of
# it under Xvfb.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
start=$(date +%s)

bash "$repo/scripts/setup.sh" test

echo "== Code format"
bash "$repo/scripts/format.sh" --check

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

echo "== Debian package"
package_start=$(date +%s)
deb="$(PHONODEX_JOBS="$jobs" bash "$repo/scripts/package.sh" | tail -n 1)"
/usr/bin/python3 "$repo/tests/e2e/check_install.py" --source "$repo" \
    --work "$repo/build/tests/e2e/sessions" --deb "$deb"
# What users install is what runs: two end-to-end scenarios on the unpacked executable.
unpacked="$repo/build-package/unpacked"
rm -rf "$unpacked"
dpkg-deb --extract "$deb" "$unpacked"
PHONODEX_E2E_PROGRAM="$unpacked/usr/bin/phonodex" \
    ctest --test-dir "$repo/build" --output-on-failure --timeout 300 \
    -R '^e2e\.(start_without_file|save_at_exit)$'
echo "== Debian package built and checked in $(( $(date +%s) - package_start )) s"

echo "== All tests passed in $(( $(date +%s) - start )) s"
