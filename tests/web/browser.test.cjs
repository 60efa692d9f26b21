// The web build played on a phone in headless Chromium, with real touch events: the menu, the
// whole tutorial to "You are ready!", the climb, a pause by hiding the page and the resume, a
// reload that finds the progress kept, a full storage, a new pixel ratio, a second tab that
// takes the save over once the first has gone, a reload with no network served by the offline
// copy; then phones and tablets upright and on their side (buttons and swipes where they are
// drawn, art not rasterized again), a browser without WebGL or IndexedDB, failed loads and a
// fault in play, an update on a host that lets the browser keep files. Screenshots of every step
// go to build-web/screens (look at them). Any console error fails.
// The game runs on a fixed frame step (phone.cjs STEP), so the test's taps, timed by what it
// sees, meet the rocks alike on a fast machine and on a slow one that draws a few frames a
// second; a first pass at the real frame rate checks what does not depend on the machine's
// speed (the start, the canvas, the menu, PLAY), and the slow line's loading bar is real time.
//   node browser.test.cjs SITE_DIR SIZES_JSON     (scripts/web.sh test runs it)
'use strict';
const fs = require('fs');
const path = require('path');
const { start } = require('../../scripts/web/serve.cjs');
const { launch, Phone, sleep, PHONE, STEP } = require('./phone.cjs');

const [site, sizesFile] = process.argv.slice(2);
const screens = path.join(path.dirname(path.resolve(site)), 'screens');
const SIZE_BUDGET = 2 * 1000 * 1000;  // wasm + js + data, gzip-compressed

let step = 'start';
const passed = [];
function check(ok, what) {
  if (!ok) throw new Error(what);
}
function say(text) {
  passed.push(text);
  console.log(`  ok  ${text}`);
}

// One look at the screen, in one call so that the test reacts within a frame: the small rock
// falling in the hero's column that has not been pushed yet (its height above the hero), the
// tutorial's prompt, and whether the hero was hit.
function look(tag) {
  const z = Module.zundo.probe;
  const hero = z.tagged('Zundo')[0];
  let above = null;
  if (hero)
    for (const r of z.tagged(tag))
      if (r.solid && Math.abs(r.x - hero.x) < 0.3 && r.y > hero.y && (above === null || r.y - hero.y < above))
        above = r.y - hero.y;
  const s = z.state();
  return { above, frame: s.frame, drawn: Module.zundo.frames, command: s.objects['/Canvas/Commands/CommandText'].text,
           hit: !!(s.objects['/Canvas/GameOverTutorialPanel'] || {}).active };
}

// What a player watches in the climb: the nearest unpushed small rock and the nearest big rock
// above the hero in its column (heights above it), and whether the hero is on a wall.
function lookClimb() {
  const z = Module.zundo.probe;
  const hero = z.tagged('Zundo')[0];
  const s = z.state();
  const out = { small: null, big: null, frame: s.frame, drawn: Module.zundo.frames, anim: (s.objects['/Hero'] || {}).anim || '', x: hero ? hero.x : 0 };
  if (!hero) return out;
  const nearest = (tag, solidOnly) => {
    let best = null;
    for (const r of z.tagged(tag))
      if ((!solidOnly || r.solid) && Math.abs(r.x - hero.x) < 0.6 && r.y > hero.y - 0.5 && (best === null || r.y - hero.y < best))
        best = r.y - hero.y;
    return best;
  };
  out.small = nearest('smallObstacle', true);
  out.big = nearest('bigObstacle', false);
  return out;
}

// The phone's clock (Phone.clock) at a look.
function clockAt(phone, l) { return phone.step ? l.drawn * phone.step : Date.now() / 1000; }

// Plays the climb as a careful player for `seconds` of the phone's clock: taps a small rock
// away as it comes (as in the tutorial), leaps to the other wall before a big rock, so that the
// run goes on while the test looks at other things.
async function guard(phone, seconds) {
  const c = phone.centre();
  const end = (await phone.clock()) + seconds;
  let lastSmall = null, lastFrame = 0, fall = 0, lastActAt = -1e9;
  for (;;) {
    const l = await phone.page.evaluate(lookClimb);
    const now = clockAt(phone, l);
    if (now >= end) break;
    if (l.small !== null && lastSmall !== null && l.frame > lastFrame && lastSmall > l.small)
      fall = (lastSmall - l.small) / (l.frame - lastFrame);
    if (l.frame > lastFrame) {
      lastSmall = l.small;
      lastFrame = l.frame;
    }
    const onWall = l.anim.startsWith('Climb');
    if (onWall && now - lastActAt > 0.5) {
      if (l.big !== null && l.big < 5) {
        await phone.swipe(c.x, c.y, l.x > 0 ? -120 : 120);
        lastActAt = now;
      } else if (l.small !== null && l.small < 2.3 + 2.5 * fall) {
        await phone.tap(c.x, c.y, 0);
        lastActAt = now;
        lastSmall = null;
      }
    }
    await sleep(10);
  }
}

