#!/usr/bin/env bash
# Builds everything and runs the whole test suite (plus the content check).
# Usage: scripts/test.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD=${1:-build}; shift || true
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
"$BUILD"/zundo --check-content --content content
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)")
