// The Content-Security-Policy the page needs, for a host to send as a header: its own files only,
// its inline script and style by their hashes (and its inline event handlers, such as the
// canvas's oncontextmenu, by theirs with 'unsafe-hashes'), WebAssembly compiled from its own
// file, the art the game decodes from blob: addresses. (frame-ancestors is the host's choice: a game portal
// shows the page in a frame.)
//   node csp.cjs INDEX_HTML     prints the policy for that page (scripts/web.sh dist uses it)
'use strict';
const crypto = require('crypto');
const fs = require('fs');

const sha256 = (text) => `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;

function policy(html) {
  const hashes = (tag) => [...html.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))].map((m) => sha256(m[1])).join(' ');
  const handlers = [...new Set([...html.matchAll(/\son[a-z]+="([^"]*)"/g)].map((m) => sha256(m[1])))];
  const attrs = handlers.length ? ` 'unsafe-hashes' ${handlers.join(' ')}` : '';
  return [
    "default-src 'self'",
    `script-src 'self' ${hashes('script')}${attrs} 'wasm-unsafe-eval'`,
    `style-src 'self' ${hashes('style')}`,
    "img-src 'self' blob: data:",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}

module.exports = { policy };

if (require.main === module) {
  const [file] = process.argv.slice(2);
  if (!file) {
    console.error('usage: node csp.cjs INDEX_HTML');
    process.exit(2);
  }
  let html;
  try {
    html = fs.readFileSync(file, 'utf8');
  } catch (e) {
    console.error(`csp: cannot read ${file}: ${e.message}`);
    process.exit(2);
  }
  console.log(policy(html));
}
