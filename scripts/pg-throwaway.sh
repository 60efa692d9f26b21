#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for tests and the board's load test: made in a temporary
# folder owned by an unprivileged user (PostgreSQL refuses to run as root), listening only on a
# Unix socket in that folder, never the system's service. Sourced:
#   . scripts/pg-throwaway.sh; pg_throwaway_start   # sets PG_DIR and PG_URL (database "zundo")
#   pg_throwaway_stop                               # stops it and removes the folder
PG_BIN=/usr/lib/postgresql/15/bin

pg_throwaway_start() {
  local user=${PG_USER:-}
  if [ -z "$user" ]; then
    if [ "$(id -u)" -eq 0 ]; then
      user=zundo-pg
      id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    else
      user=$(id -un)
    fi
  fi
  PG_DIR=$(mktemp -d /tmp/zundo-pg-XXXXXX)
  chmod 755 "$PG_DIR"
  [ "$(id -u)" -eq 0 ] && chown "$user" "$PG_DIR"
  local as=(); [ "$(id -u)" -eq 0 ] && as=(runuser -u "$user" --)
  "${as[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U zundo --auth=trust -E UTF8 >"$PG_DIR/initdb.log" 2>&1 ||
    { cat "$PG_DIR/initdb.log" >&2; return 1; }
  "${as[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories=$PG_DIR -c max_connections=200 -c fsync=on" start >/dev/null ||
    { cat "$PG_DIR/server.log" >&2; return 1; }
  "${as[@]}" "$PG_BIN/createdb" -h "$PG_DIR" -U zundo zundo
  PG_URL="postgresql://zundo@/zundo?host=$PG_DIR"
  PG_AS=("${as[@]}")
  export PG_DIR PG_URL
}

pg_throwaway_stop() {
  [ -n "${PG_DIR:-}" ] || return 0
  "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
  PG_DIR=
}
