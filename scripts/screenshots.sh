#!/usr/bin/env bash
# Takes docs/main-window.png (the main window after a scheduled run that failed),
# docs/weekday-dialog.png, docs/exclude-dialog.png and docs/restore-window.png with the built program, in a Wine prefix and on an
# Xvfb display of their own. Under Xvfb there is no window manager, so Wine is
# told to draw the windows' captions and frames itself.
set -euo pipefail
DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$DIR/env.sh"
bash "$DIR/build.sh" >/dev/null

export WINEPREFIX="$BUILD/screenshot-prefix"
export DISPLAY=:79
SHOTS="$BUILD/screenshots"
CAPTION="クラバン Ver1.13"
PROFILE='HKCU\Software\Kumoriza\Kuraban'
DATA="$WINEPREFIX/drive_c/ProgramData/クラバン"
mkdir -p "$SHOTS" "$ROOT/docs"

Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
PROGRAM_PID=""
cleanup() {
  [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

helper() { wine "$BUILD/window_helper.exe" "$@"; }

rm -rf "$WINEPREFIX"
ensure_prefix
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
# The web panel asks a closed local port, so nothing goes out to the network.
wine reg add "$PROFILE\\WebHost" /v PanelHost /d 127.0.0.1:9 /f >/dev/null 2>&1

# One folder that copies and one that no longer exists, so that the run fails.
mkdir -p "$WINEPREFIX/drive_c/資料/見積書" "$DATA"
echo "2024" > "$WINEPREFIX/drive_c/資料/見積書/一覧.txt"
printf 'C:\\資料\r\nC:\\写真\r\n' | iconv -f UTF-8 -t CP932 > "$DATA/BackUpFileList.TXT"

# Either window of the screen, cut out of the whole screen.
shoot() {
  local geometry
  geometry="$(helper rect "$1" | tr -d '\r')"
  sleep 1
  import -window root "$SHOTS/screen.png"
  convert "$SHOTS/screen.png" -crop "$geometry" +repage "$2"
  echo "Wrote $2 ($geometry)" >&2
}

start_program() {
  wine "$BUILD/Kuraban.exe" >/dev/null 2>&1 &
  PROGRAM_PID=$!
  helper rect "$CAPTION" >/dev/null
}

end_program() {
  helper click "$CAPTION" 1010
  wait "$PROGRAM_PID" || true
  PROGRAM_PID=""
}

# The weekday dialog, opened from the stopped main window.
start_program
helper click "$CAPTION" 1016
shoot "曜日設定" "$ROOT/docs/weekday-dialog.png"
helper click "曜日設定" 2
helper click "$CAPTION" 1041
shoot "除外するファイルとフォルダ" "$ROOT/docs/exclude-dialog.png"
helper click "除外するファイルとフォルダ" 2
end_program

# The restore window over three dated backups of 資料, at one file's folder with
# that file's versions: 見積.xlsx changed once, 旧一覧.txt deleted after the last.
DATED="$DATA/BackUpFDate"
make_backup() {  # <stamp>: a copy of C:\資料, equal files linked to the backup before
  local earlier
  earlier="$(ls "$DATED" 2>/dev/null | tail -n 1)"
  mkdir -p "$DATED/$1"
  rsync -a ${earlier:+--link-dest="$DATED/$earlier/資料/"} "$WINEPREFIX/drive_c/資料/" "$DATED/$1/資料/"
}
SOURCE="$WINEPREFIX/drive_c/資料/見積書"
printf '見積 第1版' | iconv -f UTF-8 -t CP932 > "$SOURCE/見積.xlsx"
printf '旧一覧' | iconv -f UTF-8 -t CP932 > "$SOURCE/旧一覧.txt"
touch -d '2024-01-05 17:40' "$SOURCE/見積.xlsx" "$SOURCE/旧一覧.txt" "$SOURCE/一覧.txt"
make_backup 20240108090000
head -c 48213 /dev/urandom > "$SOURCE/見積.xlsx"
touch -d '2024-01-12 18:05' "$SOURCE/見積.xlsx"
make_backup 20240115090000
make_backup 20240122090000
rm "$SOURCE/旧一覧.txt"
start_program
helper click "$CAPTION" 1040
# The window catalogues the backups first, and then shows its place again.
helper rect "復元" >/dev/null
sleep 3
helper set-text "復元" 1102 'C:\資料\見積書\見積.xlsx'
helper enter "復元" 1102
sleep 2
shoot "復元" "$ROOT/docs/restore-window.png"
helper click "復元" 2
end_program
rm -rf "$DATED"/2024*

# A scheduled run at the current minute, started by the program itself, fails on
# the missing folder and leaves the error line red.
[ "$(date +%-S)" -lt 45 ] || sleep $((62 - $(date +%-S)))
wine reg add "$PROFILE\\AppStartType" /v AppStart /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$PROFILE\\BackupTimeType" /v Time /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$PROFILE\\BackupTimeType" /v Span /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine reg add "$PROFILE\\BackupPath" /v type /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$PROFILE\\TimeString" /v HourTimeString /d "$(date +%-H)" /f >/dev/null 2>&1
wine reg add "$PROFILE\\TimeString" /v MinutesTimeString /d "$(date +%-M)" /f >/dev/null 2>&1
start_program
helper wait-text "$CAPTION" 1026
shoot "$CAPTION" "$ROOT/docs/main-window.png"
end_program
