#!/usr/bin/env python3
"""Folds rows of tile objects in content scenes into one repeated sprite.

A child list made only of objects named TileNNN, each with nothing but a position and one and
the same sprite, stacked edge to edge along y at x = 0 on the grid of the tile's height, becomes a
sprite of the parent itself: {"art", "size", "order", "repeat": {"axis": "y", "wrap": true}}.
That is what the back-mountain layers were before they wrapped (columns of tiles long enough for
a long run). Everything else in the file, comments included, is left as written; run
`zundo --format-content` afterwards to lay the files out.

Usage: scripts/fold-tiles.py FILE...   (prints what it folded; exit 1 when a file cannot be read)
"""
import json
import re
import sys


def skip_string(t, i):
    i += 1
    while t[i] != '"':
        i += 2 if t[i] == '\\' else 1
    return i + 1


def skip_comment(t, i):
    if t.startswith('//', i):
        j = t.find('\n', i)
        return len(t) if j < 0 else j
    return t.index('*/', i + 2) + 2


def matching(t, i):
    """Index just past the bracket that closes the one at t[i]."""
    depth = 0
    while i < len(t):
        c = t[i]
        if c == '"':
            i = skip_string(t, i)
            continue
        if t.startswith('//', i) or t.startswith('/*', i):
            i = skip_comment(t, i)
            continue
        if c in '[{':
            depth += 1
        elif c in ']}':
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    raise ValueError('unbalanced brackets')


def fold(children):
    """The sprite for a list of tile objects, or None when it is not such a list."""
    if len(children) < 2:
        return None
    sprite = None
    ys = []
    for c in children:
        if set(c) != {'name', 'position', 'sprite'} or not re.fullmatch(r'Tile\d+', c['name']):
            return None
        if sprite is None:
            sprite = c['sprite']
        elif c['sprite'] != sprite:
            return None
        pos = c['position']
        if len(pos) != 2 or pos[0] != 0:
            return None
        ys.append(pos[1])
    if 'repeat' in sprite or set(sprite) - {'art', 'size', 'order', 'color', 'enabled'}:
        return None
    step = sprite['size'][1]
    ys.sort()
    if any(abs((b - a) - step) > 1e-6 for a, b in zip(ys, ys[1:])) or abs(ys[0] / step - round(ys[0] / step)) > 1e-6:
        return None
    out = dict(sprite)
    out['repeat'] = {'axis': 'y', 'wrap': True}
    return out


def fold_file(path):
    t = open(path, encoding='utf-8').read()
    done = []
    i = 0
    while True:
        m = re.compile(r'"children"\s*:\s*\[').search(t, i)
        if not m:
            break
        start, open_at = m.start(), m.end() - 1
        end = matching(t, open_at)
        body = t[open_at:end]
        try:
            children = json.loads(body)
        except ValueError:  # comments inside, or more than plain tiles
            i = m.end()
            continue
        sprite = fold(children)
        if sprite is None:
            i = m.end()
            continue
        text = '"sprite": ' + json.dumps(sprite)
        t = t[:start] + text + t[end:]
        done.append('%d tiles of %s' % (len(children), sprite['art']))
        i = start + len(text)
    if done:
        open(path, 'w', encoding='utf-8').write(t)
    for d in done:
        print('%s: folded %s' % (path, d))


def main(args):
    for p in args:
        fold_file(p)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
