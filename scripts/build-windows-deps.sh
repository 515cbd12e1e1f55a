#!/usr/bin/env bash
# Cross-builds nimbra's dependencies for 32-bit Windows (i686, MinGW-w64 GCC,
# POSIX thread model) as static libraries from Debian's own source packages,
# so nimbra.dll imports nothing but Windows system DLLs.
#
# The prefix is cached outside the repository, keyed by the source versions
# and this script's content:
#   ${NIMBRA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nimbra/windows-deps}/<key>
# A warm run only checks the cache. The last line on stdout is the prefix's
# absolute path; progress goes to stderr, build logs to files.
#
# Environment:
#   NIMBRA_WINDOWS_DEPS_CACHE  cache folder (see above)
#   NIMBRA_WINDOWS_DEPS_JOBS   parallel jobs (default: nproc)
#   NIMBRA_WINDOWS_DEPS_KEEP   1 keeps the work folder after a successful build
set -euo pipefail

script="$(readlink -f "${BASH_SOURCE[0]}")"
root="$(cd "$(dirname "$script")/.." && pwd)"
toolchain="$root/cmake/toolchain-i686-w64-mingw32.cmake"
wine_run="$root/scripts/wine-run.sh"
cache="${NIMBRA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nimbra/windows-deps}"
jobs="${NIMBRA_WINDOWS_DEPS_JOBS:-$(nproc)}"
host=i686-w64-mingw32

say() { echo "build-windows-deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

# --- Packages on the build machine -------------------------------------------

build_packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-i686-dev libz-mingw-w64-dev
  wine wine32:i386 wine64
  dpkg-dev cmake ninja-build meson pkg-config gperf nasm
  autoconf automake libtool make perl python3 xz-utils
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Runs an apt/dpkg command, waiting (up to about five minutes) while another
# process holds the dpkg or apt lists lock.
with_apt_lock() {
  local err tries=0
  err="$(mktemp)"
  until "$@" >/dev/null 2>"$err"; do
    if grep -qiE 'could not get lock|unable to acquire|lock.*held|is another process using it' "$err" \
        && [ $tries -lt 60 ]; then
      [ $tries -eq 0 ] && say "waiting for another apt/dpkg process to finish"
      tries=$((tries + 1))
      sleep 5
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return 1
  done
  rm -f "$err"
}

install_build_packages() {
  local missing=() p
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" -eq 0 ] || die "i386 architecture missing (for wine32): run as root"
    say "adding the i386 architecture (for wine32)"
    with_apt_lock dpkg --add-architecture i386
  fi
  for p in "${build_packages[@]}"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || die "missing packages: ${missing[*]} (run as root to install them)"
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  with_apt_lock apt-get -o DPkg::Lock::Timeout=300 update -qq
  with_apt_lock apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
}

install_build_packages

# --- Source versions and the cache key -----------------------------------------

# Source package and the Linux -dev package whose version it is pinned to.
sources=(
  mingw-w64:mingw-w64-i686-dev
  openssl:libssl-dev
  expat:libexpat1-dev
  freetype:libfreetype-dev
  fontconfig:libfontconfig-dev
  harfbuzz:libharfbuzz-dev
  pugixml:libpugixml-dev
  libpng1.6:libpng-dev
  libjpeg-turbo:libjpeg62-turbo-dev
  giflib:libgif-dev
  tiff:libtiff-dev
  libwebp:libwebp-dev
  qrencode:libqrencode-dev
  googletest:libgtest-dev
)
declare -A version=()

mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"

# Private apt setup: own sources list, state and cache, so the system's apt
# configuration is left alone.
apt_dir="$cache/apt"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State=$apt_dir/state"
  -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root
)
apt_updated=0

# The mirrors of the machine's own sources, for the deb-src entries.
mirror_of() {  # suite-suffix ("" or "-security")
  local want="$1" files f uri
  files=$(ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  for f in $files; do
    case "$f" in
      *.sources)
        uri=$(awk -v want="bookworm$want" '
          /^URIs:/ { u = $2 }
          /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == want) found = u }
          /^$/ { u = "" }
          END { print found }' "$f") ;;
      *)
        uri=$(awk -v want="bookworm$want" '
          $1 ~ /^deb(-src)?$/ {
            i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
            if ($(i + 1) == want) { print $i; exit }
          }' "$f") ;;
    esac
    [ -n "$uri" ] && { echo "${uri%/}"; return; }
  done
  if [ -z "$want" ]; then echo http://deb.debian.org/debian; else echo http://deb.debian.org/debian-security; fi
}

