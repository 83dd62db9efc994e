#!/usr/bin/env bash
# Installs what is missing, builds and starts the program under Wine.
set -euo pipefail
DIR="$(dirname "${BASH_SOURCE[0]}")"
bash "$DIR/install-deps.sh"
bash "$DIR/build.sh"
source "$DIR/env.sh"
ensure_display
ensure_prefix
echo "Starting Kuraban.exe on display $DISPLAY" >&2
exec wine "$BUILD/Kuraban.exe"
