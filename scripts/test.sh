#!/usr/bin/env bash
# Builds everything and runs the whole test suite (plus the content check, the content form and,
# for the plain build, the .deb installed into a throwaway root and played: scripts/package.sh,
# the browser test of the web version, and its bundle served from a sub-folder: scripts/web.sh
# test and dist-test).
# Usage: scripts/test.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD=${1:-build}; shift || true
# Sanitized builds: leaks inside system libraries are suppressed (scripts/lsan.supp), and the
# window test draws with SDL's software renderer, since Mesa's GL driver is unloaded before the
# leak check and its leftovers cannot be told apart from ours. The plain pass tests the GL path
# (which the window would not take by itself on a machine without a graphics card).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
case " $* " in
  *" -DZUNDO_SANITIZE=ON "*) export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 ;;
  *) export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-opengl} ;;
esac
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
"$BUILD"/zundo --check-content --content content
"$BUILD"/zundo --check-format --content content
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)")
# The .deb and the web build played in a browser (once: the sanitized pass checks the native code only).
case " $* " in
  *" -DZUNDO_SANITIZE=ON "*) ;;
  *) scripts/package.sh "$BUILD"
     ZUNDO_WEB_BUILD="$BUILD-web" ZUNDO_BOARD_BINARY="$BUILD/zundo-board" scripts/web.sh test
     ZUNDO_WEB_BUILD="$BUILD-web" scripts/web.sh dist-test ;;
esac
