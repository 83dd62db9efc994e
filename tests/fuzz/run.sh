#!/usr/bin/env bash
# Builds the native fuzz target with clang's libFuzzer and runs it for a bounded
# time (FUZZ_SECONDS, 20 by default). A finding leaves its input in the build folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="${KURABAN_BUILD:-$ROOT/build}/fuzz"
mkdir -p "$OUT/corpus"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$ROOT" \
  "$ROOT/tests/fuzz/fuzz_text.cpp" "$ROOT/platform/Mbcs.cpp" "$ROOT/log/LogLine.cpp" -o "$OUT/fuzz_text"
# Seeds: paths with double-byte characters whose second byte is a backslash, and log lines.
printf 'C:\\\x95\x5c\\\x83\x5c\\\0C:\\\x95\x5c' >"$OUT/corpus/seed-paths"
printf '2024\t\x90\xac\x8c\xf7\tD:\\Save\\BackUpA\r\nx\n' >"$OUT/corpus/seed-log"
cd "$OUT"
./fuzz_text -max_total_time="${FUZZ_SECONDS:-20}" -print_final_stats=1 corpus 2>&1 | tail -3
