#!/usr/bin/env bash
# Installs what is missing, builds and starts the program under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
prepare
echo "Starting Kuraban.exe on display $DISPLAY" >&2
exec wine "$BUILD/Kuraban.exe"
