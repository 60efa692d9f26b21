#!/usr/bin/env bash
# The web version: builds it and serves it on 127.0.0.1 with a printed URL.
#   scripts/web.sh            build, then serve at http://127.0.0.1:8080/ (PORT=N to change)
#   scripts/web.sh build      build only: the page in build-web/site
#   scripts/web.sh test       build, then the browser test (headless Chromium as a phone)
#   scripts/web.sh bench      build, then the frame-cost bench in the page (beside a bare SDL2 page)
# On a fresh machine it installs what it needs (Debian packages with apt, puppeteer-core with
# npm) and builds the C libraries once from Debian's source packages into a cache outside the
# clone (ZUNDO_WEB_CACHE, default ~/.cache/zundo-web).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
MODE=${1:-serve}
case "$MODE" in serve|build|test|bench) ;; *) echo "usage: scripts/web.sh [serve|build|test|bench]" >&2; exit 2 ;; esac
BUILD=${ZUNDO_WEB_BUILD:-build-web}
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
CACHE=${ZUNDO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zundo-web}
export ZUNDO_WEB_CACHE=$CACHE
# Debian's emcc runs acorn from Debian's node modules, which a node from elsewhere does not see.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

if [ "$MODE" = test ] || [ "$MODE" = bench ]; then scripts/web/install-deps.sh browser
else scripts/web/install-deps.sh; fi

LIBS=$(scripts/web/libs.sh | tail -1)

# Fonts: DejaVu Sans cut down to the characters the game shows.
/usr/bin/python3 scripts/web/fonts.py content "$BUILD/fonts"

emcmake cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZUNDO_WEB_LIBS="$LIBS" -DZUNDO_WEB_FONTS="$BUILD/fonts" >/dev/null
cmake --build "$BUILD" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))"

# The page: the game's three files, the shell, manifest, icons and the offline copy.
SITE=$BUILD/site
rm -rf "$SITE.tmp"; mkdir -p "$SITE.tmp"
cp "$BUILD"/zundo.wasm "$BUILD"/zundo.data "$SITE.tmp/"
# The packager stamps a random id into zundo.js at every link (its package_uuid, unused without
# its own IndexedDB cache): the data's hash instead, so the same sources give the same files
# and the same version (players download nothing new for a build that changed nothing).
DATA_ID=$(sha1sum "$BUILD/zundo.data" | cut -c1-32)
sed -E "s/\"package_uuid\": ?\"[0-9a-f-]+\"/\"package_uuid\":\"$DATA_ID\"/" "$BUILD/zundo.js" > "$SITE.tmp/zundo.js"
grep -q "\"package_uuid\":\"$DATA_ID\"" "$SITE.tmp/zundo.js" || { echo "web: no package_uuid in zundo.js to make stable" >&2; exit 1; }
cp web/index.html web/page.css web/manifest.webmanifest web/icon.svg "$SITE.tmp/"
cp content/art/ui_climber_icon.svg "$SITE.tmp/climber.svg"
cp content/art/ui_loading_bg.svg "$SITE.tmp/loading.svg"
rsvg-convert -w 192 -h 192 web/icon.svg -o "$SITE.tmp/icon-192.png"
rsvg-convert -w 512 -h 512 web/icon.svg -o "$SITE.tmp/icon-512.png"
# The art of the scene the game boots into: the browser decodes it while the rest still loads.
FIRST_ART=$(grep -o '"art": *"[^"]*"' content/scenes/LevelLoaderMenu.json | sed 's/.*"\([^"]*\)"$/\1/' | sort -u |
            awk 'BEGIN{printf "["} {printf "%s\"%s\"", (NR > 1 ? ", " : ""), $0} END{printf "]"}')
sed -e "s/@ZUNDO_WASM_BYTES@/$(stat -c %s "$BUILD/zundo.wasm")/" \
    -e "s/@ZUNDO_DATA_BYTES@/$(stat -c %s "$BUILD/zundo.data")/" -e "s/@ZUNDO_FIRST_ART@/$FIRST_ART/" web/page.js > "$SITE.tmp/page.js"
VERSION=$(cd "$SITE.tmp" && cat $(ls | sort) | sha1sum | cut -c1-12)
FILES=$(cd "$SITE.tmp" && ls | sort | sed 's/^index.html$//' | awk 'BEGIN{printf "[\"./\""} {if ($0 != "") printf ", \"%s\"", $0} END{printf "]"}')
sed -e "s/@ZUNDO_VERSION@/$VERSION/" -e "s|@ZUNDO_FILES@|$FILES|" web/sw.js > "$SITE.tmp/sw.js"
# What a phone downloads: the three game files, gzip-compressed as the server sends them.
gz() { gzip -9 -c "$1" | wc -c; }
W=$(gz "$SITE.tmp/zundo.wasm"); J=$(gz "$SITE.tmp/zundo.js"); D=$(gz "$SITE.tmp/zundo.data")
printf '{"version": "%s", "gzip": {"wasm": %d, "js": %d, "data": %d}, "raw": {"wasm": %d, "js": %d, "data": %d}}\n' \
  "$VERSION" "$W" "$J" "$D" "$(stat -c %s "$SITE.tmp/zundo.wasm")" "$(stat -c %s "$SITE.tmp/zundo.js")" \
  "$(stat -c %s "$SITE.tmp/zundo.data")" > "$BUILD/sizes.json"
rm -rf "$SITE"; mv "$SITE.tmp" "$SITE"
echo "web: $SITE  wasm+js+data gzip: $(( (W + J + D) / 1024 )) KB (wasm $((W / 1024)), js $((J / 1024)), data $((D / 1024)))"

node_modules() {  # puppeteer-core, once per lock file, in the cache
  local key; key=$(sha1sum tests/web/package-lock.json | cut -c1-12)
  local dir=$CACHE/node-$key
  if [ ! -f "$dir/.done" ]; then
    mkdir -p "$dir"
    ( flock 9
      if [ ! -f "$dir/.done" ]; then
        cp tests/web/package.json tests/web/package-lock.json "$dir/"
        (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
        touch "$dir/.done"
      fi ) 9>"$CACHE/node.lock"
  fi
  echo "$dir/node_modules"
}

case "$MODE" in
  build) ;;
  serve) exec node scripts/web/serve.cjs "$SITE" "${PORT:-8080}" ;;
  test) ZUNDO_NODE_MODULES=$(node_modules) exec node tests/web/browser.test.cjs "$SITE" "$BUILD/sizes.json" ;;
  bench)
    # The bare page the bench measures the game against (bench/web/bare): SDL2 clearing the canvas.
    BARE=$BUILD/bare
    mkdir -p "$BARE"
    emcc -O2 bench/web/bare/bare.c -I"$LIBS/include/SDL2" "$LIBS/lib/libSDL2.a" -sENVIRONMENT=web \
      -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@"$BUILD/js-library-funcs.json" -o "$BARE/bare.js"
    cp bench/web/bare/index.html "$BARE/"
    ZUNDO_NODE_MODULES=$(node_modules) exec node bench/web/frame-cost.cjs "$SITE" "$BARE" ;;
esac
