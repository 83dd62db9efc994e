#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest under Wine.
set -euo pipefail
DIR="$(dirname "${BASH_SOURCE[0]}")"
bash "$DIR/install-deps.sh"
bash "$DIR/build.sh"
source "$DIR/env.sh"
ensure_display
ensure_prefix
cd "$BUILD"
ctest --output-on-failure "$@"