// One go at the tutorial, from its swipe prompt to "You are ready!": 'ready', or 'hit' when a
// rock reached the hero (the player then tries again). The tutorial's prompts seen go to `texts`.
async function tutorialAttempt(phone, texts, shots) {
  const page = phone.page;
  // The big rock is already falling: swipe as the hand shows how.
  await phone.until('the swipe prompt', () => {
    const s = Module.zundo.probe.state();
    return s.objects['/Canvas/Commands/CommandText'].text === 'Swipe to change mountain' &&
           s.objects['/Canvas/Cursor'].anim === 'Swipe' && s.state['TutorialZundo.canChangeWall'] === true;
  }, null, 30000);
  if (shots) await phone.screenshot(screens, '03-tutorial-swipe');
  const c = phone.centre();
  await phone.swipe(c.x, c.y, -120);
  await phone.until('the hero on the left wall', () => Module.zundo.probe.state().objects['/Hero'].anim === 'Climbing Left', null, 5000);

  // A player taps as a rock comes close, so that the small jump's raised hands meet it: the
  // jump must start with the rock about 2.3 units above the hero (its hands are up from 0.06 to
  // 0.32 s into the jump). A tap takes effect up to some 2.5 frames after it is seen here (on a
  // fast machine; on a slow one the next frame), so the lead grows with the fall of one frame.
  let lastAbove = null, lastFrame = 0, fall = 0, lastTapAt = -1e9, shotTap = !shots, taps = 0;
  const tapLog = [];  // how far the rock was at each tap, and its fall per frame
  const end = (await phone.clock()) + 90;
  for (;;) {
    const l = await page.evaluate(look, 'tutorialSmallObstacle');
    const now = clockAt(phone, l);
    texts.add(l.command);
    if (l.command === 'You are ready!') return { result: 'ready', taps, tapLog };
    if (l.hit) return { result: 'hit', taps, tapLog };
    check(now < end, `the tutorial did not finish (prompts seen: ${[...texts].join(' | ')})`);
    // (A screenshot takes a while: only with no rock close.)
    if (l.command === 'Tap to overcome the rock' && !shotTap && (l.above === null || l.above > 6)) {
      shotTap = true;
      await phone.screenshot(screens, '04-tutorial-tap');
    }
    if (l.above !== null && lastAbove !== null && l.frame > lastFrame && lastAbove > l.above)
      fall = (lastAbove - l.above) / (l.frame - lastFrame);
    if (l.frame > lastFrame) {
      lastAbove = l.above;
      lastFrame = l.frame;
    }
    if (l.above !== null && l.above < 2.3 + 2.5 * fall && now - lastTapAt > 0.5) {
      await phone.tap(c.x, c.y, 0);
      tapLog.push(`${l.above.toFixed(2)} (${fall.toFixed(2)}/frame)`);
      taps++;
      lastTapAt = now;
      lastAbove = null;
    }
  }
}

// What the server sent, per file: { path: [statuses] }, from `from` on in its log.
function replies(server, from = 0) {
  const out = {};
  for (const r of server.log.slice(from)) (out[r.path] = out[r.path] || []).push(r.status);
  return out;
}

// The page's policy: only its own scripts run. An inline script (what an injection would add)
// does not, and the browser says it refused it.
async function checkPolicy(phone) {
  const r = await phone.page.evaluate(() => new Promise((resolve) => {
    const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
    let refused = '';
    document.addEventListener('securitypolicyviolation', (e) => { refused = e.violatedDirective; }, { once: true });
    const s = document.createElement('script');
    s.textContent = 'window.zundoInjected = true;';
    document.body.appendChild(s);
    setTimeout(() => resolve({ policy: policy ? policy.content : '', ran: !!window.zundoInjected, refused }), 200);
  }));
  check(/script-src 'self' 'wasm-unsafe-eval'/.test(r.policy), `the page's policy: ${JSON.stringify(r.policy)}`);
  check(!r.ran && /script-src/.test(r.refused), `an inline script ran under the page's policy (${JSON.stringify(r)})`);
  // The browser's own line about the refusal is the one console error this makes.
  const i = phone.problems.findIndex((p) => /inline script violates the following Content Security Policy/.test(p));
  check(i >= 0, `no refusal in the console: ${JSON.stringify(phone.problems)}`);
  phone.problems.splice(i, 1);
}

// The storage runs full: every copy to IndexedDB is refused as it commits, as a full storage
// refuses it (the transaction aborts once its writes went through; this Chromium ignores
// DevTools' quota override for IndexedDB). The page says so once and keeps the progress in
// memory; once space is back it stores it without another change.
async function storageFull(phone) {
  const page = phone.page;
  // Copies of earlier changes (the sound switched back just before) are done first, over a few
  // frames, so that every copy counted from here is one made with the storage full.
  await phone.until('the earlier copies stored', () => Module.zundo.saveIdle(), null, 10000);
  await phone.play(0.2);
  await phone.until('the earlier copies stored', () => Module.zundo.saveIdle(), null, 10000);
  const before = await page.evaluate(() => ({ stored: Module.zundo.savesStored, muted: Module.zundo.probe.state().store.soundMuted || 0 }));
  await page.evaluate(() => {
    window.zundoStorageFull = true;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
      const request = put.apply(this, args);
      const transaction = this.transaction;
      if (window.zundoStorageFull) request.addEventListener('success', () => transaction.abort());
      return request;
    };
  });
  await page.keyboard.press('m');
  await phone.until('the page saying the progress cannot be saved', () => {
    const n = document.getElementById('notice');
    return n.classList.contains('shown') && /cannot be saved/.test(n.textContent);
  }, null, 10000);
  await phone.screenshot(screens, '10-storage-full');
  const during = await page.evaluate(() => ({ stored: Module.zundo.savesStored, muted: Module.zundo.probe.state().store.soundMuted }));
  check(during.stored === before.stored && during.muted !== before.muted,
    `with the storage full: ${JSON.stringify({ before, during })}`);
  await page.evaluate(() => { window.zundoStorageFull = false; });
  await phone.until('the progress stored once space is back', (n) => Module.zundo.savesStored > n, before.stored, 30000);
  const stored = await page.evaluate(() => document.getElementById('notice').textContent);
  check(/saved again/.test(stored), `once stored again the page says: ${JSON.stringify(stored)}`);
  return during.muted;
}

