#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Phonodex in the current
# directory, where it keeps liste_cd.txt.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/setup.sh" build
cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release -DPHONODEX_BUILD_TESTS=OFF >/dev/null
# The program and the other files an install takes, so that `cmake --install build` may follow.
cmake --build "$repo/build" --target phonodex_installed_files -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Phonodex : aucune session graphique (ni DISPLAY ni WAYLAND_DISPLAY) ; lancez-le depuis un bureau." >&2
    exit 2
fi
exec "$repo/build/app/phonodex"
