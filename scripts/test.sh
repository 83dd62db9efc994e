#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Windows tests through
# CTest under Wine, then the native fuzz target for a bounded time.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
prepare
(cd "$BUILD" && ctest --output-on-failure "$@")
bash "$ROOT/tests/fuzz/run.sh"