// A new pixel ratio alone (a zoom, the window moved to another screen) resizes the canvas.
async function pixelRatioChange(phone) {
  const v = phone.viewport;
  const metrics = (ratio) => ({ width: v.width, height: v.height, deviceScaleFactor: ratio, mobile: true, screenOrientation: { angle: 0, type: 'portraitPrimary' } });
  await phone.client.send('Emulation.setDeviceMetricsOverride', metrics(3));
  await phone.until('the canvas at the new pixel ratio', (w) => document.getElementById('canvas').width === w, v.width * 3, 10000);
  await phone.client.send('Emulation.setDeviceMetricsOverride', metrics(v.deviceScaleFactor));
  await phone.until('the canvas at the first pixel ratio again', (w) => document.getElementById('canvas').width === w,
    Math.round(v.width * v.deviceScaleFactor), 10000);
}

// A slow phone: its main thread busy for two seconds (decoding, compiling) just after the page
// asks for the save's lock, so that the lock's answer comes late. Its only tab still holds the
// save: it says nothing of another copy and stores a change.
async function slowPhoneSaves(browser, url) {
  const context = await browser.createBrowserContext();
  const phone = await Phone.open(context);
  try {
    await phone.page.evaluateOnNewDocument(() => {
      const request = navigator.locks.request.bind(navigator.locks);
      navigator.locks.request = (...args) => {
        const asked = request(...args);
        for (const end = performance.now() + 2000; performance.now() < end;) { /* busy */ }
        return asked;
      };
    });
    await phone.page.goto(url, { waitUntil: 'domcontentloaded' });
    await phone.started();
    const muted = (await phone.state()).store.soundMuted || 0;
    await phone.page.keyboard.press('m');
    await phone.until('the slow phone storing a change', (was) => Module.zundo.savesStored > 0 &&
      (Module.zundo.probe.state().store.soundMuted || 0) !== was, muted, 10000);
    check(phone.problems.length === 0, `the slow phone reported: ${JSON.stringify(phone.problems)}`);
  } finally {
    await phone.settle();
    await context.close();
  }
}

// Phones and tablets, upright and on their side (the game letterboxed where the screen is wider
// than 9:16): every button of the pause panel answers where it is drawn, a swipe that starts in
// a side bar leaps, and at a pixel ratio of 3 a climb draws its art without rasterizing it again
// and again. A screenshot of each.
const PROFILES = [
  { name: '360x640@3', screen: { width: 360, height: 640, deviceScaleFactor: 3 } },
  { name: '390x844@3', screen: { width: 390, height: 844, deviceScaleFactor: 3 }, artCache: true },
  { name: '412x915@2.625', screen: { width: 412, height: 915, deviceScaleFactor: 2.625 }, buttons: true },
  { name: '915x412', screen: { width: 915, height: 412, deviceScaleFactor: 1 }, buttons: true, barSwipe: true },
  { name: '768x1024@2', screen: { width: 768, height: 1024, deviceScaleFactor: 2 }, buttons: true, barSwipe: true },
];

async function profile(browser, url, p) {
  const phone = await Phone.open(browser, { step: STEP, screen: p.screen });
  const page = phone.page;
  try {
    await page.goto(phone.address(url + '?scene=GamePlay&seed=3'), { waitUntil: 'domcontentloaded' });
    await phone.started();
    await phone.element('PauseButton', 20000);
    await phone.until('the hero on a wall', () => (Module.zundo.probe.state().objects['/Hero'].anim || '').startsWith('Climb'), null, 10000);
    const notes = [];
    if (p.barSwipe) {
      // A swipe inside the bar beside the game screen, towards the other wall.
      const sc = await page.evaluate(() => Module.zundo.probe.screen());
      check(sc.x > 40, `${p.name}: no bar beside the game screen (${JSON.stringify(sc)})`);
      const side = (await phone.state()).objects['/Hero'].x;
      const x = side > 0 ? sc.x * 0.8 : sc.x + sc.w + sc.x * 0.2, dx = (side > 0 ? -1 : 1) * sc.x * 0.6;
      await phone.drag(x, sc.y + sc.h * 0.6, dx);
      await phone.until(`${p.name}: the hero leaping after a swipe in the bar`, (was) => Module.zundo.probe.state().objects['/Hero'].x * was < 0, side, 5000);
      notes.push('a swipe in the bar leaps');
    }
    if (p.artCache) {
      await phone.play(1);
      const from = await phone.drawing();
      await phone.play(4);
      const to = await phone.drawing();
      check(to.artRerasterized === from.artRerasterized,
        `${p.name}: ${to.artRerasterized - from.artRerasterized} rasterizations of art at a size it had been rasterized at, in 4 s of climb ` +
        `(${(to.rasterBytes / 1e6).toFixed(0)} MB of rasters, budget ${(to.rasterBudget / 1e6).toFixed(0)} MB)`);
      notes.push(`no art rasterized twice in 4 s (${to.artRasterized} rasters, ${(to.rasterBytes / 1e6).toFixed(0)} MB)`);
    }
    await phone.screenshot(screens, `20-${p.name}-climb`);
    if (p.buttons) {
      const pressOpen = async () => {
        const at = await phone.element('PauseButton');
        await phone.tap(at.x, at.y);
        await phone.until(`${p.name}: the pause panel after a tap on the pause button`, () => {
          const s = Module.zundo.probe.state();
          return s.objects['/Canvas/PausePanel'].active && s.timeScale === 0;
        }, null, 5000);
      };
      await pressOpen();
      await phone.screenshot(screens, `21-${p.name}-paused`);
      const muted = (await phone.state()).store.soundMuted || 0;
      await phone.pressElement('SoundButton');
      await phone.until(`${p.name}: the sound switched by its button`, (was) => (Module.zundo.probe.state().store.soundMuted || 0) !== was, muted, 5000);
      await phone.pressElement('ResumeButton');
      await phone.until(`${p.name}: play going on after RESUME`, () => {
        const s = Module.zundo.probe.state();
        return !s.objects['/Canvas/PausePanel'].active && s.timeScale > 0;
      }, null, 5000);
      await pressOpen();
      await phone.pressElement('MenuButton');
      await phone.until(`${p.name}: the menu after MENU`, () => ['LevelLoaderMenu', 'Menu'].includes(Module.zundo.probe.state().scene), null, 10000);
      notes.push('PAUSE, the sound, RESUME and MENU answer where drawn');
    }
    check(phone.problems.length === 0, `${p.name}: the page reported:\n    ${phone.problems.join('\n    ')}`);
    return notes;
  } finally {
    await phone.settle();
    await page.close();
  }
}

