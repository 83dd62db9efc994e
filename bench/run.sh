#!/usr/bin/env bash
# Speed of scheduled runs through the program's own folder operations against
# native references measured in the same run, and what the idle program costs
# while it waits. Not a test: it prints figures to compare. Every step is followed
# by sync; ours and the native tools take turns, and the median of 3 rounds is
# taken. For each tree:
#   full run:      a run into an empty generation folder, hashing what it writes as
#                  a scheduled run does; native: rm -rf + cp -a, and Wine's xcopy /E
#                  into an empty folder; against the same run with no hashing
#   unchanged run: the generation already holds an identical copy; native: rsync -a --delete
#   unchanged run with check: the same, followed by the check a scheduled run makes
#                  (its share of the copy read back and compared); against the run without
#   changed run:   since that copy 1 % of the files were edited, 0.2 % added and
#                  0.2 % deleted; native: rsync -a --delete
#   dated unchanged run: a second dated run of an unchanged tree; native:
#                  rsync -a --link-dest=<first folder>; new space by du over both
#                  folders minus the first alone
#   delete (50,000-file tree only): that second dated folder deleted as the restore
#                  window deletes a backup; native: rm -rf of rsync's second folder
#   merged unchanged run (50,000-file tree only): two listed folders that share a
#                  name, each half of the tree, run again unchanged; native:
#                  rsync -a --delete of both halves into one folder
#   restore full (50,000-file tree only): the generation's copy of the tree restored
#                  whole into an empty folder; against the full run
#   restore unchanged (50,000-file tree only): the same restored again onto that
#                  identical folder, every file found the same; against the unchanged run
#   check (50,000-file tree only): the whole check of the generation against the tree,
#                  as the restore window's このバックアップを確認 does it; native: cmp
#                  of every source and copy, one cmp a file, one at a time (xargs -P1);
#                  and sha256sum of every copy (xargs, one process at a time)
# Finding in the backups (inside the process, Wine's start left out, as the restore
# window does it in the running program):
#   versions:      the versions of one file across 1,000 dated folders (10 versions,
#                  each in 100 of them, all hard links), and the list of those backups
#   search:        a search by name through 10 dated folders of the 50,000-file tree
#                  (hard links of one copy); native: find <folders> -name
# The catalog (50,000-file tree only):
#   catalog:       a catalog made by the catalog's own writer from 1,000 dated runs of
#                  the tree's paths, sizes and times, one a day, one file in 100 edited
#                  (new size, time and content) at each, d000\f00.bin among them every
#                  time; no file is copied. Its size against the distinct versions of
#                  files it holds (MB: 10^6 bytes). Kept in bench/work/catalog, and made
#                  again only when the tree or the code that writes it changes.
#   search, versions, contents, space (catalog): inside the process, in that catalog: a
#                  search by name (f42: one name in 100), the versions of d000\f00.bin
#                  (1,000), the contents of d250 in the 500th backup, and every backup's
#                  space of its own (each holds a version of d000\f00.bin alone)
#   catalog of backups already on disk: the 10 dated folders of the search above
#                  catalogued from the disk into a new catalog, each linked file hashed
#                  once, inside the process; against the search's walk through them for
#                  a name no file has
#   unchanged run with catalog: a dated run of the unchanged tree, its backup recorded
#                  in the catalog at its end as a scheduled run records it (the catalog
#                  holding the folder it shares with); against the same run unrecorded
# Trees (bench/work/, git-ignored):
#   small: 5,000 files of 4 KB in 50 folders plus 10 files of 20 MB
#   many:  50,000 files of 1 KB in 500 folders
# "bash bench/run.sh restore" gives the 50,000-file tree's runs and the restore's
# figures alone, "bash bench/run.sh small" the 5,010-file tree's runs alone,
# "bash bench/run.sh catalog" the catalog's figures alone;
# BENCH_ROUNDS sets the rounds (3).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
WORK="$ROOT/bench/work"
ROUNDS=${BENCH_ROUNDS:-3}
ONLY=${1:-}
bash "$ROOT/scripts/install-deps.sh"
# A prefix of its own, so the program's data folder and profile are the bench's.
export WINEPREFIX="$WORK/wineprefix"
# A program that crashes ends at once, instead of waiting in the debugger's window.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d"
mkdir -p "$WORK"
ensure_display
bash "$ROOT/scripts/build.sh" >/dev/null
ensure_prefix
# Keeps a server up between the timed runs (no ties to this script's output). The
# one the prefix's set-up started is waited for first: a second one would refuse.
wineserver -w
wineserver -p300 </dev/null >/dev/null 2>&1
# Stopped at the end, with everything it runs: its services would otherwise hold
# this script's standard error open for minutes after the last line.
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT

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

