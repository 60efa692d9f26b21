// The climb board end to end in the browser: the web build on a phone in headless Chromium, its
// /api/ passed on to a real zundo-board (SQLite, a throwaway file). The name set in the BOARD
// panel, a climb played by touch, the verified rank on the end panel, the board listing it; the
// same recording with its height + 1 refused; the board gone, a climb kept and sent once it is
// back. The browser's recording verified by the native server is the check that the two builds
// replay a climb alike. Screenshots go to build-web/screens/board-*.png.
//   node board.test.cjs SITE_DIR ZUNDO_BOARD CONTENT_DIR      (scripts/web.sh test runs it)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { spawn } = require('child_process');
const { start } = require('../../scripts/web/serve.cjs');
const { launch, Phone, sleep, PHONE, STEP } = require('./phone.cjs');

const [site, boardBin, content] = process.argv.slice(2);
const screens = path.join(path.dirname(path.resolve(site)), 'screens');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zundo-board-web-'));

function check(ok, what) {
  if (!ok) throw new Error(what);
}
const say = (t) => console.log(`  ok  ${t}`);

// zundo-board on a port of its own (0: any), resolving to { port, stop }.
function board(port = 0) {
  return new Promise((resolve, reject) => {
    const p = spawn(boardBin, ['--db', `sqlite:${path.join(work, 'board.db')}`, '--listen', `127.0.0.1:${port}`,
                               '--content', content, '--workers', '2'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    const seen = (d) => {
      text += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
      if (m) resolve({ port: Number(m[1]), stop: () => new Promise((r) => { p.once('exit', r); p.kill('SIGKILL'); }) });
    };
    p.stdout.on('data', seen);
    p.stderr.on('data', seen);
    p.once('exit', (code) => reject(new Error(`zundo-board stopped (${code}): ${text}`)));
  });
}

function api(port, method, p, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: p, headers: { 'Content-Type': 'application/json' } }, (res) => {
      let d = '';
      res.on('data', (c) => { d += c; });
      res.on('end', () => resolve({ status: res.statusCode, json: d ? JSON.parse(d) : null }));
    });
    req.on('error', reject);
    if (body) req.write(JSON.stringify(body));
    req.end();
  });
}

const text = (s, p) => ((s.objects[p] || {}).text || '');

// Plays the climb until its end panel, tapping now and then (the thumb of a player who does
// not watch the rocks); the height the end panel shows.
async function climbByTouch(phone) {
  const c = phone.centre();
  for (let k = 0; k < 400; k++) {
    const s = await phone.state();
    const shown = text(s, '/Canvas/EndPanel/Box/EndScore');
    if ((s.objects['/Canvas/EndPanel'] || {}).active && /^HEIGHT: +[1-9]/.test(shown)) return Number(shown.replace(/\D/g, ''));
    if (k % 3 === 0) await phone.tap(c.x, c.y);
    await phone.play(0.25);
  }
  throw new Error('the climb did not end');
}