// A browser with neither WebGL nor IndexedDB (some private modes, old or locked-down phones):
// the game starts, fills the screen at a pixel ratio above 1 (SDL's software renderer), and
// plays with progress kept for the page's life.
async function withoutWebGLOrStorage(browser, url) {
  const context = await browser.createBrowserContext();
  const phone = await Phone.open(context, { screen: { width: 412, height: 915, deviceScaleFactor: 2.625 } });
  try {
    await phone.page.evaluateOnNewDocument(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/i.test(type) ? null : getContext.call(this, type, ...rest);
      };
      Object.defineProperty(window, 'indexedDB', { get: () => undefined, configurable: true });
    });
    await phone.page.goto(url, { waitUntil: 'domcontentloaded' });
    await phone.started();
    await phone.scene('Menu', 30000);
    await phone.play(1);
    await phone.screenshot(screens, '13-no-webgl-no-storage');
    // Corners and centre of the canvas: the menu's ground and walls, drawn, not left empty.
    const px = await phone.page.evaluate(() => {
      const c = document.getElementById('canvas'), g = c.getContext('2d');
      return [[0.5, 0.5], [0.9, 0.9], [0.1, 0.9], [0.9, 0.1]].map(([fx, fy]) =>
        Array.from(g.getImageData(Math.floor(c.width * fx), Math.floor(c.height * fy), 1, 1).data));
    });
    check(px.every((p) => p[3] === 255 && p[0] + p[1] + p[2] > 60), `without WebGL the canvas is not drawn all over: ${JSON.stringify(px)}`);
    const muted = (await phone.state()).store.soundMuted || 0;
    await phone.page.keyboard.press('m');
    await phone.until('the sound choice taken', (was) => (Module.zundo.probe.state().store.soundMuted || 0) !== was, muted, 5000);
    const kept = await phone.page.evaluate(() => ({ storage: Module.zundo.storage, stored: Module.zundo.savesStored }));
    check(kept.storage === 'none' && kept.stored === 0, `without IndexedDB: ${JSON.stringify(kept)}`);
    check(phone.problems.length === 0, `without WebGL or IndexedDB the page reported: ${JSON.stringify(phone.problems)}`);
  } finally {
    await phone.settle();
    await context.close();
  }
}

// The game's script or its data that cannot be loaded, and a fault after the first frame: each
// brings the loading screen back, saying so, with a button to reload.
async function failedScreen(phone, what, text) {
  await phone.until(`the page saying ${what}`, (t) => {
    const reload = document.getElementById('reload'), problem = document.getElementById('problem');
    return !document.getElementById('loading').classList.contains('gone') && getComputedStyle(reload).display !== 'none' &&
      new RegExp(t).test(problem.textContent);
  }, text, 30000);
}
async function failingLoads(browser, url) {
  const context = await browser.createBrowserContext();
  try {
    for (const file of ['zundo.js', 'zundo.data']) {
      const phone = await Phone.open(context);
      await phone.page.setRequestInterception(true);
      phone.page.on('request', (r) => (r.url().endsWith('/' + file) ? r.respond({ status: 404, body: 'not found' }) : r.continue()));
      await phone.page.goto(url, { waitUntil: 'domcontentloaded' });
      await failedScreen(phone, `${file} could not be loaded`, 'could not be loaded');
      await phone.screenshot(screens, `14-no-${file}`);
      await phone.page.close();
    }
  } finally {
    await context.close();
  }
}

