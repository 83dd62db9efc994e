#!/usr/bin/env bash
# Copy speed of a scheduled run against cp -r and Wine's xcopy, and what the idle
# program costs while it waits. Not a test: it prints figures to compare.
#   tree: 5,000 files of 4 KB in 50 folders, plus 10 files of 20 MB (bench/work/, git-ignored)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
WORK="$ROOT/bench/work"
# A prefix of its own, so the program's data folder and profile are the bench's.
export WINEPREFIX="$WORK/wineprefix"
mkdir -p "$WORK"
ensure_display
bash "$ROOT/scripts/build.sh" >/dev/null
ensure_prefix
# Keeps the server up between the timed runs (no ties to this script's output).
wineserver -p30 </dev/null >/dev/null 2>&1

TREE="$WORK/tree"
if [ ! -f "$TREE/.complete" ]; then
  echo "Building the tree in $TREE" >&2
  rm -rf "$TREE"
  for d in $(seq -w 0 49); do
    mkdir -p "$TREE/d$d"
    for f in $(seq -w 0 99); do head -c 4096 /dev/urandom >"$TREE/d$d/f$f.bin"; done
  done
  mkdir -p "$TREE/big"
  for f in $(seq -w 0 9); do head -c $((20 * 1024 * 1024)) /dev/urandom >"$TREE/big/large$f.bin"; done
  touch "$TREE/.complete"
fi
FILES=$(find "$TREE" -type f ! -name .complete | wc -l)

now() { date +%s.%N; }
report() {  # name seconds
  awk -v n="$1" -v s="$2" -v f="$FILES" 'BEGIN { printf "%-28s %8.2f s  %8.0f files/s\n", n, s, f / s }'
}
fresh() { rm -rf "$1"; mkdir -p "$1"; sync; }

fresh "$WORK/out-ours"
t0=$(now)
inner=$(wine "$BUILD/copy_bench.exe" "$(winepath -w "$TREE")" "$(winepath -w "$WORK/out-ours")" | tr -d '\r')
ours=$(echo "$(now) - $t0" | bc)

fresh "$WORK/out-cp"
t0=$(now); cp -r "$TREE" "$WORK/out-cp/"; cp_time=$(echo "$(now) - $t0" | bc)

fresh "$WORK/out-xcopy"
t0=$(now)
wine xcopy /E /I /Q "$(winepath -w "$TREE")" "$(winepath -w "$WORK/out-xcopy/tree")" >/dev/null
xcopy_time=$(echo "$(now) - $t0" | bc)

for out in out-ours/BackUpA/tree out-cp/tree out-xcopy/tree; do
  copied=$(find "$WORK/$out" -type f ! -name .complete | wc -l)
  [ "$copied" -eq "$FILES" ] || echo "warning: $out holds $copied of $FILES files" >&2
done

echo "Copy of $FILES files ($(du -sh "$TREE" | cut -f1)):"
report "ours (copy_bench, wall)" "$ours"
echo "  of which the shell copy itself: ${inner} s"
report "cp -r" "$cp_time"
report "wine xcopy /E" "$xcopy_time"
awk -v a="$ours" -v b="$cp_time" 'BEGIN { printf "ratio ours / cp -r: %.1f\n", a / b }'

# The real program, started with scheduled backup on and waiting (every 12 hours).
DATA="$WINEPREFIX/drive_c/ProgramData/クラバン"
mkdir -p "$DATA"
printf 'C:\\windows\r\n' >"$DATA/BackUpFileList.TXT"
KEY='HKCU\Software\Kumoriza\Kuraban'
wine reg add "$KEY\\AppStartType" /v AppStart /t REG_DWORD /d 1 /f >/dev/null
wine reg add "$KEY\\BackupTimeType" /v Time /t REG_DWORD /d 0 /f >/dev/null
wine reg add "$KEY\\BackupTimeType" /v Span /t REG_DWORD /d 1 /f >/dev/null
wine reg add "$KEY\\TimeString" /v HourString /t REG_SZ /d 12 /f >/dev/null
wine reg add "$KEY\\TimeString" /v MinutesString /t REG_SZ /d 0 /f >/dev/null

wine "$BUILD/Kuraban.exe" &
launcher=$!
pid=""
for _ in $(seq 100); do
  for p in $(pgrep -P "$launcher") "$launcher"; do
    if tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q 'Kuraban.exe'; then pid=$p; fi
  done
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "Kuraban.exe did not start" >&2; exit 1; }
sleep 5  # past its start
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep 60
after=$(ticks)
hz=$(getconf CLK_TCK)
peak=$(awk '/VmHWM/ { print $2, $3 }' "/proc/$pid/status")
kill "$pid"
wait "$launcher" 2>/dev/null || true
awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "Kuraban.exe waiting, 60 s: %.2f s CPU\n", t / hz }'
echo "Kuraban.exe peak memory (VmHWM): $peak"
