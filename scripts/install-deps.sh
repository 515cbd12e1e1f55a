#!/usr/bin/env bash
# Installs everything nimbra needs to build, test, benchmark and fuzz on Debian 12.
# Idempotent: when every package is already there it prints nothing and exits 0.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libssl-dev openssl zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libtiff-dev libwebp-dev libfreetype-dev libfontconfig-dev libicu-dev
  libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
  # The benchmarks' reference PDF writer.
  libhpdf-dev
  fonts-urw-base35
  qpdf poppler-utils mupdf-tools python3 valgrind
  # Test fixtures: ImageMagick writes every raster format, LibreOffice Draw
  # writes WMF and EMF from SVG drawings.
  imagemagick libreoffice-draw
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root (or with sudo) to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
