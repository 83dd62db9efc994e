#!/usr/bin/env bash
# Speed of a steady-state scheduled run (the generation folder already holds the
# previous copy; one run = EmptyFolder + CopyFolder) against native rm -rf + cp -r
# and Wine's xcopy /E, and what the idle program costs while it waits. Not a test:
# it prints figures to compare. Each copy is followed by sync; the three are
# interleaved and the median of 3 rounds is taken.
#   small: 5,000 files of 4 KB in 50 folders plus 10 files of 20 MB
#   many:  50,000 files of 1 KB in 500 folders
# (bench/work/, git-ignored)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
WORK="$ROOT/bench/work"
ROUNDS=3
# A prefix of its own, so the program's data folder and profile are the bench's.
export WINEPREFIX="$WORK/wineprefix"
mkdir -p "$WORK"
ensure_display
bash "$ROOT/scripts/build.sh" >/dev/null
ensure_prefix
# Keeps the server up between the timed runs (no ties to this script's output).
wineserver -p300 </dev/null >/dev/null 2>&1

make_tree() {  # folder folders files-per-folder bytes [large files of 20 MB]
  local tree=$1
  [ -f "$tree/.complete" ] && return
  echo "Building $tree" >&2
  rm -rf "$tree"
  for d in $(seq -w 0 $(($2 - 1))); do
    mkdir -p "$tree/d$d"
    for f in $(seq -w 0 $(($3 - 1))); do head -c "$4" /dev/urandom >"$tree/d$d/f$f.bin"; done
  done
  if [ "${5:-0}" -gt 0 ]; then
    mkdir -p "$tree/big"
    for f in $(seq -w 1 "$5"); do head -c $((20 * 1024 * 1024)) /dev/urandom >"$tree/big/large$f.bin"; done
  fi
  touch "$tree/.complete"
}

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
count_files() { find "$1" -type f ! -name .complete | wc -l; }

# ours tree threads: one timed run into out-ours. Prints the wall seconds, the peak
# MB, and what copy_bench timed inside (the emptying and the copy).
ours() {
  local out="$WORK/out-ours" t0 figures
  mkdir -p "$out"
  t0=$(now)
  figures=$(wine "$BUILD/copy_bench.exe" "$(winepath -w "$1")" "$(winepath -w "$out")" "$2" | tr -d '\r') ||
    echo "warning: copy_bench reported a failure" >&2
  sync
  echo "$(echo "$(now) - $t0" | bc) $figures"
}
native() {
  local out="$WORK/out-cp" t0
  mkdir -p "$out"
  t0=$(now); rm -rf "$out/tree"; cp -r "$1" "$out/tree"; sync; echo "$(now) - $t0" | bc
}
xcopy_run() {  # the folder is emptied natively first, untimed
  local out="$WORK/out-xcopy" t0
  rm -rf "$out"; mkdir -p "$out"; sync
  t0=$(now)
  wine xcopy /E /I /Q "$(winepath -w "$1")" "$(winepath -w "$out/tree")" >/dev/null
  sync; echo "$(now) - $t0" | bc
}

compare() {  # name tree
  local name=$1 tree=$2 files o=() c=() x=() p=() e=() y=() r
  files=$(count_files "$tree")
  ours "$tree" 2 >/dev/null  # the previous run's copy, so every timed run empties a full folder
  for _ in $(seq $ROUNDS); do
    r=$(ours "$tree" 2)
    o+=("$(echo "$r" | cut -d' ' -f1)"); p+=("$(echo "$r" | cut -d' ' -f2)")
    e+=("$(echo "$r" | cut -d' ' -f4)"); y+=("$(echo "$r" | cut -d' ' -f7)")
    c+=("$(native "$tree")")
    x+=("$(xcopy_run "$tree")")
  done
  for out in out-ours/BackUpA/$(basename "$tree") out-cp/tree out-xcopy/tree; do
    [ "$(count_files "$WORK/$out")" -eq "$files" ] || echo "warning: $out does not hold all $files files" >&2
  done
  local om cm xm pm em ym
  om=$(printf '%s\n' "${o[@]}" | median); cm=$(printf '%s\n' "${c[@]}" | median)
  em=$(printf '%s\n' "${e[@]}" | median); ym=$(printf '%s\n' "${y[@]}" | median)
  xm=$(printf '%s\n' "${x[@]}" | median); pm=$(printf '%s\n' "${p[@]}" | sort -g | tail -1)
  echo "$name: $files files, $(du -sh "$tree" | cut -f1), median of $ROUNDS"
  awk -v f="$files" -v o="$om" -v c="$cm" -v x="$xm" -v p="$pm" -v e="$em" -v y="$ym" 'BEGIN {
    printf "  ours (EmptyFolder + CopyFolder) %8.2f s  %8.0f files/s  peak %.1f MB\n", o, f / o, p
    printf "    inside the process: EmptyFolder %.2f s, CopyFolder %.2f s (%.0f files/s)\n", e, y, f / y
    printf "  rm -rf + cp -r                  %8.2f s  %8.0f files/s\n", c, f / c
    printf "  wine xcopy /E                   %8.2f s  %8.0f files/s\n", x, f / x
    printf "  ours / native: %.1f   xcopy / ours: %.1f\n", o / c, x / o }'
}

make_tree "$WORK/tree" 50 100 4096 10
make_tree "$WORK/many" 500 100 1024

echo "Copying threads, 5,010-file tree (median of $ROUNDS, seconds including Wine's start):"
ours "$WORK/tree" 2 >/dev/null
for threads in 1 2 4 8; do
  times=()
  for _ in $(seq $ROUNDS); do r=$(ours "$WORK/tree" "$threads"); times+=("$(echo "$r" | cut -d' ' -f1)"); done
  echo "  $threads: $(printf '%s\n' "${times[@]}" | median) s  (last run inside: $(echo "$r" | cut -d' ' -f3-))"
done

compare "5,010-file tree" "$WORK/tree"
compare "50,000-file tree" "$WORK/many"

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
