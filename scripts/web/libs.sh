#!/usr/bin/env bash
# Builds the C libraries the web build links (SDL2, Box2D, freetype, SDL2_ttf, SDL2_mixer) for
# wasm from Debian's own source packages, once, into a cached prefix outside the clone.
# The system's apt configuration is left alone: the source index is fetched into the cache with
# a sources file of our own. Prints the prefix on the last line of stdout.
#
#   ZUNDO_WEB_CACHE   cache root (default ~/.cache/zundo-web)
set -euo pipefail

CACHE=${ZUNDO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zundo-web}
# Source packages and the versions known to build; a version gone from the archive falls back
# to the one the archive offers now (the cache is keyed by what was actually built).
PKGS=(libsdl2=2.26.5+dfsg-1 box2d=2.4.1-3 freetype=2.12.1+dfsg-5+deb12u4
      libsdl2-ttf=2.20.1+dfsg-2 libsdl2-mixer=2.6.2+dfsg-2)
# Bump when the build options below change, so an old cache is not reused.
RECIPE=1

log() { echo "web-libs: $*" >&2; }
EMVER=$(emcc --version 2>/dev/null | head -1 | sed -E 's/.* ([0-9]+\.[0-9]+\.[0-9]+).*/\1/')
[ -n "$EMVER" ] || { log "emcc not found (install Debian's emscripten)"; exit 1; }

APTDIR=$CACHE/apt
mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial" "$CACHE/src"
cat > "$APTDIR/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
SRC
APT=(apt-get -q -o Dir::Etc::sourcelist="$APTDIR/sources.list" -o Dir::Etc::sourceparts=/dev/null
     -o Dir::State::Lists="$APTDIR/lists" -o Dir::Cache="$APTDIR/cache"
     -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")

# Resolve the versions to build (pinned if the archive still has them).
need_index() { [ -n "$(ls "$APTDIR/lists" 2>/dev/null | grep -v partial | grep -v lock)" ]; }
versions=()
resolve() {
    versions=()
    for pkg in "${PKGS[@]}"; do
        local name=${pkg%%=*} want=${pkg#*=} have
        have=$("${APT[@]/apt-get/apt-cache}" showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
        if grep -qxF "$want" <<<"$have"; then versions+=("$name=$want")
        elif [ -n "$have" ]; then
            local newest; newest=$(sort -V <<<"$have" | tail -1)
            log "$name $want is gone from the archive, building $newest"
            versions+=("$name=$newest")
        else return 1; fi
    done
}

KEYFILE=$CACHE/versions.key
key_of() { printf '%s\n' "recipe=$RECIPE" "emscripten=$EMVER" "$@" | sha1sum | cut -c1-12; }

# One builder at a time (several checkouts share the cache).
mkdir -p "$CACHE"
exec 9>"$CACHE/libs.lock"
flock 9

# Fast path: a finished prefix for the pinned versions needs no network at all.
pinned_key=$(key_of "${PKGS[@]}")
if [ -f "$CACHE/libs-$pinned_key/.done" ]; then echo "$CACHE/libs-$pinned_key"; exit 0; fi

if ! need_index || ! resolve; then
    log "fetching the Debian source index into $APTDIR"
    "${APT[@]}" update >&2
    resolve || { log "a source package is missing from the index"; exit 1; }
fi
KEY=$(key_of "${versions[@]}")
PREFIX=$CACHE/libs-$KEY
if [ -f "$PREFIX/.done" ]; then echo "$PREFIX"; exit 0; fi

log "building ${versions[*]} with emscripten $EMVER into $PREFIX"
WORK=$CACHE/work-$KEY
rm -rf "$WORK" "$PREFIX"; mkdir -p "$WORK" "$PREFIX"
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
JOBS=$(nproc)

fetch() {  # fetch NAME=VERSION -> prints the unpacked source folder
    local pkg=$1 name=${1%%=*} ver=${1#*=}
    local up=${ver#*:}; up=${up%-*}
    local dir=$CACHE/src/$name-$ver
    if [ ! -d "$dir" ]; then
        (cd "$CACHE/src" && "${APT[@]}" source --download-only "$pkg" >&2)
        local dsc; dsc=$(ls "$CACHE/src/${name}_${up}"*.dsc | head -1)
        dpkg-source --no-check -x "$dsc" "$dir.tmp" >&2
        mv "$dir.tmp" "$dir"
    fi
    echo "$dir"
}

build() {  # build NAME=VERSION [cmake options...]
    local pkg=$1; shift
    local name=${pkg%%=*} src; src=$(fetch "$pkg")
    log "building $name"
    emcmake cmake -S "$src" -B "$WORK/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" "$@" \
        >"$WORK/$name.configure.log" 2>&1 || { tail -30 "$WORK/$name.configure.log" >&2; exit 1; }
    cmake --build "$WORK/$name" -j"$JOBS" >"$WORK/$name.build.log" 2>&1 \
        || { tail -30 "$WORK/$name.build.log" >&2; exit 1; }
    cmake --install "$WORK/$name" >>"$WORK/$name.build.log" 2>&1
}

v() { printf '%s\n' "${versions[@]}" | grep "^$1="; }
build "$(v libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
build "$(v box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
build "$(v freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build "$(v libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
build "$(v libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= \
    -DSDL2MIXER_WAVE=ON

printf '%s\n' "${versions[@]}" > "$PREFIX/versions.txt"
rm -rf "$WORK"
touch "$PREFIX/.done"
# The pinned set also finds this prefix without asking the archive next time.
[ "$KEY" = "$pinned_key" ] || ln -sfn "$PREFIX" "$CACHE/libs-$pinned_key"
log "done"
echo "$PREFIX"
