// The web bundle as a player meets it on a static host: zundo-web-VERSION.zip unpacked into a
// sub-folder (/games/zundo/) of a plain static server that does what the bundle's HOSTING.txt
// asks (content types, the precompressed copies, the cache headers, the CSP) and nothing more,
// played on a phone in headless Chromium: the address without its closing slash, the first
// frame with the build's version on the loading screen, the menu, PLAY into the tutorial, the
// offline copy scoped to the folder; then a second copy of the game, of another build, in a
// sibling folder of the same site, and the first one again with no network, played from its own
// offline copy (which the other copy must leave alone).
//   node dist.test.cjs ZIP      (scripts/web.sh dist-test runs it)
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { launch, Phone, STEP } = require('./phone.cjs');

const [zip] = process.argv.slice(2);
const screens = path.join(path.dirname(path.resolve(zip)), 'screens-dist');
const VERSION = (/^zundo-web-(.+)\.zip$/.exec(path.basename(zip)) || [])[1];

let step = 'start';
const passed = [];
function check(ok, what) {
  if (!ok) throw new Error(what);
}
function say(text) {
  passed.push(text);
  console.log(`  ok  ${text}`);
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
};

// A static host serving `root` as HOSTING.txt describes: FILE.br or FILE.gz for FILE where the
// browser takes them, the versioned files cached for good, everything else asked again, the
// page's CSP on every reply. `served` counts the encodings each file went out with.
function host(root, csp) {
  const served = {};
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = path.join(root, path.normalize(decodeURIComponent(url.pathname)));
    if (!file.startsWith(root + path.sep) || req.method !== 'GET') return res.writeHead(403).end();
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) {
      if (!url.pathname.endsWith('/')) return res.writeHead(301, { Location: url.pathname + '/' + url.search }).end();
      file = path.join(file, 'index.html');
    }
    if (!fs.existsSync(file) || !fs.statSync(file).isFile()) return res.writeHead(404).end();
    const name = path.basename(file);
    const headers = {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': /^zundo\.[0-9a-f]{12}\.(js|wasm|data)$/.test(name) ? 'public, max-age=31536000, immutable' : 'no-cache',
      'Content-Security-Policy': csp, 'X-Content-Type-Options': 'nosniff', Vary: 'Accept-Encoding',
    };
    const accepts = req.headers['accept-encoding'] || '';
    let body = file, encoding = 'identity';
    for (const [enc, ext] of [['br', '.br'], ['gzip', '.gz']]) {
      if (new RegExp(`\\b${enc}\\b`).test(accepts) && fs.existsSync(file + ext)) {
        body = file + ext;
        encoding = enc;
        headers['Content-Encoding'] = enc;
        break;
      }
    }
    (served[name] = served[name] || new Set()).add(encoding);
    headers['Content-Length'] = fs.statSync(body).size;
    res.writeHead(200, headers);
    fs.createReadStream(body).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}`, served, close: () => new Promise((r) => server.close(r)),
  })));
}

// The bundle itself: every compressed copy is its file, the offline copy lists every file of
// the page, the big files carry their hash, HOSTING.txt carries the build and the policy.
function checkBundle(dir) {
  const names = fs.readdirSync(dir);
  const plain = names.filter((n) => !/\.(gz|br)$/.test(n));
  for (const n of names.filter((m) => /\.(gz|br)$/.test(m))) {
    const original = n.slice(0, -3);
    check(plain.includes(original), `${n} has no ${original} beside it`);
    const unpacked = n.endsWith('.gz') ? zlib.gunzipSync(fs.readFileSync(path.join(dir, n)))
                                       : zlib.brotliDecompressSync(fs.readFileSync(path.join(dir, n)));
    check(unpacked.equals(fs.readFileSync(path.join(dir, original))), `${n} is not ${original} compressed`);
  }
  for (const ext of ['.html', '.js', '.css', '.wasm', '.data', '.svg', '.webmanifest'])
    for (const n of plain.filter((m) => m.endsWith(ext)))
      check(names.includes(n + '.gz') && names.includes(n + '.br'), `${n} has no .gz and .br copies`);
  const big = plain.filter((n) => /^zundo\.[0-9a-f]{12}\.(js|wasm|data)$/.test(n));
  check(big.length === 3 && !plain.some((n) => /^zundo\.(js|wasm|data)$/.test(n)), `the big files: ${plain.join(' ')}`);
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  const listed = JSON.parse(/const FILES = (\[.*?\]);/.exec(sw)[1]);
  const want = ['./', ...plain.filter((n) => n !== 'index.html' && n !== 'HOSTING.txt' && n !== 'sw.js')].sort();
  check(JSON.stringify([...listed].sort()) === JSON.stringify(want), `sw.js keeps ${listed.join(' ')}; the page is ${want.join(' ')}`);
  const hosting = fs.readFileSync(path.join(dir, 'HOSTING.txt'), 'utf8');
  check(hosting.includes(`Zundo ${VERSION} `) && !hosting.includes('@ZUNDO_'), 'HOSTING.txt lacks the build or kept a placeholder');
  const csp = (/Content-Security-Policy: (.*)/.exec(hosting) || [])[1];
  const own = (/<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i.exec(fs.readFileSync(path.join(dir, 'index.html'), 'utf8')) || [])[1];
  check(csp && csp === own && /script-src 'self' 'wasm-unsafe-eval'/.test(csp), `HOSTING.txt's policy: ${csp}; the page's own: ${own}`);
  return { csp, files: plain.length, copies: names.length - plain.length };
}

// Opens `url` on a new phone of `browser` (offline first, when asked; a screenshot `shot` of the
// loading screen) and waits for the game's first frame; the phone. Every policy violation in the page is kept in its problems.
async function visit(browser, url, { offline = false, shot = '' } = {}) {
  const phone = await Phone.open(browser, { step: STEP });
  await phone.page.evaluateOnNewDocument(() => document.addEventListener('securitypolicyviolation',
    (e) => console.error(`policy violation: ${e.violatedDirective} ${e.blockedURI}`)));
  if (offline) await phone.page.setOfflineMode(true);
  await phone.page.goto(phone.address(url), { waitUntil: 'domcontentloaded' });
  if (shot) await phone.screenshot(screens, shot);
  await phone.started();
  return phone;
}

function noProblems(phone, where) {
  check(phone.problems.length === 0, `${where}, the page reported:\n    ${phone.problems.join('\n    ')}`);
}

async function main() {
  check(VERSION, `${zip} is not named zundo-web-VERSION.zip`);
  fs.rmSync(screens, { recursive: true, force: true });
  const www = fs.mkdtempSync(path.join(os.tmpdir(), 'zundo-dist-'));
  let server, browser;
  try {
    step = 'bundle';
    for (const folder of ['zundo', 'zundo-copy']) {
      fs.mkdirSync(path.join(www, 'games', folder), { recursive: true });
      execFileSync('unzip', ['-q', path.resolve(zip), '-d', path.join(www, 'games', folder)]);
    }
    const bundle = checkBundle(path.join(www, 'games', 'zundo'));
    // The sibling copy stands for another build (a beta beside the release): its offline copy
    // has another name.
    const otherSw = path.join(www, 'games', 'zundo-copy', 'sw.js');
    const swText = fs.readFileSync(otherSw, 'utf8');
    check(/const VERSION = '[0-9a-f]{12}'/.test(swText), "sw.js names no build for its offline copy");
    fs.writeFileSync(otherSw, swText.replace(/const VERSION = '[0-9a-f]{12}'/, "const VERSION = '0123456789ab'"));
    for (const ext of ['.gz', '.br']) fs.rmSync(otherSw + ext);
    say(`the zip holds the page at its root: ${bundle.files} files and ${bundle.copies} precompressed copies that unpack to them; sw.js keeps every file`);

    server = await host(www, bundle.csp);
    browser = await launch();
    const base = `${server.url}/games/zundo/`;

    step = 'first visit';
    const first = await visit(browser, `${server.url}/games/zundo`, { shot: '00-loading' });  // the host adds the slash
    check(first.page.url().startsWith(base), `the page is at ${first.page.url()}, not under ${base}`);
    const shown = await first.page.evaluate(() => document.getElementById('build').textContent);
    check(shown === `zundo ${VERSION}`, `the loading screen says "${shown}", not "zundo ${VERSION}"`);
    await first.scene('Menu', 30000);
    const play = await first.element('StartButton');
    await first.screenshot(screens, '01-menu');
    await first.play(1.5);
    await first.tap(play.x, play.y);
    await first.scene('Tutorial', 30000);
    say(`from ${base}: the loading screen says "${shown}", the menu comes, PLAY leads to the tutorial`);

    step = 'offline copy';
    const scope = await first.until('the offline copy', () => navigator.serviceWorker.controller &&
      navigator.serviceWorker.getRegistration().then((r) => r && r.active && r.scope), null, 20000);
    check(scope === base, `the service worker's scope is ${scope}, not ${base}`);
    const enc = (n) => [...(server.served[n] || [])].join('+');
    const wasm = Object.keys(server.served).find((n) => n.endsWith('.wasm'));
    check(['br', 'gzip'].includes(enc(wasm)), `${wasm} went out as ${enc(wasm) || 'nothing'}`);
    noProblems(first, 'on the first visit');
    await first.page.close();
    say(`the offline copy is scoped to ${scope}; the wasm was served precompressed (${enc(wasm)}); the policy blocked nothing`);

    step = 'a second copy';
    const other = await visit(browser, `${server.url}/games/zundo-copy/`);
    await other.scene('Menu', 30000);
    await other.until('its offline copy', () => navigator.serviceWorker.controller !== null, null, 20000);
    noProblems(other, 'in the second copy');
    await other.page.close();
    say('a copy of another build in /games/zundo-copy/ plays beside it, with an offline copy of its own');

    step = 'offline';
    await server.close();
    server = null;
    const again = await visit(browser, base, { offline: true });
    await again.scene('Menu', 30000);
    await again.screenshot(screens, '02-offline-menu');
    noProblems(again, 'offline');
    await again.page.close();
    say(`with no network and the host gone, ${base} plays from its own offline copy`);
  } finally {
    if (browser) await browser.close();
    if (server) await server.close();
    fs.rmSync(www, { recursive: true, force: true });
  }
}

console.log(`web bundle test: ${path.basename(zip || '')} from a sub-folder of a static host`);
main().then(() => {
  console.log(`web bundle test: passed (${passed.length} checks); screenshots in ${screens}`);
}, (e) => {
  console.error(`web bundle test: FAILED at "${step}": ${e.message}`);
  process.exit(1);
});
