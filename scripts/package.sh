#!/usr/bin/env bash
# Builds the Debian package of Phonodex: installs what is missing, builds a release build
# with Debian's hardening flags in build-package/, and packs it with CPack. Prints the
# package's path on its last line; install it with: sudo apt install ./<that path>
# PHONODEX_JOBS bounds the parallel compile jobs (all processors by default).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-package"
jobs="${PHONODEX_JOBS:-$(nproc)}"

bash "$repo/scripts/setup.sh" package >&2

# Debian's compiler and linker flags (fortified functions, stack protector, read-only
# relocations, immediate binding); the preprocessor flags go with the compiler's.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# A fresh configuration each time, so that the flags above are the ones in the cache.
rm -rf "$build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPHONODEX_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >&2
# Only what the package holds (not the benchmark).
cmake --build "$build" -j "$jobs" --target phonodex phonodex_man_page phonodex_changelog >&2
(cd "$build" && cpack -G DEB -B "$build/packages" >&2)
deb="$(find "$build/packages" -maxdepth 1 -name 'phonodex_*.deb' -print -quit)"
[ -n "$deb" ] || { echo "package.sh: CPack wrote no package" >&2; exit 1; }
# Relative to the current directory, so that "sudo apt install ./<path>" takes it.
realpath --relative-to=. "$deb"
