#!/usr/bin/env bash
# Installs the Debian packages that Phonodex needs and that are missing.
#   setup.sh build    what building and running need
#   setup.sh package  that, plus what building the Debian package needs
#   setup.sh test     all of that, plus what the whole test suite needs
# As a user other than root it installs through sudo; without sudo it prints the apt-get
# line to run as root and exits with code 3.
set -euo pipefail

build_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libxcb1-dev
    libglib2.0-dev libx11-dev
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
    gdb git
    weston
    acl attr dosfstools fusefat
    e2fsprogs xfsprogs btrfs-progs util-linux
    gsettings-desktop-schemas
    mutter xwayland qt6-gtk-platformtheme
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

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        # Debian installs no sudo when a root password was set at installation.
        {
            echo "setup.sh : il manque les paquets Debian ${missing[*]}, et sudo n'est pas installé"
            echo "pour les installer. Installez-les en root (après « su - » par exemple) :"
            echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
            echo "puis relancez la commande."
        } >&2
        exit 3
    fi
    as_root=(sudo)
fi
echo "Installation des paquets manquants : ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
