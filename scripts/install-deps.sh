#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the screenshots need (the build draws
# the desktop icons with rsvg-convert and writes the man page with help2man; the board server's
# SQLite, PostgreSQL client and server, HTTP and hash libraries; scripts/package.sh and
# scripts/web.sh install what they need themselves).
# Idempotent and non-interactive; safe to run on every CI pass.
set -euo pipefail
PKGS=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev librsvg2-dev libcairo2-dev libfontconfig-dev libxml2-dev
  nlohmann-json3-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool
  librsvg2-bin help2man
  libsqlite3-dev libpqxx-dev libcpp-httplib-dev libssl-dev postgresql-15
)
. "$(dirname "$0")/apt-ensure.sh"
ensure_packages "${PKGS[@]}"
