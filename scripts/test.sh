#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
prepare
cd "$BUILD"
ctest --output-on-failure "$@"
