#!/usr/bin/env bash
# Installs everything Mercalis needs to build, run and test (Debian 12, as root).
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root (it calls apt-get)" >&2
  exit 1
fi
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libjpeg62-turbo-dev libsqlite3-dev zlib1g-dev
  # packs the pictures the stored pages keep
  libzstd-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the plain PDF library the benchmarks measure the PDF writer against
  libhpdf-dev
  fonts-liberation2
  # independent readers the tests feed our output to
  qpdf poppler-utils emf2svg libwmf-bin fonts-urw-base35 python3
  # the word processor our users open RTF documents in, converting headless
  libreoffice-writer-nogui
  # a decimal-comma locale and the zone database, so number and date tests really run
  locales tzdata
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Number formatting must not follow the locale; the tests prove it under one with a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
