#!/usr/bin/env bash
# Installs the dependencies, builds into build/ and starts Mercalis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DMERCALIS_TESTS=OFF -DMERCALIS_BENCH=OFF

if [ -x build/shell/mercalis ]; then
  exec build/shell/mercalis
fi

# Until the windows exist: export the sample report (and the product sheets of a demo
# catalogue, when the catalogue tools are built) and say where the files went.
out="${XDG_DATA_HOME:-$HOME/.local/share}/Mercalis/exports"
mkdir -p "$out"
if [ -x build/tools/demo-catalogue ] && build/tools/sample-export --help 2>&1 | grep -q -- --sheets; then
  db="${XDG_DATA_HOME:-$HOME/.local/share}/Mercalis/mercalis.db"
  if [ ! -f "$db" ]; then
    # Made aside and moved into place once complete: a first run that stops half-way
    # leaves no empty catalogue that later runs would take for the user's own. A journal
    # left without its database belongs to no file and must not meet the new one.
    rm -f "$db.new" "$db.new-wal" "$db.new-shm" "$db-wal" "$db-shm"
    build/tools/demo-catalogue "$db.new"
    mv "$db.new" "$db"
    echo "Demo catalogue: $db"
  fi
  build/tools/sample-export --sheets "$db" "$out"
else
  build/tools/sample-export "$out"
fi
echo "Exported files are in $out"
