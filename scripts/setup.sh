#!/usr/bin/env bash
# Installs the Debian packages the build, the package (scripts/package.sh) and the tests need;
# only what is missing.
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev qt6-base-private-dev libqt6sql6-sqlite unixodbc-dev tdsodbc libssl-dev openssl
          libsqliteodbc libsqlite3-dev libbenchmark-dev xvfb xauth fonts-liberation2
          fonts-wine libqt6svg6 python3-pymssql qt6-translations-l10n openbox xdotool x11-utils libxcb1-dev libxfixes-dev
          tzdata locales dpkg-dev lintian desktop-file-utils appstream man-db strace)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
