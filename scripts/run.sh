#!/usr/bin/env bash
# Installs the dependencies, builds into build/ and starts Mercalis. The first run fills a
# new catalogue with demo data, so a newcomer sees products. Without a display to open the
# window on, it writes the product sheets and the letterhead instead and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DMERCALIS_TESTS=OFF -DMERCALIS_BENCH=OFF

data="${XDG_DATA_HOME:-$HOME/.local/share}/Mercalis"
db="$data/mercalis.db"
mkdir -p "$data"
if [ ! -f "$db" ]; then
  # Made aside and moved into place once complete: a first run that stops half-way
  # leaves no empty catalogue that later runs would take for the user's own. A journal
  # left without its database belongs to no file and must not meet the new one.
  rm -f "$db.new" "$db.new-wal" "$db.new-shm" "$db-wal" "$db-shm"
  build/tools/demo-catalogue "$db.new"
  mv "$db.new" "$db"
  echo "Demo catalogue: $db"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/shell/mercalis ]; then
  exec build/shell/mercalis
fi

echo "No display to open the Mercalis window on: writing the product sheets and the letterhead instead."
out="$data/exports"
mkdir -p "$out"
build/tools/sample-export --sheets "$db" "$out"
echo "Exported files are in $out"