# The tree as it is at the next run: one file in 100 edited (same size, new bytes,
# a minute later), every 500th deleted, and as many new files beside it.
make_changed() {  # tree changed-copy
  local tree=$1 changed=$2 i=0
  [ -f "$changed/.complete" ] && return
  echo "Building $changed" >&2
  rm -rf "$changed"; mkdir -p "$(dirname "$changed")"
  cp -a "$tree" "$changed"
  while IFS= read -r file; do
    i=$((i + 1))
    if [ $((i % 500)) -eq 0 ]; then
      rm "$file"; head -c 1024 /dev/urandom >"${file%.bin}-new.bin"
    elif [ $((i % 100)) -eq 50 ]; then
      local written; written=$(stat -c %Y "$file")
      head -c "$(stat -c %s "$file")" /dev/urandom >"$file"
      touch -d "@$((written + 60))" "$file"
    fi
  done < <(find "$changed" -type f -name '*.bin' | sort)
  touch "$changed/.complete"
}

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
count_files() { find "$1" -type f ! -name .complete | wc -l; }
timed() { local t0; t0=$(now); "$@" >/dev/null; sync; echo "$(now) - $t0" | bc; }

# run_ours program mode source out [more]: one timed run of a bench program. Prints
# the wall seconds (Wine's start included) and the peak MB.
run_ours() {
  local program=$1 mode=$2 source=$3 out=$4 t0 figures
  shift 4
  mkdir -p "$out"
  t0=$(now)
  # Wine says on every look at the volume of Z: that it has no label to read.
  figures=$(wine "$BUILD/$program.exe" "$mode" "$(winepath -w "$source")" "$(winepath -w "$out")" "$@" \
              2> >(grep -v 'FS volume label' >&2) | tr -d '\r') ||
    echo "warning: $program reported a failure" >&2
  sync
  echo "$(echo "$(now) - $t0" | bc) $(echo "$figures" | cut -d' ' -f1)"
}
# ours mode source out [stamp] [threads]: a run of copy_bench.
ours() { run_ours copy_bench "$@"; }
# restored copy place new|same: a restore of a copy, whole, into a folder.
restored() { run_ours restore_bench restore "$@"; }
# whole_check destination tree: the whole check of the destination's newest backup.
whole_check() { run_ours restore_bench check "$@"; }
# compared tree copy: cmp of each file of the tree with its copy; fails on any difference.
compared() {
  (cd "$1" && find . -type f ! -name .complete -print0 | xargs -0 -P1 -I{} cmp -s {} "$2/{}")
}
# hashed copy: sha256sum of every file of the copy.
hashed() { (cd "$1" && find . -type f -print0 | xargs -0 sha256sum >/dev/null); }

