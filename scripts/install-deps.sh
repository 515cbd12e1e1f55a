#!/usr/bin/env bash
# Installs the Debian 12 packages nimbra needs.
#   install-deps.sh [--test]   everything: build, run, test, benchmark and fuzz
#   install-deps.sh --build    only what building and running nimbra and
#                              scripts/example.sh (its picture) need
# Idempotent: when every package is already there it prints nothing and exits 0.
# While another process holds the package manager's lock it waits (up to five
# minutes), saying so once on stderr.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  libssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libtiff-dev libwebp-dev libfreetype-dev libfontconfig-dev libicu-dev
  libpugixml-dev
  # The compact PDF profile's font subsets (hb-subset).
  libharfbuzz-dev
  # The CFDI stamp's QR code.
  libqrencode-dev
  fonts-urw-base35
  # scripts/make-example-invoice.py
  python3
  # scripts/example.sh draws the invoice's first page with pdftoppm.
  poppler-utils
)
test_packages=(
  clang libclang-rt-14-dev
  openssl libgtest-dev libgmock-dev libbenchmark-dev
  # The benchmarks' reference PDF writers.
  libhpdf-dev libcairo2-dev
  qpdf mupdf-tools valgrind
  # Test fixtures: ImageMagick writes every raster format, LibreOffice Draw
  # writes WMF and EMF from SVG drawings.
  imagemagick libreoffice-draw
  # OCR reads the rich-text blocks back from a rendered invoice page.
  tesseract-ocr tesseract-ocr-eng
  # The CFDI stamp's QR code read back from a rendered page.
  zbar-tools
  # The last-resort font tests: a folder holding only DejaVu fonts.
  fonts-dejavu-core
  # The man pages' check (groff) and reader (man -l).
  groff-base man-db
  # The compact PDF read by Ghostscript (txtwrite) and by pdf.js (tests/pdfjs,
  # on Node.js; npm installs it, below).
  ghostscript nodejs
)

# The lock files of dpkg and apt. NIMBRA_DEPS_LOCK_FILES (paths separated by
# spaces) and NIMBRA_DEPS_LOCK_WAIT (seconds) replace them and the wait, for
# the test of the wait.
lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
if [ -n "${NIMBRA_DEPS_LOCK_FILES:-}" ]; then
  read -r -a lock_files <<<"$NIMBRA_DEPS_LOCK_FILES"
fi
lock_wait=${NIMBRA_DEPS_LOCK_WAIT:-300}

# Whether a process holds a lock (fcntl, as dpkg and apt take it, or flock) on
# the file: /proc/locks names the file by device and inode.
lock_held() {
  local dev inode
  read -r dev inode < <(stat -L -c '%d %i' "$1" 2>/dev/null) || return 1
  local id
  id=$(printf '%02x:%02x:%d' $(((dev >> 8) & 0xfff | ((dev >> 32) & ~0xfff))) \
    $(((dev & 0xff) | ((dev >> 12) & ~0xff))) "$inode")
  awk -v id="$id" '{ for (i = 1; i <= NF; i++) if ($i == id) found = 1 } END { exit !found }' /proc/locks
}

# Returns once no lock file is held, or fails after the wait.
wait_for_package_locks() {
  local waited=0 told=0 file held
  while :; do
    held=
    for file in "${lock_files[@]}"; do
      if lock_held "$file"; then
        held=$file
        break
      fi
    done
    [ -z "$held" ] && return 0
    if [ $waited -ge "$lock_wait" ]; then
      echo "install-deps: $held is still locked after $lock_wait s; try again when the other package manager is done" >&2
      return 1
    fi
    if [ $told -eq 0 ]; then
      echo "install-deps: waiting for another package manager to release $held (up to $lock_wait s)" >&2
      told=1
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

# The test-only npm packages (tests/pdfjs: pdf.js at the version its lock
# pins), into tests/pdfjs/node_modules; nothing when that version is there.
install_npm_test_packages() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/pdfjs"
  local wanted installed=
  wanted=$(sed -n 's/.*"pdfjs-dist": *"\([^"]*\)".*/\1/p' "$dir/package.json")
  if [ -f "$dir/node_modules/pdfjs-dist/package.json" ]; then
    installed=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$dir/node_modules/pdfjs-dist/package.json" | head -n 1)
  fi
  [ -n "$wanted" ] && [ "$installed" = "$wanted" ] && return 0
  echo "install-deps: installing pdfjs-dist $wanted in tests/pdfjs" >&2
  # Its optional canvas packages only draw; the text and warnings need none.
  (cd "$dir" && npm ci --omit=optional --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
}

main() {
  local packages=("${build_packages[@]}") npm_packages=0
  case "${1:-}" in
    "" | --test)
      packages+=("${test_packages[@]}")
      npm_packages=1
      # A Node.js without npm (Debian's own) gets Debian's npm.
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      ;;
    --build) ;;
    *)
      echo "usage: scripts/install-deps.sh [--build | --test]" >&2
      exit 64
      ;;
  esac

  local missing=() p
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    [ $npm_packages -eq 1 ] && install_npm_test_packages
    exit 0
  fi

  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run this script as root (or with sudo) to install them" >&2
    exit 1
  fi

  echo "install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  wait_for_package_locks
  # apt waits on its own as well, should another process take a lock between
  # the check and apt's start.
  apt-get -o DPkg::Lock::Timeout="$lock_wait" update -qq >/dev/null
  apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  if [ $npm_packages -eq 1 ]; then install_npm_test_packages; fi
}

# Sourced (by its test), it only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
