#!/usr/bin/env bash
# The web version: builds it and serves it on 127.0.0.1 with a printed URL.
#   scripts/web.sh            build, then serve at http://127.0.0.1:8080/ (PORT=N to change), its
#                             /api/ passed on to the climb board (scripts/board.sh; BOARD=URL,
#                             default http://127.0.0.1:8090/)
#   scripts/web.sh build      build only: the page in build-web/site
#   scripts/web.sh test       build, then the browser test (headless Chromium as a phone)
#   scripts/web.sh bench      build, then the frame-cost bench in the page (beside a bare SDL2 page)
#   scripts/web.sh dist       build, then the bundle for a static host: build-web/zundo-web-VERSION.zip
#   scripts/web.sh dist-test  dist, then the bundle served from a sub-folder played in the browser
# On a fresh machine it installs what it needs (Debian packages with apt, puppeteer-core with
# npm) and builds the C libraries once from Debian's source packages into a cache outside the
# clone (ZUNDO_WEB_CACHE, default ~/.cache/zundo-web).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
MODE=${1:-serve}
case "$MODE" in serve|build|test|bench|dist|dist-test) ;; *) echo "usage: scripts/web.sh [serve|build|test|bench|dist|dist-test]" >&2; exit 2 ;; esac
BUILD=${ZUNDO_WEB_BUILD:-build-web}
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
CACHE=${ZUNDO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zundo-web}
export ZUNDO_WEB_CACHE=$CACHE
# Debian's emcc runs acorn from Debian's node modules, which a node from elsewhere does not see.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

case "$MODE" in test|bench|dist-test) scripts/web/install-deps.sh browser ;; *) scripts/web/install-deps.sh ;; esac
case "$MODE" in dist|dist-test) . scripts/apt-ensure.sh; ensure_packages zip unzip brotli ;; esac
# The game's version (cmake/Version.cmake), as the desktop build's --version says it.
BUILD_VERSION=$(cmake -DSOURCE_DIR="$ROOT" -P cmake/Version.cmake)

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
cp web/page.css web/manifest.webmanifest web/icon.svg "$SITE.tmp/"
cp content/art/ui_climber_icon.svg "$SITE.tmp/climber.svg"
cp content/art/ui_loading_bg.svg "$SITE.tmp/loading.svg"
rsvg-convert -w 192 -h 192 web/icon.svg -o "$SITE.tmp/icon-192.png"
rsvg-convert -w 512 -h 512 web/icon.svg -o "$SITE.tmp/icon-512.png"
# The art of the scene the game boots into: the browser decodes it while the rest still loads.
FIRST_ART=$(grep -o '"art": *"[^"]*"' content/scenes/LevelLoaderMenu.json | sed 's/.*"\([^"]*\)"$/\1/' | sort -u |
            awk 'BEGIN{printf "["} {printf "%s\"%s\"", (NR > 1 ? ", " : ""), $0} END{printf "]"}')
sed -e "s/@ZUNDO_WASM_BYTES@/$(stat -c %s "$BUILD/zundo.wasm")/" \
    -e "s/@ZUNDO_DATA_BYTES@/$(stat -c %s "$BUILD/zundo.data")/" -e "s/@ZUNDO_FIRST_ART@/$FIRST_ART/" web/page.js > "$SITE.tmp/page.js"
sed -e "s/@ZUNDO_BUILD@/$BUILD_VERSION/" web/index.html > "$SITE.tmp/index.html"
# sw.js for the page in folder $1: the hash of its files names the offline copy, which keeps them
# all (the page as "./"). Prints the hash.
write_sw() {
  local hash files
  hash=$(cd "$1" && cat $(ls | sort) | sha1sum | cut -c1-12)
  files=$(cd "$1" && ls | sort | sed 's/^index.html$//' | awk 'BEGIN{printf "[\"./\""} {if ($0 != "") printf ", \"%s\"", $0} END{printf "]"}')
  sed -e "s/@ZUNDO_VERSION@/$hash/" -e "s|@ZUNDO_FILES@|$files|" web/sw.js > "$1/sw.js"
  echo "$hash"
}
VERSION=$(write_sw "$SITE.tmp")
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

