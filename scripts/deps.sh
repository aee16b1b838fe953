#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libdeflate-dev libxlsxwriter-dev libcurl4-openssl-dev
  libcairo2-dev libpango1.0-dev libpng-dev libjpeg62-turbo-dev libgif-dev fonts-dejavu-extra
  libgtest-dev libgmock-dev libbenchmark-dev uuid-dev
  libmuparser-dev
  fonts-liberation fonts-dejavu-core
  tzdata locales
  nginx python3-pyftpdlib openssl
  python3-openpyxl libreoffice-calc-nogui nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "deps.sh: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Locale tests need a comma-decimal locale and a plain UTF-8 one.
for loc in de_DE en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO localedef -i "$loc" -f UTF-8 "${loc}.UTF-8" || echo "deps.sh: could not build ${loc}.UTF-8" >&2
  fi
done
