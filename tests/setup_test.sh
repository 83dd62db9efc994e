#!/usr/bin/env bash
# The setup as a user meets it: built, installed silently into a new Wine prefix,
# the installed program started from its Start menu shortcut and ended, then
# uninstalled silently. Every Wine call is bounded in time.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
SETUP="$(bash "$ROOT/scripts/package.sh")"
VERSION="${SETUP##*KurabanSetup-}"
VERSION="${VERSION%.exe}"
CAPTION="クラバン Ver$VERSION"

ensure_display
# A machine that has never seen the program.
export WINEPREFIX="$BUILD/setup-prefix"
rm -rf "$WINEPREFIX"
ensure_prefix
trap 'timeout 30 wineserver -k 2>/dev/null || true' EXIT

C="$WINEPREFIX/drive_c"
PROGRAM="C:\\Program Files\\クラバン"
PROGRAM_DIR="$C/Program Files/クラバン"
MENU_LINK="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/クラバン.lnk"
DATA="$C/ProgramData/クラバン"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kuraban'

failures=0
expect() {  # what, command...
  local what=$1; shift
  if ! "$@"; then echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
wine_for() {  # seconds, arguments of wine
  local seconds=$1; shift
  timeout "$seconds" wine "$@"
}
startup_link() { find "$C/users" -ipath '*/Start Menu/Programs/Startup/クラバン.lnk'; }
uninstall_entry() { wine_for 30 reg query "$KEY" | iconv -f CP932 -t UTF-8 | tr -d '\r'; }
# reg answers 1 for a missing key (and prints its message on standard output).
entry_missing() { local code=0; wine_for 30 reg query "$KEY" >/dev/null 2>&1 || code=$?; [ "$code" = 1 ]; }
has() { grep -qF -- "$2" <<<"$1"; }

wine_for 120 "$SETUP" /S || { echo "FAILED: silent install (exit code $?)" >&2; exit 1; }
expect "program installed" test -f "$PROGRAM_DIR/Kuraban.exe"
expect "uninstaller installed" test -f "$PROGRAM_DIR/uninstall.exe"
expect "Start menu shortcut" test -f "$MENU_LINK"
expect "Startup shortcut" test -n "$(startup_link)"
# (Wine's icacls changes no rights: the Users group's rights on it go unchecked here.)
expect "data folder" test -d "$DATA"
entry="$(uninstall_entry)"
for value in "DisplayName    REG_SZ    クラバン" "DisplayVersion    REG_SZ    $VERSION" \
             "Publisher    REG_SZ    Kumoriza" "DisplayIcon    REG_SZ    $PROGRAM\\Kuraban.exe,0" \
             "UninstallString    REG_SZ    \"$PROGRAM\\uninstall.exe\"" \
             "QuietUninstallString    REG_SZ    \"$PROGRAM\\uninstall.exe\" /S" "EstimatedSize    REG_DWORD    0x"; do
  expect "uninstall entry: $value" has "$entry" "$value"
done

# The program, started as a user starts it; its web panel asks a closed local port.
wine_for 30 reg add 'HKCU\Software\Kumoriza\Kuraban\WebHost' /v PanelHost /d 127.0.0.1:9 /f >/dev/null
wine_for 30 start /unix "$MENU_LINK"
expect "program window" wine_for 60 "$BUILD/window_helper.exe" rect "$CAPTION" >/dev/null
# While it runs, a silent setup does not go on and ends with 2. (The uninstaller
# asks the same, from the copy of itself it starts; no exit code comes back.)
code=0
wine_for 60 "$SETUP" /S || code=$?
expect "setup refused while the program runs (exit code $code)" test "$code" = 2
wine_for 30 "$BUILD/window_helper.exe" click "$CAPTION" 1010
expect "program ended by 終了" wine_for 60 "$BUILD/window_helper.exe" gone "$CAPTION"

# The uninstaller runs from a copy of itself in the temporary folder: wait for it.
expect "silent uninstall" wine_for 60 "$PROGRAM_DIR/uninstall.exe" /S
expect "uninstaller finished" timeout 120 wineserver -w
expect "program removed" test ! -e "$PROGRAM_DIR"
expect "Start menu shortcut removed" test ! -e "$MENU_LINK"
expect "Startup shortcut removed" test -z "$(startup_link)"
expect "uninstall entry removed" entry_missing
expect "data folder kept, with what the program made there" test -d "$DATA/BackUpA"

[ "$failures" = 0 ] || exit 1
echo "Setup test passed: $(basename "$SETUP")"
