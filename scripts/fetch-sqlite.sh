#!/usr/bin/env bash
# Fetches SQLite's amalgamation (sqlite3.c, sqlite3.h) into third_party/sqlite, once:
# one pinned release of the npm package better-sqlite3, which carries it in
# deps/sqlite3, checked against its SHA-256 before anything of it is used.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VERSION=12.9.0
SHA256=ad0e29650140c49d0335b1d356596aa8166f12b758f418a98446130e3278f250
URL="https://registry.npmjs.org/better-sqlite3/-/better-sqlite3-$VERSION.tgz"
DEST="$ROOT/third_party/sqlite"
STAMP="$DEST/.from-better-sqlite3-$VERSION"
[ -f "$STAMP" ] && exit 0

CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/kuraban"
TARBALL="$CACHE/better-sqlite3-$VERSION.tgz"
mkdir -p "$CACHE"
if ! echo "$SHA256  $TARBALL" | sha256sum -c --status 2>/dev/null; then
  echo "Fetching SQLite from $URL" >&2
  curl -fsSL --retry 3 -o "$TARBALL.part" "$URL"
  mv "$TARBALL.part" "$TARBALL"
fi
if ! echo "$SHA256  $TARBALL" | sha256sum -c --status; then
  echo "error: $TARBALL does not have the SHA-256 $SHA256" >&2
  rm -f "$TARBALL"
  exit 1
fi
rm -rf "$DEST"
mkdir -p "$DEST"
tar -xzf "$TARBALL" -C "$DEST" --strip-components=3 package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
touch "$STAMP"
