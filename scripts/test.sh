#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Windows tests through
# CTest under Wine, the native fuzz target for a bounded time, and the Windows
# setup's install and uninstall in a Wine prefix of its own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
prepare
(cd "$BUILD" && ctest --output-on-failure "$@")
bash "$ROOT/tests/fuzz/run.sh"
bash "$ROOT/tests/setup_test.sh"
