# Sourced by the other scripts: the Wine environment of this checkout.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KURABAN_BUILD:-$ROOT/build}"
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
# Keep Wine from offering to install Mono and Gecko in a dialog.
export WINEDLLOVERRIDES="mscoree=;mshtml="
export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8

ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return; fi
  export DISPLAY=:77
  if ! xdpyinfo >/dev/null 2>&1; then
    echo "No display: starting Xvfb on $DISPLAY" >&2
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
}

# Makes the Wine prefix $WINEPREFIX when it is missing, and gives it, old or new,
# the settings the program is shown and tested with.
ensure_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1 || true
    # Unmanaged windows: without a window manager under Xvfb, Wine otherwise waits
    # seconds for every window it destroys.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    wineserver -w
  fi
  # The dialogs ask for ＭＳ Ｐゴシック, which Wine would replace by a wider font
  # that cuts their labels off; the IPA fonts have the metrics of ＭＳ Ｐゴシック and
  # ＭＳ ゴシック. The value names reach the registry whole because LANG is UTF-8.
  # The marker spares every later call a Wine start.
  local marker="$WINEPREFIX/.font-replacements"
  if [ ! -f "$marker" ]; then
    local key='HKCU\Software\Wine\Fonts\Replacements'
    wine reg add "$key" /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1 &&
      wine reg add "$key" /v 'ＭＳ ゴシック' /d IPAGothic /f >/dev/null 2>&1 &&
      touch "$marker"
  fi
}

# What both top-level commands do first: install, build, display and prefix.
prepare() {
  bash "$ROOT/scripts/install-deps.sh"
  bash "$ROOT/scripts/build.sh"
  ensure_display
  ensure_prefix
}
