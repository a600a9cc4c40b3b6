#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Idempotent: only missing packages are installed, and the package index is
# refreshed once, only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ make pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins
  libsqlcipher-dev sqlcipher libzip-dev libcurl4-openssl-dev libssl-dev libssh2-1-dev libzxing-dev
  libgtest-dev libgmock-dev
  # run time
  fonts-dejavu-core xdg-utils qt6-translations-l10n
  # test tools and real peers
  vsftpd openssh-server openssh-client openssl poppler-utils unzip zip
  libxml2-utils passwd procps iproute2 zbar-tools
  # screenshots and tests that need a real X server
  xvfb xauth imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