apt_update() {
  [ $apt_updated -eq 1 ] && return
  local main security key=/usr/share/keyrings/debian-archive-keyring.gpg
  main="$(mirror_of "")"
  security="$(mirror_of -security)"
  mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  {
    echo "deb-src [signed-by=$key] $main bookworm main"
    echo "deb-src [signed-by=$key] $main bookworm-updates main"
    echo "deb-src [signed-by=$key] $security bookworm-security main"
  } >"$apt_dir/sources.list"
  apt-get "${apt_opts[@]}" -qq update >/dev/null 2>"$apt_dir/update.log" \
    || { cat "$apt_dir/update.log" >&2; die "apt-get update of the source index failed"; }
  apt_updated=1
}

srcdir="$cache/sources"

# Versions of $1 in the source index, newest first.
archive_versions() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null \
    | awk -v p="$1" '/^Package:/ { ok = ($2 == p) } ok && /^Version:/ { print $2 }' \
    | sort -u | sort -r -V
}

# Version of the .dsc that `apt-get source $1` would fetch, or nothing.
source_version() {
  apt-get "${apt_opts[@]}" source --print-uris "$1" 2>/dev/null \
    | awk -F"'" '$2 ~ /\.dsc$/ { print $2 }' | sed -E 's/.*_([^_]+)\.dsc$/\1/; s/%2[bB]/+/g; s/%7[eE]/~/g' \
    | head -n1
}

# Downloads a source package into the cache (once); fails when the archive
# lists it but does not serve it.
# A source whose Debian part the mirror does not serve may still build from its
# upstream tarball when it is listed in upstream_only_ok (no Debian patches).
upstream_only_ok=(qrencode)
fetch() {  # src version
  [ -f "$srcdir/${1}_${2#*:}.dsc" ] && return 0
  [ -f "$srcdir/${1}_${2#*:}.upstream-only" ] && return 0
  mkdir -p "$srcdir"
  if (cd "$srcdir" && apt-get "${apt_opts[@]}" -qq source --download-only "$1=$2") \
      >>"$srcdir/fetch.log" 2>&1; then
    return 0
  fi
  # A half-fetched package must not pass for a fetched one later.
  rm -f "$srcdir/${1}_${2#*:}.dsc"
  local upstream="${2#*:}" ok
  upstream="${upstream%-*}"
  for ok in "${upstream_only_ok[@]}"; do
    if [ "$ok" = "$1" ] && compgen -G "$srcdir/${1}_${upstream}.orig.tar.*" >/dev/null; then
      say "warning: $1 $2: the Debian part is not served; building its upstream tarball"
      touch "$srcdir/${1}_${2#*:}.upstream-only"
      return 0
    fi
  done
  return 1
}

# "source installed-dev-version" lines ("-" when the -dev package is absent).
pins() {
  local entry dev
  for entry in "${sources[@]}"; do
    dev="${entry#*:}"
    if installed "$dev"; then
      echo "${entry%%:*} $(dpkg-query -W -f='${source:Version}' "$dev")"
    else
      echo "${entry%%:*} -"
    fi
  done
}

# Picks each source's version: the installed -dev package's, else bookworm's;
# when the archive does not serve that one, the newest it does serve.
resolve_versions() {
  local src v c
  apt_update
  while read -r src v; do
    [ "$v" = - ] && v="$(source_version "$src/bookworm")"
    for c in $v $(archive_versions "$src"); do
      if fetch "$src" "$c"; then
        [ "$c" = "$v" ] || say "warning: $src $v is not downloadable, using $c"
        version[$src]="$c"
        continue 2
      fi
    done
    tail -n 5 "$srcdir/fetch.log" >&2
    die "no downloadable source package for $src"
  done < <(pins)
}

