// The web build played on a phone in headless Chromium, with real touch events: the menu, the
// whole tutorial to "You are ready!", the climb, a pause by hiding the page and the resume, a
// reload that finds the progress kept, and a reload with no network served by the offline copy.
// Screenshots of every step go to build-web/screens (look at them). Any console error fails.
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

    step = 'menu';
    await phone.scene('Menu', 30000);
    const start = await phone.element('StartButton');
    await phone.screenshot(screens, '02-menu');
    await phone.tap(start.x, start.y);
    await phone.scene('Tutorial', 30000);
    check(phone.problems.length === 0, `the page reported:\n    ${phone.problems.map((p) => JSON.stringify(p)).join('\n    ')}`);
    say('at the real frame rate, PLAY on a first visit leads to the tutorial');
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
    const page = phone.page;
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
    say('after a reload the page saves again (the sound switch is kept)');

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
    await second.page.close();
    await page.bringToFront();
    say('a second tab reads the progress, says the save is in use, and writes nothing');

    step = 'offline';
    await phone.until('the offline copy', () => navigator.serviceWorker.controller !== null, null, 20000);
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'domcontentloaded' });
    await phone.started();
    await phone.scene('Menu', 30000);
    await phone.play(1);
    await phone.screenshot(screens, '10-offline-menu');
    check((await phone.state()).store.tutorialDone === 1, 'progress lost offline');
    await page.setOfflineMode(false);
    say('with no network the page comes from the offline copy, progress included');

    step = 'bad address';
    // An address naming no scene: one line in the console, and the loading screen says so.
    const bad = await Phone.open(browser);
    await bad.page.goto(server.url + '?scene=Nowhere', { waitUntil: 'domcontentloaded' });
    await bad.until('the loading screen saying so', () => getComputedStyle(document.getElementById('problem')).display === 'block', null, 30000);
    await bad.screenshot(screens, '11-bad-address');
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
        await slow.screenshot(screens, '12-loading-bar');
      }
      if (await slow.page.evaluate(() => window.Module && Module.zundo && Module.zundo.firstFrameAt > 0)) break;
      check(Date.now() < end, 'the game did not start over a slow line');
      await sleep(100);
    }
    const widths = await slow.page.evaluate(() => [...window.zundoBarTenths]);
    const between = [...widths].filter((t) => t >= 1 && t <= 8).length;
    check(between >= 3, `the loading bar did not fill step by step (tenths seen: ${[...widths].sort((a, b) => a - b)})`);
    check(slow.problems.length === 0, `the slow visit reported: ${JSON.stringify(slow.problems)}`);
    await fresh.close();
    say(`over a slow line the loading bar fills as the files arrive (${between} steps between 10% and 90%)`);

    step = 'size';
    const sizes = JSON.parse(fs.readFileSync(sizesFile, 'utf8'));
    const total = sizes.gzip.wasm + sizes.gzip.js + sizes.gzip.data;
    check(total <= SIZE_BUDGET, `wasm + js + data gzip is ${total} bytes, over ${SIZE_BUDGET}`);
    say(`wasm + js + data gzip: ${(total / 1e6).toFixed(2)} MB (wasm ${sizes.gzip.wasm}, js ${sizes.gzip.js}, data ${sizes.gzip.data})`);

    step = 'console';
    check(phone.problems.length === 0, `the page reported:\n    ${phone.problems.map((p) => JSON.stringify(p)).join('\n    ')}`);
    say('no console error');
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
