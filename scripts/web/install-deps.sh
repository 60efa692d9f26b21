#!/usr/bin/env bash
# Installs the Debian packages the web build needs (and, with "browser", what its browser test
# and bench need). Idempotent and non-interactive; the system's apt sources are not touched.
set -euo pipefail
PKGS=(emscripten cmake ninja-build dpkg-dev xz-utils fonttools librsvg2-bin
      nlohmann-json3-dev fonts-dejavu-core)
[ "${1:-}" = browser ] && PKGS+=(chromium)
# node and npm may come from elsewhere than Debian (nodesource bundles npm): only ask for them
# when the commands are missing.
command -v node >/dev/null || PKGS+=(nodejs)
command -v npm >/dev/null || PKGS+=(npm)
. "$(dirname "$0")/../apt-ensure.sh"
ensure_packages "${PKGS[@]}"
