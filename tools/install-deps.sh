#!/usr/bin/env bash
# Installs the Debian 12 packages Velkor needs to build, test and run.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-tools-dev qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite
    xvfb xauth fonts-dejavu-core fonts-liberation2
    libxcb-damage0-dev
    qt6-svg-dev
    desktop-file-utils appstream man-db lintian dpkg-dev binutils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
