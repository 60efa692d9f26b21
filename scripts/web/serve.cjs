// Serves the built page (build-web/site) on 127.0.0.1, gzip-compressed where the browser takes
// it, with an ETag and Last-Modified on every file, so that a browser (and the offline copy's
// check at install) asks "changed?" and gets a bodiless 304 when it has not.
// It passes the page's /api/ on to the climb board (zundo-board, docs/board.md) when one is named.
// As a program: node serve.cjs SITE_DIR [PORT] [BOARD_URL] prints the URL and serves until stopped.
// As a module: start(dir, port, options) resolves to { url, close, log } (the browser tests use
// it). Options: maxAge (seconds of Cache-Control: max-age, as static hosts send; default: the
// browser asks every time); board (the board's address for /api/); log lists every reply
// ({ path, status, bytes }).
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
};
const COMPRESS = new Set(['.html', '.js', '.css', '.wasm', '.data', '.svg', '.webmanifest', '.json']);

// /api/... on to the board at `board` ("http://127.0.0.1:8090/"), as it came; the board's answer
// back as it went. No board there: a 502 with a reason, as JSON like the board's own.
function toBoard(board, req, res) {
  const target = new URL(req.url, board);
  const headers = { ...req.headers, host: target.host };
  const out = http.request(target, { method: req.method, headers }, (answer) => {
    res.writeHead(answer.statusCode, answer.headers);
    answer.pipe(res);
  });
  out.on('error', () => {
    if (res.headersSent) return res.destroy();
    res.writeHead(502, { 'Content-Type': 'application/json' }).end('{"error": "the board is not running (scripts/board.sh)"}');
  });
  req.pipe(out);
}

function start(dir, port = 0, options = {}) {
  const host = '127.0.0.1';
  const root = path.resolve(dir);
  const files = new Map();  // file -> { mtime, size, etag, gzip }
  const log = [];
  // The file's tag (a hash of its bytes) and, made once, its gzip form.
  function describe(file, st) {
    let d = files.get(file);
    if (!d || d.mtime !== st.mtimeMs || d.size !== st.size) {
      const body = fs.readFileSync(file);
      d = { mtime: st.mtimeMs, size: st.size, etag: crypto.createHash('sha1').update(body).digest('hex').slice(0, 20), gzip: null, body };
      files.set(file, d);
    }
    return d;
  }
  const server = http.createServer((req, res) => {
    if (options.board && req.url.startsWith('/api/')) return toBoard(options.board, req, res);
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    const reply = (status, headers, body) => {
      log.push({ path: name, status, bytes: body ? body.length : 0 });
      res.writeHead(status, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || (req.method !== 'GET' && req.method !== 'HEAD')) {
      reply(403, {});
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        reply(404, { 'Content-Type': 'text/plain' }, Buffer.from('not found\n'));
        return;
      }
      let d;
      try {
        d = describe(file, st);
      } catch (e) {
        reply(500, { 'Content-Type': 'text/plain' }, Buffer.from('cannot read the file\n'));
        return;
      }
      const ext = path.extname(file);
      const gzip = COMPRESS.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
      // One tag per form sent: the gzip form is other bytes.
      const etag = `"${d.etag}${gzip ? '-gz' : ''}"`;
      const headers = {
        'Content-Type': TYPES[ext] || 'application/octet-stream',
        'Cache-Control': options.maxAge ? `max-age=${options.maxAge}` : 'no-cache',
        ETag: etag,
        'Last-Modified': new Date(Math.floor(st.mtimeMs / 1000) * 1000).toUTCString(),
        Vary: 'Accept-Encoding',
      };
      const match = req.headers['if-none-match'];
      const since = Date.parse(req.headers['if-modified-since'] || '');
      const unchanged = match ? match.split(/\s*,\s*/).some((t) => t === etag || t === `W/${etag}` || t === '*')
                              : since >= Math.floor(st.mtimeMs / 1000) * 1000;
      if (unchanged) {
        reply(304, headers);
        return;
      }
      let body = d.body;
      if (gzip) {
        if (!d.gzip) d.gzip = zlib.gzipSync(d.body, { level: 9 });
        body = d.gzip;
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      reply(200, headers, body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const { port: p } = server.address();
      resolve({ url: `http://${host}:${p}/`, log, close: () => new Promise((r) => { server.closeAllConnections && server.closeAllConnections(); server.close(r); }) });
    });
  });
}

module.exports = { start };

if (require.main === module) {
  const [dir, port, board] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.cjs SITE_DIR [PORT] [BOARD_URL]');
    process.exit(2);
  }
  start(dir, port === undefined ? 8080 : Number(port), { board: board || '' }).then(({ url }) => {
    console.log(`Zundo is served at ${url}  (Ctrl+C stops)` + (board ? `; its /api/ goes to the board at ${board}` : ''));
  }, (e) => {
    console.error(`zundo: cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(2);
  });
}
