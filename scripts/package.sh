#!/usr/bin/env bash
# The desktop package: builds the .deb from a build folder and tests it as a player gets it.
#   scripts/package.sh [BUILD]        (default build, configured if it is not yet; scripts/test.sh
#                                     runs it for the plain build)
# It makes BUILD/zundo_VERSION_ARCH.deb with cpack, checks it with lintian (no error allowed;
# warnings are printed), unpacks it into a throwaway root (nothing is installed on this machine)
# and checks that root: the desktop entry and the AppStream file validate, the menu entry's
# command and icon are there, the content is the source tree's, the versions agree; then it plays
# the installed binary from there, with no --content: headless for a few frames (the progress
# goes to $XDG_DATA_HOME), and in a window on a private Xvfb for a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-build}
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
. scripts/apt-ensure.sh
ensure_packages dpkg-dev lintian appstream desktop-file-utils file xvfb xauth

fail() { echo "package: FAILED: $*" >&2; exit 1; }
say() { echo "  ok  $*"; }

cmake --build "$BUILD" -j"$(nproc)" >/dev/null
VERSION=$(cat "$BUILD/version/version.txt")
rm -f "$BUILD"/zundo_*.deb
(cd "$BUILD" && cpack -G DEB >"$BUILD/cpack.log" 2>&1) || { cat "$BUILD/cpack.log" >&2; echo "package: FAILED: cpack" >&2; exit 1; }
DEB=$(ls "$BUILD"/zundo_*.deb)
echo "package: $DEB"

# The three places a release's number is written by hand or by cmake agree, and the package says the build.
BASE=${VERSION%%+*}
META_RELEASE=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' packaging/org.zundo.Zundo.metainfo.xml | head -1)
LOG_RELEASE=$(sed -n 's/^## \([0-9][0-9.]*\) .*/\1/p' CHANGELOG.md | head -1)
[ "$META_RELEASE" = "$BASE" ] && [ "$LOG_RELEASE" = "$BASE" ] ||
  fail "the project version is $BASE, the newest release in the metainfo $META_RELEASE, in CHANGELOG.md $LOG_RELEASE"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "the package's version is $(dpkg-deb -f "$DEB" Version), not $VERSION"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 librsvg2-2 libbox2d2 libstdc++6 fonts-dejavu-core; do
  case ", $DEPENDS," in *", $lib "*|*", $lib,"*) ;; *) fail "Depends lacks $lib: $DEPENDS" ;; esac
done
say "version $VERSION (release $BASE in CMakeLists.txt, the metainfo and CHANGELOG.md); Depends: $DEPENDS"

# lintian: errors fail, anything else is shown.
rc=0
LINT=$(lintian --fail-on error "$DEB" 2>&1) || rc=$?
LINT=$(grep -v '^running with root privileges' <<<"$LINT" || true)
[ "$rc" -eq 0 ] || fail "lintian: $LINT"
say "lintian: no error${LINT:+ (}${LINT//$'\n'/; }${LINT:+)}"