// An update on a host whose files the browser may keep for ten minutes (static hosts send
// max-age=600), the game in a folder of the site: the new offline copy is made of the new
// files, not of those the browser kept.
async function updateOnACachingHost(browser, site, version) {
  const root = fs.mkdtempSync(path.join(require('os').tmpdir(), 'zundo-site-'));
  const dir = path.join(root, 'games', 'zundo');
  fs.cpSync(site, dir, { recursive: true });
  const host = await start(root, 0, { maxAge: 600 });
  const context = await browser.createBrowserContext();
  try {
    const phone = await Phone.open(context);
    await phone.page.goto(host.url + 'games/zundo/', { waitUntil: 'domcontentloaded' });
    await phone.started();
    await phone.until('the offline copy', () => navigator.serviceWorker.controller !== null, null, 30000);
    // The next build: another page and game script, another version.
    const next = version.replace(/^./, (c) => (c === 'f' ? '0' : 'f'));
    fs.appendFileSync(path.join(dir, 'index.html'), '<!-- the next build -->\n');
    fs.appendFileSync(path.join(dir, 'zundo.js'), '\n// the next build\n');
    const sw = path.join(dir, 'sw.js');
    fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').split(version).join(next));
    await phone.page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    const copy = await phone.until('the next build\'s offline copy', async (v) => {
      const name = (await caches.keys()).find((n) => n.endsWith(v));
      if (!name) return null;
      const cache = await caches.open(name);
      const [page, js] = await Promise.all([cache.match('./'), cache.match('zundo.js')]);
      if (!page || !js) return null;
      return { page: (await page.text()).includes('the next build'), js: (await js.text()).includes('the next build') };
    }, next, 30000);
    check(copy.page && copy.js, `the update's offline copy holds the old files: ${JSON.stringify(copy)}`);
    // (The new worker done starting before its profile closes: see Phone.settle.)
    await phone.until('the update in place', () => navigator.serviceWorker.getRegistration().then((r) => !r.installing && !r.waiting), null, 30000);
  } finally {
    await context.close();
    await host.close();
    fs.rmSync(root, { recursive: true, force: true });
  }
}

// The first visit at the real frame rate, on a browser profile of its own: what does not depend
// on the machine's speed (the start, the canvas, the menu, PLAY).
async function realTimePass(browser, server) {
  const context = await browser.createBrowserContext();
  const phone = await Phone.open(context);
  try {
    const page = phone.page;
    step = 'load';
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    await phone.screenshot(screens, '01-page-loading');
    await phone.started();
    const page0 = await page.evaluate(() => ({
      w: document.getElementById('canvas').width, h: document.getElementById('canvas').height,
      scrollH: document.scrollingElement.scrollHeight, innerH: innerHeight,
      touchAction: getComputedStyle(document.getElementById('canvas')).touchAction,
      overscroll: getComputedStyle(document.body).overscrollBehaviorY,
      select: getComputedStyle(document.body).userSelect || getComputedStyle(document.body).webkitUserSelect,
      firstFrameMs: Module.zundo.firstFrameAt,
    }));
    const dpr = PHONE.viewport.deviceScaleFactor;
    check(Math.abs(page0.w - PHONE.viewport.width * dpr) <= 1 && Math.abs(page0.h - PHONE.viewport.height * dpr) <= 1,
      `the canvas is ${page0.w}x${page0.h} pixels, not the screen at the pixel ratio ${dpr}`);
    check(page0.scrollH <= page0.innerH, `the page scrolls (${page0.scrollH} > ${page0.innerH})`);
    check(page0.touchAction === 'none' && page0.overscroll === 'none' && page0.select === 'none',
      `touches may scroll, zoom, refresh or select (${JSON.stringify(page0)})`);
    say(`first frame ${page0.firstFrameMs.toFixed(0)} ms after navigation; canvas ${page0.w}x${page0.h} at ratio ${dpr}, nothing scrolls`);

    step = 'policy';
    await checkPolicy(phone);
    say('the page runs under its Content-Security-Policy: an inline script is refused');

    step = 'menu';
    await phone.scene('Menu', 30000);
    const start = await phone.element('StartButton');
    await phone.screenshot(screens, '02-menu');
    await phone.tap(start.x, start.y);
    await phone.scene('Tutorial', 30000);
    check(phone.problems.length === 0, `the page reported:\n    ${phone.problems.map((p) => JSON.stringify(p)).join('\n    ')}`);
    say('at the real frame rate, PLAY on a first visit leads to the tutorial');

    step = 'downloads';
    // The offline copy is made once the game is up, of files the browser checks are unchanged
    // (ETag): the first visit downloads each file once.
    await phone.until('the offline copy', () => navigator.serviceWorker.controller !== null, null, 30000);
    const sent = replies(server);
    const twice = Object.keys(sent).filter((f) => sent[f].filter((st) => st === 200).length > 1);
    check(twice.length === 0 && (sent['/zundo.wasm'] || []).length >= 2,
      `a first visit's replies: ${JSON.stringify(sent)} (downloaded twice: ${twice.join(', ') || 'none'})`);
    say(`a first visit downloads each file once; the offline copy checks them (${(sent['/zundo.wasm'] || []).join(', ')} for zundo.wasm)`);
  } finally {
    await context.close();
  }
}

