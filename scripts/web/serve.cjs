// Serves the built page (build-web/site) on 127.0.0.1, gzip-compressed where the browser takes
// it. As a program: node serve.cjs SITE_DIR [PORT] prints the URL and serves until stopped.
// As a module: start(dir, port) resolves to { url, close } (the browser test uses it).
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

function start(dir, port = 0, host = '127.0.0.1') {
  const root = path.resolve(dir);
  const gzipped = new Map();  // file -> { mtime, body }
  const server = http.createServer((req, res) => {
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
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.cjs SITE_DIR [PORT]');
    process.exit(2);
  }
  start(dir, port === undefined ? 8080 : Number(port)).then(({ url }) => {
    console.log(`Zundo is served at ${url}  (Ctrl+C stops)`);
  }, (e) => {
    console.error(`zundo: cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(2);
  });
}