async function main() {
  let server = await board();
  const site0 = await start(site, 0, { board: `http://127.0.0.1:${server.port}/` });
  const browser = await launch();
  let phone;
  try {
    phone = await Phone.open(browser, { step: STEP });
    const page = phone.page;
    // The phone at a pixel ratio of 1: what is tested here is not the drawing, and the software
    // GPU then draws a quarter of the pixels (the main browser test covers the ratio of 2).
    await page.emulate({ ...PHONE, viewport: { ...PHONE.viewport, deviceScaleFactor: 1 } });
    page.on('dialog', (d) => d.accept('  Web Ada '));

    // A player who has done the tutorial: the progress file as the page keeps it (emscripten's
    // IDBFS: database "/save", store FILE_DATA, one entry per file), written before the game
    // starts, as a returning player's browser holds it.
    await page.goto(`${site0.url}manifest.webmanifest`, { waitUntil: 'domcontentloaded' });
    await page.evaluate((progress) => new Promise((resolve, reject) => {
      const open = indexedDB.open('/save', 21);
      open.onupgradeneeded = () => {
        const store = open.result.createObjectStore('FILE_DATA');
        store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction(['FILE_DATA'], 'readwrite');
        tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33188, contents: new TextEncoder().encode(progress) },
                                        '/save/progress.json');
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }), '{"version": 1, "int": {"HighScore": 120, "hasPlayed": 1, "tutorialDone": 1}, "float": {}}');

    // From here on (the progress page above has no icon of its own: its 404 is not the game's).
    const problems = [];
    let boardDown = false;
    page.on('console', (m) => {
      // While the board is down the page's requests to it fail: that is the case under test.
      if (m.type() === 'error' && !(boardDown && /502|api/.test(m.text() + (m.location().url || '')))) problems.push(m.text());
    });
    page.on('pageerror', (e) => problems.push(e.message));
    // The name, set in the BOARD panel of the menu.
    await page.goto(phone.address(`${site0.url}?scene=Menu`), { waitUntil: 'domcontentloaded' });
    await phone.started();
    await phone.pressElement('BoardButton');
    await phone.element('NameButton');
    await phone.pressElement('NameButton');
    await phone.until('the name on the panel', () => {
      const s = Module.zundo.probe.state();
      return (s.objects['/Canvas/Board/Panel/Box/NameButton/Label'] || {}).text === 'NAME: Web Ada';
    });
    await phone.screenshot(screens, 'board-panel');
    say('the BOARD panel takes a name (trimmed as the server trims it)');

    // A climb by touch; the end panel shows its verified rank; the board lists it.
    await page.goto(phone.address(`${site0.url}?scene=GamePlay&seed=4242`), { waitUntil: 'domcontentloaded' });
    await phone.started();
    const height = await climbByTouch(phone);
    const rank = await phone.until('the rank on the end panel', () => {
      const t = (Module.zundo.probe.state().objects['/Canvas/EndPanel/Box/BoardRank'] || {}).text || '';
      return t.startsWith('#') ? t : null;
    }, null, 60000).catch(async (e) => {
      const s = await phone.state();
      throw new Error(`${e.message}: it says "${text(s, '/Canvas/EndPanel/Box/BoardRank')}", ` +
                      `${await page.evaluate(() => Module.zundoBoard.outbox())} climbs in the outbox`);
    });
    check(rank === '#1 ALL TIME', `the end panel says ${rank}`);
    await phone.screenshot(screens, 'board-rank');
    const list = (await api(server.port, 'GET', '/api/board')).json;
    check(list.length === 1 && list[0].name === 'Web Ada' && list[0].height === height, `the board lists ${JSON.stringify(list)}`);
    say(`a climb played by touch (height ${height}) is verified by the native server: ${rank}, listed on the board`);

    // The same recording claiming one more is refused with the replay's height.
    const last = await page.evaluate(() => Module.zundoBoard.last());
    check(last && last.recording.startsWith('# zundo recording: seed 4242 '), 'the page kept the climb it sent');
    const forged = await api(server.port, 'POST', '/api/runs', { name: 'Web Ada', height: height + 1, recording: last.recording });
    check(forged.status === 202, `the forged run got ${forged.status}`);
    let verdict;
    for (let k = 0; k < 200 && !(verdict && verdict.status !== 'pending'); k++) {
      verdict = (await api(server.port, 'GET', `/api/runs/${forged.json.id}`)).json;
      await sleep(50);
    }
    check(verdict.status === 'rejected' && verdict.reason === `claims ${height + 1}; the replay reaches ${height}`,
          `the forged run: ${JSON.stringify(verdict)}`);
    say('the same recording with its height + 1 is rejected ("' + verdict.reason + '")');

    // The board goes away; the next climb waits in the outbox and is sent when it is back.
    boardDown = true;
    const port = server.port;
    await server.stop();
    await phone.pressElement('PlayAgainButton');
    await phone.scene('GamePlay');
    await phone.until('the next climb', () => !(Module.zundo.probe.state().objects['/Canvas/EndPanel'] || {}).active);
    const second = await climbByTouch(phone);
    await phone.until('the word that the climb waits', () => {
      const t = (Module.zundo.probe.state().objects['/Canvas/EndPanel/Box/BoardRank'] || {}).text || '';
      return /WILL SEND LATER/.test(t);
    }, null, 60000);
    check(await page.evaluate(() => Module.zundoBoard.outbox()) === 1, 'the climb is not in the outbox');
    await phone.screenshot(screens, 'board-offline');
    server = await board(port);
    boardDown = false;
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    await phone.until('the climb sent after the board came back', () => Module.zundoBoard.outbox() === 0, null, 120000);
    const all = (await api(server.port, 'GET', '/api/board?limit=5')).json;
    check(all[0].name === 'Web Ada' && all[0].height === Math.max(height, second), `the board lists ${JSON.stringify(all)}`);
    say(`offline, the climb (height ${second}) waited in the outbox and was sent once the board was back`);
    check(problems.length === 0, `console: ${problems.join('; ')}`);
    say('no console error');
    console.log('board browser test: passed');
  } finally {
    await browser.close();
    await site0.close();
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`board browser test FAILED: ${e.message}`);
  process.exit(1);
});
