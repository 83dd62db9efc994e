#!/usr/bin/env bash
# Installs what is missing on a Debian machine: Wine, the mingw-w64 toolchain,
# Xvfb, the Japanese fonts and locale, GoogleTest sources, CMake, NSIS, and clang
# with its fuzzer runtime for the native fuzz target, rsync and bc for the benchmark,
# curl for SQLite (scripts/fetch-sqlite.sh).
set -euo pipefail
export LC_ALL=C  # the Japanese locale may not exist yet
PKGS="wine wine64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 xvfb xauth x11-utils
      fonts-noto-cjk fonts-ipafont-gothic locales googletest cmake make python3 imagemagick nsis
      clang libclang-rt-14-dev rsync bc curl ca-certificates"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
if [ -n "$missing" ]; then
  echo "Installing:$missing" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
  echo "Generating the ja_JP.UTF-8 locale" >&2
  if grep -q '^# *ja_JP.UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *ja_JP.UTF-8/ja_JP.UTF-8/' /etc/locale.gen
  elif ! grep -q '^ja_JP.UTF-8' /etc/locale.gen; then
    echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi
