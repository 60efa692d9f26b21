#!/usr/bin/env bash
# Builds zundo-board and starts it on 127.0.0.1 with SQLite, saying where (docs/board.md).
#   scripts/board.sh                 serve at http://127.0.0.1:8090/ (PORT=N to change), runs kept in
#                                    $XDG_DATA_HOME/zundo/board.db (BOARD_DB=FILE to change)
# Extra arguments go to zundo-board (--db postgresql://..., --workers N, --rate N, --static DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zundo-board
DATA=${XDG_DATA_HOME:-$HOME/.local/share}/zundo
mkdir -p "$DATA"
DB=${BOARD_DB:-$DATA/board.db}
echo "board: runs kept in $DB; the game sends climbs with: scripts/play.sh --board http://127.0.0.1:${PORT:-8090}/"
exec build/zundo-board --db "sqlite:$DB" --listen "127.0.0.1:${PORT:-8090}" --content content "$@"
