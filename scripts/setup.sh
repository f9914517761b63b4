#!/usr/bin/env bash
# Installs the Debian packages that Phonodex needs and that are missing.
#   setup.sh build    what building and running need
#   setup.sh package  that, plus what building the Debian package needs
#   setup.sh test     all of that, plus what the whole test suite needs
set -euo pipefail

build_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libxcb1-dev
    fonts-dejavu-core
    qt6-wayland
)
package_packages=(
    dpkg-dev file
)
test_packages=(
    libgtest-dev googletest python3
    xvfb xauth x11-utils xdotool wmctrl openbox imagemagick
    weston qt6-wayland xkb-data
    dbus-x11 dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng libao4
    desktop-file-utils lintian appstream man-db
    clang libclang-rt-14-dev clang-format
    gdb
    weston
    acl attr dosfstools fusefat
    qt6-gtk-platformtheme
)

packages=("${build_packages[@]}")
case "${1:-build}" in
    package) packages+=("${package_packages[@]}") ;;
    test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installation des paquets manquants : ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