compare() {  # label tree changed-tree [restore]
  local label=$1 tree=$2 changed=$3 restore=${4:-} name files
  name=$(basename "$tree")
  files=$(count_files "$tree")
  local fo=() fu=() fn=() xo=() uo=() uk=() un=() co=() cn=() do_=() dn=() mem=() space=() whole=() ro=() ru=() ko=() kn=() kh=() dlo=() dln=()
  local back="$WORK/out-restore"
  local gen="$WORK/out-ours" nat="$WORK/out-native" dated="$WORK/out-dated" rsd="$WORK/out-rsync-dated" r
  for _ in $(seq $ROUNDS); do
    rm -rf "$gen" "$nat"; mkdir -p "$gen" "$nat"; sync
    r=$(ours update "$tree" "$gen"); fo+=("${r% *}"); mem+=("${r#* }")
    rm -rf "$gen"; mkdir -p "$gen"; sync
    r=$(ours unhashed "$tree" "$gen"); fu+=("${r% *}")
    fn+=("$(timed bash -c "rm -rf '$nat/$name' && cp -a '$tree' '$nat/$name'")")
    rm -rf "$WORK/out-xcopy"; mkdir -p "$WORK/out-xcopy"; sync
    xo+=("$(timed wine xcopy /E /I /Q "$(winepath -w "$tree")" "$(winepath -w "$WORK/out-xcopy/$name")")")
    r=$(ours update "$tree" "$gen"); uo+=("${r% *}"); mem+=("${r#* }")
    r=$(ours checked "$tree" "$gen"); uk+=("${r% *}"); mem+=("${r#* }")
    un+=("$(timed rsync -a --delete "$tree/" "$nat/$name/")")
    if [ -n "$restore" ]; then
      rm -rf "$back"; mkdir -p "$back"; sync
      r=$(restored "$gen/BackUpA/$name" "$back" new); ro+=("${r% *}")
      [ "$(count_files "$back/$name")" -eq "$files" ] || echo "warning: the restore did not bring back all $files files" >&2
      r=$(restored "$gen/BackUpA/$name" "$back" same); ru+=("${r% *}")
      r=$(whole_check "$gen" "$tree"); ko+=("${r% *}")
      kn+=("$(timed compared "$tree" "$gen/BackUpA/$name")")
      kh+=("$(timed hashed "$gen/BackUpA/$name")")
    fi
    r=$(ours update "$changed" "$gen"); co+=("${r% *}"); mem+=("${r#* }")
    cn+=("$(timed rsync -a --delete "$changed/" "$nat/$name/")")
    [ "$(count_files "$gen/BackUpA/$name")" -eq "$(count_files "$changed")" ] ||
      echo "warning: the generation does not hold the changed tree" >&2

    rm -rf "$dated" "$rsd"; mkdir -p "$dated" "$rsd"
    ours dated "$tree" "$dated" 20240101000000 >/dev/null
    rsync -a "$tree/" "$rsd/1/"; sync
    r=$(ours dated "$tree" "$dated" 20240101001500); do_+=("${r% *}"); mem+=("${r#* }")
    dn+=("$(timed rsync -a --link-dest="$rsd/1" "$tree/" "$rsd/2/")")
    local first both
    first=$(du -sk "$dated/BackUpFDate/20240101000000" | cut -f1)
    both=$(du -sk "$dated/BackUpFDate/20240101000000" "$dated/BackUpFDate/20240101001500" | awk '{ s += $1 } END { print s }')
    space+=("$((both - first))"); whole+=("$first")
    [ "$(count_files "$dated/BackUpFDate/20240101001500")" -eq "$files" ] ||
      echo "warning: the second dated folder does not hold all $files files" >&2
    if [ -n "$restore" ]; then
      r=$(ours delete "$tree" "$dated" 20240101001500); dlo+=("${r% *}")
      [ ! -e "$dated/BackUpFDate/20240101001500" ] || echo "warning: the dated folder was not deleted" >&2
      dln+=("$(timed rm -rf "$rsd/2")")
    fi
  done
  local m=()
  for a in fo fn uo un co cn do_ dn space whole xo ro ru uk ko kn fu kh dlo dln; do
    local -n values=$a
    if [ ${#values[@]} -gt 0 ]; then m+=("$(printf '%s\n' "${values[@]}" | median)"); else m+=(0); fi
  done
  local peak
  peak=$(printf '%s\n' "${mem[@]}" | sort -g | tail -1)
  echo "$label: $files files, $(du -sh "$tree" | cut -f1), median of $ROUNDS, peak memory of ours $peak MB"
  awk -v fo="${m[0]}" -v fn="${m[1]}" -v uo="${m[2]}" -v un="${m[3]}" -v co="${m[4]}" -v cn="${m[5]}" \
      -v do_="${m[6]}" -v dn="${m[7]}" -v s="${m[8]}" -v w="${m[9]}" -v xo="${m[10]}" -v f="$files" \
      -v ro="${m[11]}" -v ru="${m[12]}" -v uk="${m[13]}" -v ko="${m[14]}" -v kn="${m[15]}" -v fu="${m[16]}" -v kh="${m[17]}" -v dlo="${m[18]}" -v dln="${m[19]}" \
      -v restore="$restore" 'BEGIN {
    printf "  full run: ours %.1f s, rm+cp %.1f s, ours/native %.1f\n", fo, fn, fo / fn
    printf "  full run with hashes: %.1f s, without %.1f s, ratio %.2f\n", fo, fu, fo / fu
    printf "  unchanged run: ours %.1f s, rsync %.1f s, ours/rsync %.1f, unchanged/full %.2f\n", uo, un, uo / un, uo / fo
    printf "  unchanged run with check: %.1f s, without %.1f s, ratio %.2f\n", uk, uo, uk / uo
    printf "  changed run: ours %.1f s, rsync %.1f s, ours/rsync %.1f\n", co, cn, co / cn
    printf "  dated unchanged run: ours %.1f s, rsync %.1f s, ours/rsync %.1f, new space %.1f MB of %.1f MB (%.1f %%)\n",
           do_, dn, do_ / dn, s / 1024, w / 1024, 100 * s / w
    printf "  full run into an empty folder: wine xcopy /E %.1f s, xcopy/ours %.1f\n", xo, xo / fo
    printf "  files a second, ours: full %.0f, unchanged %.0f, changed %.0f, dated %.0f\n", f / fo, f / uo, f / co, f / do_
    if (restore != "") {
      printf "  restore full: ours %.1f s, full run %.1f s, ours/full %.2f\n", ro, fo, ro / fo
      printf "  restore unchanged: ours %.1f s, unchanged run %.1f s, ours/unchanged %.2f\n", ru, uo, ru / uo
      printf "  check: ours %.1f s, cmp %.1f s, ours/cmp %.2f\n", ko, kn, ko / kn
      printf "  check by hash: ours %.1f s, sha256sum %.1f s, ratio %.2f\n", ko, kh, ko / kh
      printf "  delete: one dated folder of %d files %.1f s, rm -rf %.1f s, ratio %.2f\n", f, dlo, dln, dlo / dln
    } }'
}

# Halves of a tree, each in a folder of the tree's name: hard links to its files.
make_halves() {  # tree halves
  local tree=$1 halves=$2 name i=0 d
  name=$(basename "$tree")
  [ -f "$halves/.complete" ] && return
  echo "Building $halves" >&2
  rm -rf "$halves"; mkdir -p "$halves/1/$name" "$halves/2/$name"
  local folders=("$tree"/*/)
  for d in "${folders[@]}"; do
    i=$((i + 1))
    cp -al "${d%/}" "$halves/$((i * 2 > ${#folders[@]} ? 2 : 1))/$name/"
  done
  touch "$halves/.complete"
}

compare_merged() {  # tree halves
  local tree=$1 halves=$2 name mo=() mn=() r
  name=$(basename "$tree")
  local out="$WORK/out-merged" nat="$WORK/out-native-merged" first second
  first=$halves/1/$name; second=$halves/2/$name
  for _ in $(seq $ROUNDS); do
    rm -rf "$out" "$nat"; mkdir -p "$out" "$nat"; sync
    ours merge "$first" "$out" "$(winepath -w "$second")" >/dev/null
    rsync -a --delete "$first/" "$second/" "$nat/$name/"; sync
    r=$(ours merge "$first" "$out" "$(winepath -w "$second")"); mo+=("${r% *}")
    mn+=("$(timed rsync -a --delete "$first/" "$second/" "$nat/$name/")")
    [ "$(count_files "$out/BackUpA/$name")" -eq "$(count_files "$tree")" ] ||
      echo "warning: the merged copy does not hold both halves" >&2
  done
  awk -v mo="$(printf '%s\n' "${mo[@]}" | median)" -v mn="$(printf '%s\n' "${mn[@]}" | median)" 'BEGIN {
    printf "  merged unchanged run: ours %.1f s, rsync %.1f s, ours/rsync %.1f\n", mo, mn, mo / mn }'
}

# Dated backups of a tree, as the dated method leaves them: the first a copy of
# its own, the later ones hard links to it. Stamps one day apart from noon of
# 1 January 2021 (clock value $FIRST_DAY).
FIRST_DAY=$(date -d '2021-01-01 12:00' +%s)
make_dated() {  # tree destination count [folder of the tree]
  local tree=$1 dest=$2 count=$3 part=${4:-} name first="" stamp
  name=$(basename "$tree")
  [ -f "$dest/.complete" ] && return
  echo "Building $dest" >&2
  rm -rf "$dest"; mkdir -p "$dest/BackUpFDate"
  while IFS= read -r stamp; do
    mkdir -p "$dest/BackUpFDate/$stamp/$name"
    if [ -z "$first" ]; then
      first=$dest/BackUpFDate/$stamp/$name
      if [ -n "$part" ]; then cp -a "$tree/$part" "$first/"; else cp -a "$tree/." "$first/"; fi
      rm -f "$first/.complete"
    else
      cp -al "$first/." "$dest/BackUpFDate/$stamp/$name/"
    fi
  done < <(seq "$FIRST_DAY" 86400 $((FIRST_DAY + (count - 1) * 86400)) | sed 's/^/@/' | date -f - +%Y%m%d%H%M%S)
  touch "$dest/.complete"
}

# 1,000 dated backups of one folder of the tree, in which d000/f00.bin has 10
# versions (files of their own beside the destination), each written a minute
# before the first of its 100 backups.
make_versions() {  # tree destination
  local tree=$1 dest=$2 name i=0 version folder
  name=$(basename "$tree")
  [ -f "$dest/.complete" ] && return
  make_dated "$tree" "$dest.base" 1000 d000
  rm -rf "$dest" "$dest.files"; mkdir -p "$dest" "$dest.files"
  cp -al "$dest.base/BackUpFDate" "$dest/"
  for folder in "$dest"/BackUpFDate/*/; do
    version=$dest.files/$((i / 100))
    if [ $((i % 100)) -eq 0 ]; then
      head -c 1024 /dev/urandom >"$version"
      touch -d "@$((FIRST_DAY + i * 86400 - 60))" "$version"
    fi
    ln -f "$version" "$folder$name/d000/f00.bin"
    i=$((i + 1))
  done
  rm -rf "$dest.base"
  touch "$dest/.complete"
}

compare_finding() {  # tree versions-destination search-destination text
  local tree=$1 versions=$2 search=$3 text=$4 name vb=() vv=() so=() sn=() figures expected
  name=$(basename "$tree")
  local listed below folders=("$search"/BackUpFDate/*/)
  listed=$(winepath -w "$tree"); below="$name\\d000\\f00.bin"
  expected=$(find "${folders[@]}" -name "*$text*" | wc -l)
  for _ in $(seq $ROUNDS); do
    figures=$(wine "$BUILD/restore_bench.exe" versions "$(winepath -w "$versions")" "$listed" "$below" 2>/dev/null |
              tr -d '\r') || echo "warning: restore_bench versions reported a failure" >&2
    read -r -a figures <<<"$figures"
    vb+=("${figures[0]:-0}"); vv+=("${figures[1]:-0}")
    [ "${figures[2]:-}" = 1000 ] && [ "${figures[3]:-}" = 10 ] ||
      echo "warning: ${figures[2]:-no} backups and ${figures[3]:-no} versions found, not 1000 and 10" >&2
    figures=$(wine "$BUILD/restore_bench.exe" search "$(winepath -w "$search")" "$listed" "$text" 2>/dev/null |
              tr -d '\r') || echo "warning: restore_bench search reported a failure" >&2
    read -r -a figures <<<"$figures"
    so+=("${figures[0]:-0}")
    [ $(("${figures[1]:-0}" * ${#folders[@]})) -eq "$expected" ] ||
      echo "warning: the search found ${figures[1]:-no} files, find $expected in ${#folders[@]} folders" >&2
    sync
    sn+=("$(timed find "${folders[@]}" -name "*$text*")")
  done
  echo "Finding in the backups (median of $ROUNDS, ours inside the process):"
  awk -v vb="$(printf '%s\n' "${vb[@]}" | median)" -v vv="$(printf '%s\n' "${vv[@]}" | median)" \
      -v so="$(printf '%s\n' "${so[@]}" | median)" -v sn="$(printf '%s\n' "${sn[@]}" | median)" \
      -v n="${#folders[@]}" 'BEGIN {
    printf "  versions: 1000 backups %.3f s\n", vv
    printf "  backups list: 1000 backups %.3f s\n", vb
    printf "  search: ours %.2f s, find %.2f s, ours/find %.1f\n", so, sn, so / sn }'
}

# The catalog's own figures: catalog_bench.
catalog_bench() { wine "$BUILD/catalog_bench.exe" "$@" 2> >(grep -v 'FS volume label' >&2) | tr -d '\r'; }
compare_catalog() {  # tree search-destination text
  local tree=$1 search=$2 text=$3 name made="$WORK/catalog" inputs figures r
  name=$(basename "$tree")
  local file="$name\\d000\\f00.bin" folder="$name\\d250" out="$WORK/out-catalog"
  local ss=() sv=() sc=() sp=() ko=() kw=() ro=() rn=() versions bytes backups
  inputs=$({ echo "1000 $file"; stat -c %Y "$tree/.complete"
             cat "$ROOT/catalog/Catalog.cpp" "$ROOT/catalog/CatalogRules.cpp" "$ROOT/bench/catalog_bench.cpp"; } |
           sha256sum | cut -d' ' -f1)
  if [ "$(cat "$made/.inputs" 2>/dev/null)" != "$inputs" ]; then
    echo "Building $made" >&2
    rm -rf "$made"; mkdir -p "$made"
    r=$(catalog_bench make "$(winepath -w "$tree")" "$(winepath -w "$made")" 1000 "$file") &&
      echo "$inputs" >"$made/.inputs" || echo "warning: catalog_bench make reported a failure" >&2
    echo "  made in ${r:-?} s" >&2
  fi
  for round in $(seq $ROUNDS); do
    read -r versions bytes backups figures <<<"$(catalog_bench read "$(winepath -w "$made")" "$text" "$file" "$folder" ||
      echo "warning: catalog_bench read reported a failure" >&2)"
    read -r -a figures <<<"$figures"
    ss+=("${figures[0]:-0}"); sv+=("${figures[2]:-0}"); sc+=("${figures[4]:-0}"); sp+=("${figures[6]:-0}")
    [ "${figures[1]:-0}" -ge 500 ] && [ "${figures[3]:-}" = 1000 ] && [ "${figures[5]:-}" = 100 ] &&
      [ "${figures[7]:-}" = 1000 ] ||
      echo "warning: ${figures[1]:-no} versions found by the search, ${figures[3]:-no} of the file, ${figures[5]:-no} items in the folder, ${figures[7]:-no} backups with space of their own" >&2
    read -r -a figures <<<"$(catalog_bench catalogue "$(winepath -w "$search")" "$(winepath -w "$tree")" ||
      echo "warning: catalog_bench catalogue reported a failure" >&2)"
    ko+=("${figures[0]:-0}"); kw+=("${figures[1]:-0}")
    # Runs taking turns: the first of them alternates from round to round.
    rm -rf "$out"; mkdir -p "$out"
    catalog_bench run "$(winepath -w "$tree")" "$(winepath -w "$out")" 20240101000000 record >/dev/null
    sync
    local kinds=(record plain)
    [ $((round % 2)) -eq 0 ] && kinds=(plain record)
    for kind in "${kinds[@]}"; do
      if [ "$kind" = record ]; then
        r=$(run_ours catalog_bench run "$tree" "$out" 20240101001500 record); ro+=("${r% *}")
      else
        r=$(run_ours catalog_bench run "$tree" "$out" 20240101003000 plain); rn+=("${r% *}")
      fi
    done
    [ "$(count_files "$out/BackUpFDate/20240101001500")" -eq "$(count_files "$tree")" ] ||
      echo "warning: the recorded run's folder does not hold all files of the tree" >&2
  done
  echo "The catalog (median of $ROUNDS; search, versions, contents, space and cataloguing inside the process):"
  awk -v n="$versions" -v b="$bytes" -v backups="$backups" \
      -v ss="$(printf '%s\n' "${ss[@]}" | median)" -v sv="$(printf '%s\n' "${sv[@]}" | median)" \
      -v sc="$(printf '%s\n' "${sc[@]}" | median)" -v sp="$(printf '%s\n' "${sp[@]}" | median)" \
      -v ko="$(printf '%s\n' "${ko[@]}" | median)" \
      -v kw="$(printf '%s\n' "${kw[@]}" | median)" -v ro="$(printf '%s\n' "${ro[@]}" | median)" \
      -v rn="$(printf '%s\n' "${rn[@]}" | median)" 'BEGIN {
    printf "  catalog: %d backups, %d versions, %.1f MB, %.0f bytes/version\n", backups, n, b / 1e6, b / n
    printf "  search (catalog): %d backups %.3f s\n", backups, ss
    printf "  versions (catalog): %.3f s\n", sv
    printf "  contents (catalog): %.3f s\n", sc
    printf "  space: %d backups %.3f s\n", backups, sp
    printf "  catalog of backups already on disk: %.1f s, walk %.1f s, ratio %.1f\n", ko, kw, ko / kw
    printf "  unchanged run with catalog: %.1f s, without %.1f s, ratio %.2f\n", ro, rn, ro / rn }'
}

make_tree "$WORK/tree" 50 100 4096 10
make_changed "$WORK/tree" "$WORK/changed/tree"
if [ "$ONLY" = small ]; then
  compare "5,010-file tree" "$WORK/tree" "$WORK/changed/tree"
  exit 0
fi
make_tree "$WORK/many" 500 100 1024
make_changed "$WORK/many" "$WORK/changed/many"
make_halves "$WORK/many" "$WORK/halves/many"
make_versions "$WORK/many" "$WORK/versions"
make_dated "$WORK/many" "$WORK/search" 10

if [ "$ONLY" = catalog ]; then
  compare_catalog "$WORK/many" "$WORK/search" f42
  exit 0
fi

if [ "$ONLY" = restore ]; then
  compare "50,000-file tree" "$WORK/many" "$WORK/changed/many" restore
  compare_finding "$WORK/many" "$WORK/versions" "$WORK/search" f42
  exit 0
fi

echo "Copying threads, full run of the 5,010-file tree (median of $ROUNDS, seconds including Wine's start):"
for threads in 1 2 4 8; do
  times=()
  for _ in $(seq $ROUNDS); do
    rm -rf "$WORK/out-threads"; sync
    r=$(ours update "$WORK/tree" "$WORK/out-threads" "$threads"); times+=("${r% *}")
  done
  echo "  $threads: $(printf '%s\n' "${times[@]}" | median) s"
done

compare "5,010-file tree" "$WORK/tree" "$WORK/changed/tree"
compare "50,000-file tree" "$WORK/many" "$WORK/changed/many" restore
compare_merged "$WORK/many" "$WORK/halves/many"
compare_finding "$WORK/many" "$WORK/versions" "$WORK/search" f42
compare_catalog "$WORK/many" "$WORK/search" f42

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
