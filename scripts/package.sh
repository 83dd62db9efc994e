#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Windows setup
# build/KurabanSetup-<version>.exe with NSIS; prints its path.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh" >&2
# The version is read from the program itself: no older setup may stay beside it.
rm -f "$BUILD"/KurabanSetup-*.exe
makensis -V2 -INPUTCHARSET UTF8 -DEXE="$BUILD/Kuraban.exe" -DOUTDIR="$BUILD" "$ROOT/installer/Kuraban.nsi" >&2
echo "$BUILD"/KurabanSetup-*.exe