TMP=$(mktemp -d)
XVFB=""
cleanup() { [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null; rm -rf "$TMP"; }
trap cleanup EXIT
INST=$TMP/root
dpkg -x "$DEB" "$INST"
GAME=$INST/usr/games/zundo

# The menu entry and the software centre's view of the game.
DESKTOP=$INST/usr/share/applications/org.zundo.Zundo.desktop
desktop-file-validate "$DESKTOP" || fail "desktop-file-validate $DESKTOP"
appstreamcli validate-tree --no-net --strict "$INST" >"$TMP/appstream.txt" 2>&1 || fail "appstreamcli: $(cat "$TMP/appstream.txt")"
EXEC=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$DESKTOP")
ICON=$(sed -n 's/^Icon=//p' "$DESKTOP")
[ -x "$INST/usr/games/$EXEC" ] || fail "the menu entry runs '$EXEC', which is not in /usr/games"
[ -f "$INST/usr/share/icons/hicolor/scalable/apps/$ICON.svg" ] || fail "no scalable icon $ICON"
for s in 16 24 32 48 64 128 256 512; do
  [ "$(file -b "$INST/usr/share/icons/hicolor/${s}x$s/apps/$ICON.png" | grep -o '[0-9]* x [0-9]*')" = "$s x $s" ] ||
    fail "icon ${s}x$s: $(file -b "$INST/usr/share/icons/hicolor/${s}x$s/apps/$ICON.png" 2>&1)"
done
zcat "$INST/usr/share/man/man6/zundo.6.gz" | grep -qF '\-\-content' || fail "the man page lacks the options"
diff -r content "$INST/usr/share/zundo/content" >"$TMP/diff.txt" 2>&1 || fail "the installed content is not the source tree's: $(head -5 "$TMP/diff.txt")"
say "desktop entry and metainfo validate; the menu runs /usr/games/$EXEC with icon $ICON (SVG and 8 PNG sizes); man page; content"

# The installed game, from a folder with no content in it, with a home of its own.
export HOME=$TMP/home XDG_DATA_HOME=$TMP/home/data
mkdir -p "$HOME"
cd "$TMP"
[ "$("$GAME" --version)" = "zundo $VERSION" ] || fail "the installed game says '$("$GAME" --version)', not zundo $VERSION"
printf '10 key m\n' >"$TMP/mute.txt"
"$GAME" --headless --frames 120 --input "$TMP/mute.txt" --dump "$TMP/dump.json" 2>"$TMP/err.txt" ||
  fail "the installed game, headless: $(cat "$TMP/err.txt")"
[ ! -s "$TMP/err.txt" ] || fail "the installed game said: $(cat "$TMP/err.txt")"
grep -q '"scene":"LevelLoaderMenu"\|"scene":"Menu"' "$TMP/dump.json" || fail "the installed game did not start on its loading screen: $(head -c 300 "$TMP/dump.json")"
grep -q '"soundMuted": 1' "$XDG_DATA_HOME/zundo/progress.json" 2>/dev/null ||
  fail "the installed game did not save under \$XDG_DATA_HOME: $(ls -R "$HOME")"
say "the installed game runs headless without --content and saves to \$XDG_DATA_HOME/zundo/progress.json"

# In a window on a private X server (it picks its own display number).
Xvfb -displayfd 5 -screen 0 1024x1024x24 -nolisten tcp -noreset 5>"$TMP/display" 2>/dev/null &
XVFB=$!
for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || fail "Xvfb did not start"
DISPLAY=:$(cat "$TMP/display") SDL_AUDIODRIVER=dummy "$GAME" --screen 450x800 --frames 60 --screenshot "$TMP/window.png" \
  --dump "$TMP/window.json" 2>"$TMP/err.txt" || fail "the installed game in a window: $(cat "$TMP/err.txt")"
grep -q '"frame":60' "$TMP/window.json" || fail "the window did not run 60 frames: $(head -c 200 "$TMP/window.json")"
# The screenshot is the window's 450x800 and shows the game (a loading screen or the menu has
# hundreds of colours; a blank or black window one).
/usr/bin/python3 - "$TMP/window.png" <<'EOF' || fail "the window's screenshot: see above"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos, idat, w = 8, b'', 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
bpp = {2: 3, 6: 4}.get(ctype)
if (w, h) != (450, 800) or depth != 8 or not bpp:
    sys.exit(f'the screenshot is {w}x{h}, depth {depth}, colour type {ctype}; expected 450x800 RGB(A)')
raw, stride, prev, colours = zlib.decompress(idat), w * bpp, bytearray(w * bpp), set()
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    if y % 8 == 0:
        colours.update(bytes(line[x:x + 3]) for x in range(0, stride, bpp * 4))
    prev = line
if len(colours) < 50:
    sys.exit(f'the screenshot has {len(colours)} colours: the window shows nothing of the game')
EOF
cp "$TMP/window.png" "$BUILD/package-window.png"
say "the installed game opens its window (Xvfb) and draws: $BUILD/package-window.png"
echo "package: passed"