cache_key() {
  local entry
  {
    for entry in "${sources[@]}"; do echo "${entry%%:*} ${version[${entry%%:*}]}"; done
    cat "$script" "$root"/scripts/windows-deps/*.patch
  } | sha256sum | cut -c1-16
}

stamp=.nimbra-windows-deps-complete
finish_if_cached() {
  local prefix="$cache/$(cache_key)"
  if [ -f "$prefix/$stamp" ] && [ ! -L "$prefix" ]; then
    echo "$prefix"
    exit 0
  fi
}

# The versions chosen for the installed -dev packages are remembered, so a
# warm run needs neither the network nor apt.
memo="$cache/resolved/$(pins | sha256sum | cut -c1-16)"
load_memo() {
  local src v
  [ -f "$memo" ] || return 1
  while read -r src v; do version[$src]="$v"; done <"$memo"
}
if load_memo; then finish_if_cached; fi

# Only one builder per cache at a time.
exec 8>"$cache/.lock"
flock 8
if load_memo; then finish_if_cached; fi
resolve_versions
mkdir -p "$cache/resolved"
for entry in "${sources[@]}"; do echo "${entry%%:*} ${version[${entry%%:*}]}"; done >"$memo.new"
mv -f "$memo.new" "$memo"
finish_if_cached

key="$(cache_key)"
prefix="$cache/$key"
staging="$cache/$key.tmp"

# --- Work folders ---------------------------------------------------------------

work="$(mktemp -d "${TMPDIR:-/tmp}/nimbra-windows-deps.XXXXXX")"
logs="$work/logs"
mkdir -p "$logs" "$work/build"
on_exit() {
  local rc=$?
  if [ $rc -ne 0 ]; then
    [ -L "$prefix" ] && rm -f "$prefix"
    rm -rf "$staging"
    say "failed; work folder kept: $work"
  elif [ "${NIMBRA_WINDOWS_DEPS_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  fi
}
trap on_exit EXIT

# Builds install with the final prefix, which points at the staging folder
# until everything is done: every path written into .pc, CMake and binary
# files is the final one, and the last step is a rename.
# Leftovers of interrupted runs (no other builder runs: the lock is held).
for old in "$cache"/*.tmp; do
  [ -e "$old" ] || continue
  rm -rf "$old"
  [ -L "${old%.tmp}" ] && rm -f "${old%.tmp}"
done
[ -e "$prefix" ] && rm -rf "$prefix"   # incomplete, without its stamp
mkdir -p "$staging"
ln -s "$key.tmp" "$prefix"
cd "$work"

current_log=""
run() {  # logname command...
  current_log="$logs/$1.log"
  shift
  if ! "$@" >>"$current_log" 2>&1; then
    say "command failed: $*"
    say "last lines of $current_log:"
    tail -n 40 "$current_log" >&2
    exit 1
  fi
}

# Unpacks a fetched source package with Debian's
# patches applied; prints the source folder.
unpack() {  # src
  local src="$1" v="${version[$1]}" dsc dir
  dsc="$srcdir/${src}_${v#*:}.dsc"
  dir="$work/src/$src"
  rm -rf "$dir"
  mkdir -p "$work/src"
  if [ -f "$srcdir/${src}_${v#*:}.upstream-only" ]; then
    local upstream="${v#*:}"
    mkdir -p "$dir"
    tar -xf "$(compgen -G "$srcdir/${src}_${upstream%-*}.orig.tar.*" | head -n1)" -C "$dir" --strip-components=1 \
      || die "unpacking $src failed"
    echo "$dir"
    return
  fi
  dpkg-source -x "$dsc" "$dir" >>"$logs/unpack-$src.log" 2>&1 \
    || { tail -n 20 "$logs/unpack-$src.log" >&2; die "unpacking $src failed"; }
  echo "$dir"
}

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
export PKG_CONFIG_PATH=""
export PKG_CONFIG_SYSROOT_DIR=""
cc="$host-gcc-posix"
cxx="$host-g++-posix"

cmake_build() {  # name srcdir cmake-args...
  local name="$1" src="$2" b="$work/build/$1"
  shift 2
  run "$name" cmake -S "$src" -B "$b" -G Ninja --no-warn-unused-cli \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNIMBRA_WINDOWS_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  run "$name" cmake --build "$b" -j "$jobs"
  run "$name" cmake --install "$b"
}

building() { say "building $1 ${version[$1]}"; }

# --- zlib: Debian's MinGW package, copied in so the prefix is self-contained ----

mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$prefix/bin"
cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$prefix/include/"
cp /usr/$host/lib/libz.a "$prefix/lib/"
zlib_version="$(sed -nE 's/^#define ZLIB_VERSION "([^"]+)".*/\1/p' "$prefix/include/zlib.h")"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $zlib_version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF

# --- winpthreads -------------------------------------------------------------------

# The POSIX thread layer that GCC's POSIX thread model links into every binary,
# rebuilt from the toolchain's own source with one patch: a function that the
# DLL's entry point calls on FreeLibrary to give back the layer's thread
# records, handles, locks and TLS index (scripts/windows-deps/). The link
# finds it in the prefix before the toolchain's copy (cmake/NimbraWindows.cmake).
build_winpthreads() {
  building mingw-w64
  local s b="$work/build/winpthreads" patch
  s="$(unpack mingw-w64)"
  for patch in "$root"/scripts/windows-deps/winpthreads-*.patch; do
    run winpthreads patch -p1 -d "$s" -i "$patch"
  done
  mkdir -p "$b"
  (cd "$b" && run winpthreads "$s/mingw-w64-libraries/winpthreads/configure" --host=$host \
      --prefix="$b/install" --disable-shared --enable-static CC="$cc" CFLAGS="-O2 -g")
  run winpthreads make -C "$b" -j "$jobs"
  run winpthreads make -C "$b" install
  # GCC's specs ask for -lpthread; both names are the same archive.
  install -m 644 "$b/install/lib/libwinpthread.a" "$prefix/lib/libwinpthread.a"
  install -m 644 "$b/install/lib/libwinpthread.a" "$prefix/lib/libpthread.a"
  "$host-nm" "$prefix/lib/libpthread.a" | grep ' T ___winpthreads_release_module$' >/dev/null \
    || die "winpthreads: the release function is missing"
}

# --- OpenSSL ------------------------------------------------------------------------

build_openssl() {
  building openssl
  local s b="$work/build/openssl" win="C:/Program Files (x86)"
  s="$(unpack openssl)"
  # Debian's pic patch makes the x86 assembly position-independent the ELF
  # way (GOT relocations), which COFF cannot represent.
  run openssl patch -R -p1 -d "$s" -i "$s/debian/patches/pic.patch"
  mkdir -p "$b"
  # no-module puts the legacy provider into libcrypto.
  (cd "$b" && run openssl "$s/Configure" mingw no-shared no-module no-tests \
      --cross-compile-prefix="$host-" --prefix="$prefix" --libdir=lib \
      -O2 CC=gcc-posix CXX=g++-posix)
  grep -q '"STATIC_LEGACY"' "$b/configdata.pm" || die "OpenSSL: legacy provider not built into libcrypto"
  # The configuration, engine and module folders libcrypto looks in at run
  # time: Windows folders only administrators can write (OpenSSL's own
  # defaults for 32-bit Windows), never build paths.
  run openssl make -C "$b" -j "$jobs" \
    OPENSSLDIR="$win/Common Files/SSL" \
    ENGINESDIR="$win/OpenSSL/lib/engines-3" MODULESDIR="$win/OpenSSL/lib/ossl-modules"
  run openssl make -C "$b" install_sw
  # Its configuration file, for the openssl program the tests run under Wine
  # (OPENSSL_CONF); the library itself reads none unless a host asks.
  install -D -m 644 "$s/apps/openssl.cnf" "$prefix/ssl/openssl.cnf"
}

# --- expat, FreeType, fontconfig ---------------------------------------------------

build_expat() {
  building expat
  local s
  s="$(unpack expat)"
  [ -f "$s/expat/CMakeLists.txt" ] && s="$s/expat"
  # Debian's fixes test `#if XML_DTD == 1`, as the autotools header defines
  # it; give the CMake header the same values.
  sed -i -E 's/^#cmakedefine (XML_DTD|XML_NS)$/#cmakedefine \1 1/' "$s/expat_config.h.cmake"
  cmake_build expat "$s" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=ON
  # A static expat must not be declared dllimport by its users.
  sed -i -E '/^Cflags:/{/XML_STATIC/!s/$/ -DXML_STATIC/}' "$prefix/lib/pkgconfig/expat.pc"
}

build_freetype() {
  building freetype
  local s
  s="$(unpack freetype)"
  cmake_build freetype "$s" \
    -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
}

build_fontconfig() {
  building fontconfig
  local s cross="$work/build/meson-cross.ini"
  s="$(unpack fontconfig)"
  cat >"$cross" <<EOF
[binaries]
c = '$cc'
cpp = '$cxx'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'
exe_wrapper = '$wine_run'

[properties]
pkg_config_libdir = ['$prefix/lib/pkgconfig', '$prefix/share/pkgconfig']

[host_machine]
system = 'windows'
cpu_family = 'x86'
cpu = 'i686'
endian = 'little'
EOF
  run fontconfig meson setup "$work/build/fontconfig" "$s" --cross-file "$cross" \
    --prefix="$prefix" --libdir=lib --buildtype=release -Doptimization=2 \
    --default-library=static --wrap-mode=nofallback \
    -Ddoc=disabled -Dtests=disabled -Dtools=disabled -Dnls=disabled -Dcache-build=disabled
  run fontconfig meson compile -C "$work/build/fontconfig" -j "$jobs"
  run fontconfig meson install -C "$work/build/fontconfig" --no-rebuild
}

# HarfBuzz for its subsetter (the compact PDF profile's fonts) alone: no glib,
# ICU, FreeType or system font backends, no tools.
build_harfbuzz() {
  building harfbuzz
  local s cross="$work/build/meson-cross-cxx.ini"
  s="$(unpack harfbuzz)"
  # C++: meson's test programs run under Wine, so they carry their runtime.
  { cat "$work/build/meson-cross.ini"; printf '\n[built-in options]\ncpp_link_args = %s\n' \
      "['-static', '-static-libgcc', '-static-libstdc++']"; } >"$cross"
  run harfbuzz meson setup "$work/build/harfbuzz" "$s" --cross-file "$cross" \
    --prefix="$prefix" --libdir=lib --buildtype=release -Doptimization=2 \
    --default-library=static --wrap-mode=nofallback \
    -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled -Dicu=disabled \
    -Dgraphite2=disabled -Dfreetype=disabled -Dgdi=disabled -Ddirectwrite=disabled \
    -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled
  run harfbuzz meson compile -C "$work/build/harfbuzz" -j "$jobs"
  run harfbuzz meson install -C "$work/build/harfbuzz" --no-rebuild
}

# --- XML, images, tests ------------------------------------------------------------

build_pugixml() {
  building pugixml
  local s
  s="$(unpack pugixml)"
  cmake_build pugixml "$s" -DPUGIXML_BUILD_TESTS=OFF
}

build_libpng() {
  building libpng1.6
  local s
  s="$(unpack libpng1.6)"
  cmake_build libpng "$s" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=ON
}

build_libjpeg() {
  building libjpeg-turbo
  local s
  s="$(unpack libjpeg-turbo)"
  # Its own GNUInstallDirs takes a relative libdir as relative to the current
  # folder, not the prefix.
  cmake_build libjpeg "$s" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_12BIT=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm -DREQUIRE_SIMD=ON
}

build_giflib() {
  building giflib
  local s b="$work/build/giflib" f objs=()
  s="$(unpack giflib)"
  mkdir -p "$b"
  # Its build is a plain Makefile for Unix shared libraries: compile the
  # library sources here.
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    [ -f "$s/$f.c" ] || continue
    run giflib "$cc" -O2 -c "$s/$f.c" -I"$s" -o "$b/$f.o"
    objs+=("$b/$f.o")
  done
  rm -f "$prefix/lib/libgif.a"
  run giflib "$host-ar" rcs "$prefix/lib/libgif.a" "${objs[@]}"
  install -m 644 "$s/gif_lib.h" "$prefix/include/gif_lib.h"
}

build_tiff() {
  building tiff
  local s
  s="$(unpack tiff)"
  cmake_build tiff "$s" \
    -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dpixarlog=ON \
    -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF \
    -Dcxx=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON
}

build_libwebp() {
  building libwebp
  local s
  s="$(unpack libwebp)"
  cmake_build libwebp "$s" \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DWEBP_BUILD_LIBWEBPMUX=ON
}

build_qrencode() {
  building qrencode
  local s
  s="$(unpack qrencode)"
  # The library only: the tools need libpng and getopt. (It finds no POSIX
  # threads here, so nimbra makes its first code once before any other.)
  cmake_build qrencode "$s" -DWITH_TOOLS=NO -DWITH_TESTS=NO -DWITHOUT_PNG=YES
}

build_googletest() {
  building googletest
  local s
  s="$(unpack googletest)"
  cmake_build googletest "$s" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_winpthreads
build_openssl
build_expat
build_freetype
build_fontconfig
build_harfbuzz
build_pugixml
build_libpng
build_libjpeg
build_giflib
build_tiff
build_libwebp
build_qrencode
build_googletest

# --- Checks and finishing -------------------------------------------------------------

rm -f "$prefix"/lib/*.la
# OpenSSL's empty engine and module folders; libpng's CMake export set, which
# no package configuration file refers to; documentation.
rmdir "$prefix/lib/engines-3" "$prefix/lib/ossl-modules" 2>/dev/null || true
rm -rf "$prefix/lib/libpng" "$prefix/share/doc" "$prefix/share/man"
if find "$prefix/lib" -mindepth 1 -maxdepth 1 ! -name '*.a' ! -name pkgconfig ! -name cmake | grep -q .; then
  find "$prefix/lib" -mindepth 1 -maxdepth 1 ! -name '*.a' ! -name pkgconfig ! -name cmake >&2
  die "unexpected files in lib/"
fi
find "$prefix" -iname '*.dll' -o -iname '*.dll.a' | grep -q . && die "a DLL got into the prefix"

# The openssl program under Wine: key generation, PKCS#8 with 3DES and RC4 from
# the built-in legacy provider.
say "checking openssl.exe under Wine"
ossl_check() (
  # Runs in an `if` context where set -e is off: chain explicitly.
  ossl() { "$wine_run" "$prefix/bin/openssl.exe" "$@"; }
  key=000102030405060708090a0b0c0d0e0f
  mkdir -p "$work/openssl-check" && cd "$work/openssl-check" &&
  ossl version &&
  ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out key.pem &&
  ossl pkcs8 -topk8 -v2 des3 -in key.pem -out key.p8 -passout pass:nimbra &&
  ossl pkcs8 -in key.p8 -passin pass:nimbra -out back.pem &&
  cmp <(tr -d '\r' <key.pem) <(tr -d '\r' <back.pem) &&
  printf 'nimbra' >plain.txt &&
  ossl enc -rc4 -provider legacy -provider default -K $key -in plain.txt -out rc4.bin &&
  ossl enc -d -rc4 -provider legacy -provider default -K $key -in rc4.bin -out rc4.txt &&
  cmp plain.txt rc4.txt &&
  ossl list -providers -provider legacy -provider default
)
run openssl-check ossl_check

# Relocatable pkg-config files: every path relative to the file's own folder.
for pc in "$prefix"/lib/pkgconfig/*.pc "$prefix"/share/pkgconfig/*.pc; do
  [ -f "$pc" ] || continue
  grep -q '^prefix=' "$pc" || sed -i "1i prefix=$prefix" "$pc"
  sed -i -e "s|^prefix=.*|prefix=\${pcfiledir}/../..|" \
         -e "/^prefix=/!s|$prefix|\${prefix}|g" "$pc"
done

if grep -rl -- "$key.tmp" "$staging" | grep -q .; then
  grep -rl -- "$key.tmp" "$staging" >&2
  die "build paths leaked into the prefix"
fi

{
  echo "key $key"
  for entry in "${sources[@]}"; do echo "${entry%%:*} ${version[${entry%%:*}]}"; done
  echo "zlib $zlib_version (libz-mingw-w64-dev)"
  echo "compiler $($cxx -dumpfullversion)"
} >"$staging/VERSIONS"
date -u +%FT%TZ >"$staging/$stamp"
rm -f "$prefix"
mv -T "$staging" "$prefix"
echo "$prefix"
