#!/usr/bin/env bash
# Runs a 32-bit Windows program under Wine, headless, in the project's private
# Wine prefix. A crash may hang in Wine's debugger, so every run has a time limit.
#   scripts/wine-run.sh PROGRAM [ARGS...]
#   scripts/wine-run.sh --start-server | --stop-server
set -euo pipefail
export WINEARCH=win32
export WINEPREFIX="${NIMBRA_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/nimbra/wine32}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Two first runs at once would both create the prefix: serialise that.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver -w; }
  flock -u 9
fi
# The library reads the fonts of the prefix's fonts folder, as on Windows, not
# the Unix ones: the fonts the tests need go there (copied once). A glob list
# in NIMBRA_WINE_FONTS names others (a prefix holding only DejaVu, say).
fonts_dir="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts_dir"
for font in ${NIMBRA_WINE_FONTS:-/usr/share/fonts/opentype/urw-base35/*.otf /usr/share/fonts/truetype/dejavu/*.ttf}; do
  name=${font##*/}
  if [ -f "$font" ] && [ ! -e "$fonts_dir/$name" ]; then
    cp "$font" "$fonts_dir/.$name.$$" && mv -f "$fonts_dir/.$name.$$" "$fonts_dir/$name" || true
  fi
done
case "${1:-}" in
  # A Wine server kept running between programs: without it every program
  # starts its own server and Wine's services (about half a second each), and
  # the first test to start them holds its test runner's output open until
  # the last program ends. Started with no output of anyone's attached.
  # Fails when the prefix has a server already (another run's, which that run
  # stops): only the run that started it may stop it.
  --start-server)
    wineserver -p </dev/null >/dev/null 2>&1 || exit 1
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
  --stop-server)
    wineserver -k 2>/dev/null || true
    exit 0
    ;;
esac
exec timeout --kill-after=10 "${NIMBRA_WINE_TIMEOUT:-600}" wine "$@"