# The bundle a static host serves from any folder (docs/web.md, "Hosting"): the page with the three
# big files under names carrying their hash (cached for good), every text file also gzip- and
# brotli-compressed beside itself, and HOSTING.txt with the headers; the zip holds it at its root.
dist() {
  local name=zundo-web-$BUILD_VERSION
  local out=$BUILD/dist/$name
  rm -rf "$BUILD/dist" "$BUILD"/zundo-web-*.zip; mkdir -p "$out"
  cp "$SITE"/* "$out/"
  rm "$out/sw.js"
  # FILE under its hashed name, and each place that names it (the file IN, its text WAS, once
  # there) pointed there: version_name FILE IN WAS [IN WAS ...].
  version_name() {
    local file=$1 new; new=${file%.*}.$(sha1sum "$out/$file" | cut -c1-12).${file##*.}
    shift
    while [ $# -gt 0 ]; do
      node -e 'const fs = require("fs"), [file, was, now] = process.argv.slice(1), text = fs.readFileSync(file, "utf8");
        if (text.split(was).length !== 2) { console.error(`web dist: ${file} does not name it as ${was} once`); process.exit(1); }
        fs.writeFileSync(file, text.replace(was, now));' "$out/$1" "$2" "${2/$file/$new}"
      shift 2
    done
    mv "$out/$file" "$out/$new"
  }
  version_name zundo.data zundo.js 'REMOTE_PACKAGE_BASE="zundo.data"' index.html 'href="zundo.data"'
  version_name zundo.wasm page.js "fetch('zundo.wasm'" index.html 'href="zundo.wasm"'
  version_name zundo.js index.html 'src="zundo.js"'
  write_sw "$out" >/dev/null
  sed -e "s|@ZUNDO_BUILD@|$BUILD_VERSION|" -e "s|@ZUNDO_CSP@|$(node scripts/web/csp.cjs "$out/index.html")|" \
    web/HOSTING.txt > "$out/HOSTING.txt"
  # Precompressed copies, brotli at its best (the wasm takes some seconds) while gzip runs.
  local f
  for f in "$out"/*.html "$out"/*.js "$out"/*.css "$out"/*.wasm "$out"/*.data "$out"/*.svg "$out"/*.webmanifest; do
    brotli -q 11 -k -f "$f" &
    gzip -9 -n -k -f "$f"
  done
  wait
  (cd "$out" && zip -q -X -r "$BUILD/$name.zip" .)
  echo "web dist: $BUILD/$name.zip ($(( $(stat -c %s "$BUILD/$name.zip") / 1024 )) KB; unpacked in $out)"
}

case "$MODE" in
  build) ;;
  dist) dist ;;
  dist-test) dist; ZUNDO_NODE_MODULES=$(node_modules) exec node tests/web/dist.test.cjs "$BUILD/$(basename "$BUILD/zundo-web-$BUILD_VERSION.zip")" ;;
  serve) exec node scripts/web/serve.cjs "$SITE" "${PORT:-8080}" "${BOARD:-http://127.0.0.1:8090/}" ;;
  test)
    export ZUNDO_NODE_MODULES; ZUNDO_NODE_MODULES=$(node_modules)
    node tests/web/browser.test.cjs "$SITE" "$BUILD/sizes.json"
    # The climb board end to end, against the native server (built here unless given).
    BOARD_BIN=${ZUNDO_BOARD_BINARY:-}
    if [ -z "$BOARD_BIN" ]; then
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
      cmake --build build -j"$(nproc)" --target zundo-board
      BOARD_BIN=build/zundo-board
    fi
    exec node tests/web/board.test.cjs "$SITE" "$BOARD_BIN" content ;;
  bench)
    # The bare page the bench measures the game against (bench/web/bare): SDL2 clearing the canvas.
    BARE=$BUILD/bare
    mkdir -p "$BARE"
    emcc -O2 bench/web/bare/bare.c -I"$LIBS/include/SDL2" "$LIBS/lib/libSDL2.a" -sENVIRONMENT=web \
      -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@"$BUILD/js-library-funcs.json" -o "$BARE/bare.js"
    cp bench/web/bare/index.html "$BARE/"
    ZUNDO_NODE_MODULES=$(node_modules) exec node bench/web/frame-cost.cjs "$SITE" "$BARE" ;;
esac
