// Serves the built page (build-web/site) on 127.0.0.1, gzip-compressed where the browser takes
// it, and passes the page's /api/ on to the climb board (zundo-board, docs/board.md) when one is
// named. As a program: node serve.cjs SITE_DIR [PORT] [BOARD_URL] prints the URL and serves
// until stopped. As a module: start(dir, port, host, board) resolves to { url, close } (the
// browser tests use it).
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
};
const COMPRESS = new Set(['.html', '.js', '.wasm', '.data', '.svg', '.webmanifest', '.json']);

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

function start(dir, port = 0, host = '127.0.0.1', board = '') {
  const root = path.resolve(dir);
  const gzipped = new Map();  // file -> { mtime, body }
  const server = http.createServer((req, res) => {
    if (board && req.url.startsWith('/api/')) return toBoard(board, req, res);
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      const ext = path.extname(file);
      // The service worker decides what is kept; the browser always asks.
      const headers = { 'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
      const gzip = COMPRESS.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
      if (!gzip) {
        headers['Content-Length'] = st.size;
        res.writeHead(200, headers);
        if (req.method === 'HEAD') res.end();
        else fs.createReadStream(file).pipe(res);
        return;
      }
      let hit = gzipped.get(file);
      if (!hit || hit.mtime !== st.mtimeMs) {
        hit = { mtime: st.mtimeMs, body: zlib.gzipSync(fs.readFileSync(file), { level: 9 }) };
        gzipped.set(file, hit);
      }
      headers['Content-Encoding'] = 'gzip';
      headers['Content-Length'] = hit.body.length;
      headers['Vary'] = 'Accept-Encoding';
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : hit.body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const { port: p } = server.address();
      resolve({ url: `http://${host}:${p}/`, close: () => new Promise((r) => server.close(r)) });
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
  start(dir, port === undefined ? 8080 : Number(port), '127.0.0.1', board || '').then(({ url }) => {
    console.log(`Zundo is served at ${url}  (Ctrl+C stops)` + (board ? `; its /api/ goes to the board at ${board}` : ''));
  }, (e) => {
    console.error(`zundo: cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(2);
  });
}