async function main() {
  fs.rmSync(screens, { recursive: true, force: true });
  const server = await start(site, 0);
  const browser = await launch();
  let phone;
  try {
    await realTimePass(browser, server);

    phone = await Phone.open(browser, { step: STEP });
    let page = phone.page;
    const url = phone.address(server.url);

    step = 'load on a fixed step';
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await phone.started();

    step = 'menu';
    await phone.scene('Menu', 30000);
    const start0 = await phone.element('StartButton');
    await phone.play(1.5);  // the menu settles
    await phone.tap(start0.x, start0.y);
    await phone.scene('Tutorial', 30000);
    say('PLAY on a first visit leads to the tutorial');

    step = 'tutorial';
    // Up to five goes, as a player who is hit presses TRY AGAIN; a tutorial that cannot be
    // finished fails every go. (On a busy machine the software GPU's frames grow long enough, a
    // rock falling most of a unit a frame, that a well-timed tap can still miss.)
    const texts = new Set();
    let attempt, goes = 0;
    for (;;) {
      goes++;
      attempt = await tutorialAttempt(phone, texts, goes === 1);
      if (attempt.result === 'ready') break;
      check(goes < 5, `a rock hit the hero in each of ${goes} goes (prompts seen: ${[...texts].join(' | ')})`);
      console.log(`  note  go ${goes}: a rock hit the hero; taps with the rock at ${attempt.tapLog.join(', ') || 'none'}`);
      if (goes === 1) await phone.screenshot(screens, '04-tutorial-hit');
      await phone.pressElement('TryAgainButton');
      await phone.until('the tutorial again', () => Module.zundo.probe.state().state['TutorialController.phase'] === 1 &&
        !Module.zundo.probe.state().objects['/Canvas/GameOverTutorialPanel'].active, null, 30000);
    }
    await phone.screenshot(screens, '05-you-are-ready');
    check(texts.has('Tap to overcome the rock') && texts.has('Push the rock away three times consecutively'),
      `prompts seen: ${[...texts].join(' | ')}`);
    const fps = await page.evaluate(() => {
      const z = Module.zundo, n = z.ends.length, gaps = [];
      for (let i = Math.max(1, z.frames - 120); i < z.frames; i++) gaps.push(z.ends[i % n] - z.ends[(i - 1) % n]);
      gaps.sort((a, b) => a - b);
      return 1000 / gaps[gaps.length >> 1];
    });
    say(`a swipe, then three pushes in a row (${attempt.taps} taps) reach "You are ready!"` +
        (goes > 1 ? ` (on go ${goes}: the hero was hit before)` : '') + ` (the page drew ${fps.toFixed(0)} frames a second)`);

    step = 'tutorial: end';
    await phone.until('"tutorialDone" stored', () => Module.zundo.probe.state().store.tutorialDone === 1, null, 20000);
    await phone.scene('Menu', 40000);
    await phone.until('the copy in IndexedDB', () => Module.zundo.savesStored > 0, null, 5000);
    say('the finished tutorial is stored and the game returns to the menu');

    step = 'climb';
    const c = phone.centre();
    const start1 = await phone.element('StartButton');
    await phone.play(1);
    await phone.tap(start1.x, start1.y);
    await phone.scene('GamePlay', 30000);
    await phone.element('PauseButton', 20000);
    await guard(phone, 1);
    const side = (await phone.state()).objects['/Hero'].x;
    await phone.swipe(c.x, c.y, side > 0 ? -120 : 120);
    await phone.until('the hero leaping to the other wall', (was) => Module.zundo.probe.state().objects['/Hero'].x * was < 0, side, 5000);
    await guard(phone, 0.5);
    await phone.screenshot(screens, '06-climb');
    say('PLAY after the tutorial leads to the climb, and a swipe leaps across');

    step = 'pause by hiding the page';
    // The game time at the moment the page goes, read by the page itself.
    await page.evaluate(() => document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') window.zundoHiddenAt = Module.zundo.probe.state().time;
    }, { once: true }));
    const other = await browser.newPage();
    await other.bringToFront();
    await phone.until('the page hidden', () => document.visibilityState === 'hidden', null, 5000);
    await sleep(2000);
    await page.bringToFront();
    await phone.until('the page shown', () => document.visibilityState === 'visible', null, 5000);
    try {
      await phone.until('the pause panel', () => {
        const s = Module.zundo.probe.state();
        return s.objects['/Canvas/PausePanel'].active && s.timeScale === 0;
      }, null, 5000);
    } catch (e) {
      const s = await phone.state();
      throw new Error(`${e.message} (hero ${s.objects['/Hero'].anim}, lives ${s.state['LifeHandler.health']}, ` +
                      `pause panel ${s.objects['/Canvas/PausePanel'].active ? 'shown' : 'hidden'}, time scale ${s.timeScale}, ` +
                      `hidden at ${await page.evaluate(() => window.zundoHiddenAt)} s of play, now ${s.time.toFixed(2)})`);
    }
    const paused = await phone.state();
    const hiddenAt = await page.evaluate(() => window.zundoHiddenAt);
    const away = paused.time - hiddenAt;
    // The panel opens over 0.3 s of play, as from the pause button, and a few frames pass
    // around it (the press, the click, the frame that crosses the end); the time the page was
    // away is no part of it (it would add a third of a second).
    const frameS = phone.step;
    check(away < 0.3 + 8 * frameS, `${away.toFixed(2)} s of play went by from hiding to the pause (frames of ${(frameS * 1000).toFixed(0)} ms)`);
    await phone.play(1);
    const stillPaused = await phone.state();
    check(stillPaused.time === paused.time, 'game time runs on under the pause panel');
    await phone.screenshot(screens, '07-paused');
    await other.close();
    say(`hiding the page opens the pause (${away.toFixed(2)} s of play went by: the panel's opening)`);

    step = 'resume';
    await phone.pressElement('ResumeButton');
    await phone.until('play going on', () => {
      const s = Module.zundo.probe.state();
      return !s.objects['/Canvas/PausePanel'].active && s.timeScale > 0;
    }, null, 5000);
    const t0 = (await phone.state()).time;
    await guard(phone, 0.7);
    check((await phone.state()).time > t0 + 0.2, 'game time does not run after RESUME');
    await phone.screenshot(screens, '08-resumed');
    say('RESUME goes on with the climb');

    step = 'reload';
    await page.reload({ waitUntil: 'domcontentloaded' });
    await phone.started();
    const reloaded = await phone.state();
    check(reloaded.store.tutorialDone === 1 && reloaded.store.hasPlayed === 1,
      `progress lost on reload: ${JSON.stringify(reloaded.store)}`);
    await phone.scene('Menu', 30000);
    const start2 = await phone.element('StartButton');
    await phone.play(1);
    await phone.tap(start2.x, start2.y);
    await phone.until('the next scene', () => ['GamePlay', 'Tutorial'].includes(Module.zundo.probe.state().scene), null, 30000);
    check((await phone.state()).scene === 'GamePlay', 'after a reload PLAY leads to the tutorial again');
    await phone.element('PauseButton', 20000);
    await guard(phone, 1.5);
    await phone.screenshot(screens, '09-reloaded-climb');
    say('after a reload the progress is there: PLAY leads to the climb');

    step = 'keys';
    // A desktop browser plays with keys as the window does (the canvas holds the focus).
    const before = (await phone.state()).objects['/Hero'].x;
    await page.keyboard.press(before > 0 ? 'ArrowLeft' : 'ArrowRight');
    await phone.until('the hero leaping across on an arrow key', (was) => Module.zundo.probe.state().objects['/Hero'].x * was < 0, before, 5000);
    say('an arrow key leaps across as a swipe does');

    step = 'saves after a reload';
    // The reloaded page owns the save again: the sound switch (M) is stored at once.
    const soundWas = (await phone.state()).store.soundMuted || 0;
    await page.keyboard.press('m');
    await phone.until('the sound choice stored and copied', (was) => Module.zundo.probe.state().store.soundMuted !== was &&
      Module.zundo.savesStored > 0, soundWas, 5000);
    await page.keyboard.press('m');
    await phone.until('the sound choice back', (was) => (Module.zundo.probe.state().store.soundMuted || 0) === was, soundWas, 5000);
    say('after a reload the page saves again (the sound switch is kept)');

    step = 'storage full';
    const mutedFull = await storageFull(phone);
    await page.keyboard.press('m');
    await phone.until('the sound choice back', (was) => (Module.zundo.probe.state().store.soundMuted || 0) !== was, mutedFull, 5000);
    say('with the storage full the page says so and stores the progress once space is back');

    step = 'pixel ratio';
    await pixelRatioChange(phone);
    say('a new pixel ratio alone resizes the canvas');

    step = 'a second tab';
    // A second tab of the game reads the progress but never writes it: two writers would lose
    // one's progress.
    const second = await Phone.open(browser, { step: STEP });
    await second.page.goto(url, { waitUntil: 'domcontentloaded' });
    await second.started();
    const secondState = await second.state();
    check(secondState.store.tutorialDone === 1, `the second tab does not see the progress: ${JSON.stringify(secondState.store)}`);
    await second.page.keyboard.press('m');
    await second.until('the sound choice taken', (was) => Module.zundo.probe.state().store.soundMuted !== was,
      secondState.store.soundMuted || 0, 5000);
    await second.play(0.5);
    check(await second.page.evaluate(() => Module.zundo.savesStored) === 0, 'the second tab wrote the save');
    check(second.problems.length === 1 && /is in use by another copy of the game; this copy plays on but saves nothing/.test(second.problems[0]),
      `the second tab's console: ${JSON.stringify(second.problems)}`);
    say('a second tab reads the progress, says the save is in use, and writes nothing');

    step = 'the second tab takes over';
    // The first tab closes: the second holds the save from then on and stores its next change
    // over what the first stored. It plays on as the phone from here.
    const firstProblems = phone.problems;
    await page.close();
    await second.page.bringToFront();
    await second.until('the second tab holding the save', () => !Module.zundo.saveInUse, null, 20000);
    const secondMuted = (await second.state()).store.soundMuted || 0;
    await second.page.keyboard.press('m');
    await second.until('the second tab storing its change', () => Module.zundo.savesStored > 0, null, 10000);
    check(second.problems.length === 2 && /is free again .*saves from now on/.test(second.problems[1]),
      `the second tab's console: ${JSON.stringify(second.problems)}`);
    check(firstProblems.length === 0, `the first tab reported:\n    ${firstProblems.join('\n    ')}`);
    second.problems.length = 0;
    phone = second;
    page = second.page;
    say('once the first tab has closed, the second takes the save over at its next change');

    step = 'offline';
    await phone.until('the offline copy', () => navigator.serviceWorker.controller !== null, null, 20000);
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'domcontentloaded' });
    await phone.started();
    await phone.scene('Menu', 30000);
    await phone.play(1);
    await phone.screenshot(screens, '11-offline-menu');
    const offline = (await phone.state()).store;
    check(offline.tutorialDone === 1 && (offline.soundMuted || 0) !== secondMuted,
      `progress lost offline, or the second tab's change: ${JSON.stringify(offline)}`);
    await page.setOfflineMode(false);
    say('with no network the page comes from the offline copy, progress included');

    step = 'bad address';
    // An address naming no scene: one line in the console, and the loading screen says so.
    const bad = await Phone.open(browser);
    await bad.page.goto(server.url + '?scene=Nowhere', { waitUntil: 'domcontentloaded' });
    await bad.until('the loading screen saying so', () => getComputedStyle(document.getElementById('problem')).display === 'block', null, 30000);
    await bad.screenshot(screens, '12-bad-address');
    // (The first tab still holds the save, which this one says too.)
    const badLines = bad.problems.filter((p) => !/is in use by another copy of the game/.test(p));
    check(badLines.length === 1 && /zundo: page address: unknown scene 'Nowhere'/.test(badLines[0]),
      `the console showed: ${JSON.stringify(bad.problems)}`);
    await bad.page.close();
    say('an address naming no scene gives one console line, and the page says the game could not start');

    step = 'loading bar';
    // A first visit over a slow line: the bar fills as the files arrive, then the game starts.
    const fresh = await browser.createBrowserContext();
    const slow = await Phone.open(fresh);
    await slow.page.emulateNetworkConditions({ download: 400 * 1024, upload: 400 * 1024, latency: 40 });

    // The page itself notes every width the bar takes (a poll from here would miss steps on a
    // slow machine).
    await slow.page.evaluateOnNewDocument(() => {
      window.zundoBarTenths = new Set();
      document.addEventListener('DOMContentLoaded', () => {
        const fill = document.getElementById('fill');
        new MutationObserver(() => window.zundoBarTenths.add(Math.round((parseFloat(fill.style.width) || 0) / 10)))
          .observe(fill, { attributes: true, attributeFilter: ['style'] });
      });
    });
    await slow.page.goto(server.url, { waitUntil: 'domcontentloaded' });
    let shotBar = false;
    for (const end = Date.now() + 120000; ; ) {
      const w = await slow.page.evaluate(() => parseFloat(document.getElementById('fill').style.width) || 0);
      if (!shotBar && w > 30 && w < 70) {
        shotBar = true;
        await slow.screenshot(screens, '15-loading-bar');
      }
      if (await slow.page.evaluate(() => window.Module && Module.zundo && Module.zundo.firstFrameAt > 0)) break;
      check(Date.now() < end, 'the game did not start over a slow line');
      await sleep(100);
    }
    const widths = await slow.page.evaluate(() => [...window.zundoBarTenths]);
    const between = [...widths].filter((t) => t >= 1 && t <= 8).length;
    check(between >= 3, `the loading bar did not fill step by step (tenths seen: ${[...widths].sort((a, b) => a - b)})`);
    check(slow.problems.length === 0, `the slow visit reported: ${JSON.stringify(slow.problems)}`);
    await slow.settle();
    await fresh.close();
    say(`over a slow line the loading bar fills as the files arrive (${between} steps between 10% and 90%)`);

    step = 'a slow phone';
    await slowPhoneSaves(browser, server.url);
    say('a slow phone\'s only tab holds the save, however late the lock\'s answer comes');

    step = 'screens';
    const profileContext = await browser.createBrowserContext();
    for (const p of PROFILES) {
      const notes = await profile(profileContext, server.url, p);
      say(`${p.name}: ${['drawn'].concat(notes).join('; ')}`);
    }
    await profileContext.close();

    step = 'without WebGL or IndexedDB';
    await withoutWebGLOrStorage(browser, server.url);
    say('without WebGL or IndexedDB the game starts, fills the screen and plays, progress kept for the page\'s life');

    step = 'failed loads';
    await failingLoads(browser, server.url);
    say('a game script or data file that cannot be loaded: the page says so, with a reload button');

    step = 'an update on a caching host';
    const sizes0 = JSON.parse(fs.readFileSync(sizesFile, 'utf8'));
    await updateOnACachingHost(browser, site, sizes0.version);
    say('from a folder of a host that lets the browser keep files for ten minutes, an update installs the new files');

    step = 'size';
    const sizes = JSON.parse(fs.readFileSync(sizesFile, 'utf8'));
    const total = sizes.gzip.wasm + sizes.gzip.js + sizes.gzip.data;
    check(total <= SIZE_BUDGET, `wasm + js + data gzip is ${total} bytes, over ${SIZE_BUDGET}`);
    // Two links of the same sources give the same files: the packager's id is the data's hash.
    const dataId = require('crypto').createHash('sha1').update(fs.readFileSync(path.join(site, 'zundo.data'))).digest('hex').slice(0, 32);
    const ids = fs.readFileSync(path.join(site, 'zundo.js'), 'utf8').match(/"package_uuid": ?"[^"]*"/g) || [];
    check(ids.length === 1 && ids[0].endsWith(`"${dataId}"`), `zundo.js's package ids: ${JSON.stringify(ids)}, the data's hash ${dataId}`);
    say(`wasm + js + data gzip: ${(total / 1e6).toFixed(2)} MB (wasm ${sizes.gzip.wasm}, js ${sizes.gzip.js}, data ${sizes.gzip.data})`);

    step = 'console';
    check(phone.problems.length === 0, `the page reported:\n    ${phone.problems.map((p) => JSON.stringify(p)).join('\n    ')}`);
    say('no console error');

    step = 'a fault in play';
    // A fault once the game is up (emscripten aborts on a fatal error): the screen says so.
    await page.evaluate(() => setTimeout(() => abort('a fault for the test'), 0));
    await failedScreen(phone, 'the game stopped', 'stopped');
    await phone.screenshot(screens, '16-stopped');
    say('a fault after the first frame brings the screen back: the game stopped, reload');
  } catch (e) {
    if (phone) {
      try { await phone.screenshot(screens, 'failed'); } catch (e2) { /* the page is gone */ }
      if (phone.problems.length) console.error(`  page problems:\n    ${phone.problems.join('\n    ')}`);
    }
    throw e;
  } finally {
    await browser.close();
    await server.close();
  }
}

console.log('browser test: Zundo on a phone in headless Chromium');
main().then(() => {
  console.log(`browser test: passed (${passed.length} checks); screenshots in ${screens}`);
}, (e) => {
  console.error(`browser test: FAILED at "${step}": ${e.message}`);
  process.exit(1);
});
