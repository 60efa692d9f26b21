// The page's figures on a phone profile in headless Chromium (SwiftShader draws, so these are
// this machine's, not a phone's), at the processor's own speed and slowed four times (DevTools'
// CPU throttling, a cheap phone): time from navigation to the first frame (first visits, visits
// served by the offline copy, and beside them the bare SDL2 page of bench/web/bare), and per
// frame the game's work in the page (input, engine frame, draw calls), the time between frames,
// long tasks (> 50 ms) and art rasterized again, over the menu and over a climb.
// At 4x it prints three ratios against their targets: first frame / the bare page's (<= 2),
// long tasks after the first 2 s of a climb, in 15 s (0), game work p95 / 8 ms (<= 1).
//   node frame-cost.cjs SITE_DIR BARE_DIR   (scripts/web.sh bench runs it; writes SITE_DIR/../bench-web.json)
'use strict';
const fs = require('fs');
const path = require('path');
const { start } = require('../../scripts/web/serve.cjs');
const { launch, Phone, sleep } = require('../../tests/web/phone.cjs');

const [site, bareSite] = process.argv.slice(2);
const LOADS = 7;
const SECONDS = 10;       // of menu and climb at the machine's speed
const SLOW_SECONDS = 15;  // of climb measured at 4x, after
const SETTLE_SECONDS = 2; // of climb first
const SCREEN = { width: 412, height: 915, deviceScaleFactor: 2.625 };
const TARGETS = { firstFrame: 2, longTasks: 0, workP95Ms: 8 };

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  if (!v.length) return { n: 0 };
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  return { n: v.length, mean: +mean.toFixed(3), p50: +at(0.5).toFixed(3), p95: +at(0.95).toFixed(3), max: +v[v.length - 1].toFixed(3) };
}

// A phone of its own browser profile (a first visit), its processor slowed `rate` times, long
// tasks noted by the page from the start.
async function phoneAt(browser, rate) {
  const context = await browser.createBrowserContext();
  const phone = await Phone.open(context, { screen: SCREEN });
  await phone.page.evaluateOnNewDocument(() => {
    window.zundoLongTasks = [];
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.zundoLongTasks.push({ at: e.startTime, ms: e.duration });
      }).observe({ type: 'longtask', buffered: true });
    } catch (e) { /* no long-task timing here */ }
  });
  if (rate > 1) await phone.client.send('Emulation.setCPUThrottlingRate', { rate });
  return { phone, context };
}

// Navigation to the first frame of the game and of the bare page, side by side (alternating, so
// that a busy spell of the machine falls on both), first visits.
async function firstFrames(browser, game, bare, rate) {
  const out = { game: [], bare: [], marks: [] };
  for (let i = 0; i < LOADS; i++) {
    {
      const { phone, context } = await phoneAt(browser, rate);
      await phone.page.goto(bare.url);
      await phone.until('the bare page\'s first frame', () => window.bareFirstFrameAt > 0, null, 60000);
      out.bare.push(await phone.page.evaluate(() => window.bareFirstFrameAt));
      await context.close();
    }
    const { phone, context } = await phoneAt(browser, rate);
    await phone.page.goto(game.url);
    await phone.started();
    out.game.push(await phone.page.evaluate(() => Module.zundo.firstFrameAt));
    out.marks.push(await phone.page.evaluate(() => Object.assign({}, Module.zundo.marks, { firstFrame: Module.zundo.firstFrameAt })));
    await context.close();
  }
  return out;
}

// The frames drawn while `play` runs: work per frame, the gaps between frame ends, the long
// tasks and the art rasterized (and rasterized again) meanwhile.
async function frames(phone, play) {
  const from = await phone.page.evaluate(() => ({ frame: Module.zundo.frames, at: performance.now(), drawing: Module.zundo.probe.drawing() }));
  await play();
  return phone.page.evaluate((f) => {
    const z = Module.zundo, n = z.work.length, work = [], gaps = [];
    for (let i = Math.max(f.frame, z.frames - n + 1); i < z.frames; i++) {
      work.push(z.work[i % n]);
      if (i > f.frame) gaps.push(z.ends[i % n] - z.ends[(i - 1) % n]);
    }
    const d = z.probe.drawing();
    return { work, gaps, longTasks: window.zundoLongTasks.filter((t) => t.at >= f.at).map((t) => +t.ms.toFixed(1)),
             artRasterized: d.artRasterized - f.drawing.artRasterized, artRerasterized: d.artRerasterized - f.drawing.artRerasterized };
  }, from);
}

// A climb with a leap every second, `seconds` long.
async function climb(phone, seconds) {
  const c = phone.centre();
  const end = Date.now() + seconds * 1000;
  for (let i = 0; Date.now() < end; i++) {
    await phone.swipe(c.x, c.y, i % 2 ? 120 : -120);
    await sleep(880);
  }
}

function summary(f) {
  return { workMs: stats(f.work), frameGapMs: stats(f.gaps), longTasks: f.longTasks.length, longTaskMs: f.longTasks,
           artRasterized: f.artRasterized, artRerasterized: f.artRerasterized };
}

async function main() {
  const game = await start(site, 0);
  const bare = await start(bareSite, 0);
  const browser = await launch();
  const out = { screen: SCREEN, loads: LOADS };
  try {
    for (const rate of [1, 4]) {
      const key = `cpu${rate}x`;
      const r = out[key] = {};
      r.firstFrameMs = await firstFrames(browser, game, bare, rate);
      r.firstFrameMs.gameStats = stats(r.firstFrameMs.game);
      r.firstFrameMs.bareStats = stats(r.firstFrameMs.bare);
      if (rate === 1) {
        // Visits served by the offline copy.
        const { phone, context } = await phoneAt(browser, 1);
        r.offlineCopyMs = [];
        await phone.page.goto(game.url);
        await phone.started();
        await phone.until('the offline copy', () => navigator.serviceWorker.controller !== null, null, 30000);
        for (let i = 0; i < LOADS; i++) {
          await phone.page.reload();
          await phone.started();
          r.offlineCopyMs.push(await phone.page.evaluate(() => Module.zundo.firstFrameAt));
        }
        r.offlineCopyStats = stats(r.offlineCopyMs);
        // The menu.
        await phone.scene('Menu', 30000);
        await sleep(1000);
        r.menu = summary(await frames(phone, () => sleep(SECONDS * 1000)));
        await context.close();
      }
      const { phone, context } = await phoneAt(browser, rate);
      await phone.page.goto(game.url + '?scene=GamePlay&seed=1');
      await phone.scene('GamePlay', 60000);
      await phone.element('PauseButton', 60000);
      await climb(phone, SETTLE_SECONDS);
      r.climb = summary(await frames(phone, () => climb(phone, rate === 1 ? SECONDS : SLOW_SECONDS)));
      if (phone.problems.length) r.pageProblems = phone.problems;
      await context.close();
    }
  } finally {
    await browser.close();
    await game.close();
    await bare.close();
  }

  const median = (marks, k) => stats(marks.map((m) => m[k]).filter((v) => v !== undefined)).p50;
  console.log(`frame cost in the page (phone profile ${SCREEN.width}x${SCREEN.height} @${SCREEN.deviceScaleFactor}, headless Chromium, SwiftShader)`);
  for (const rate of [1, 4]) {
    const r = out[`cpu${rate}x`], f = r.firstFrameMs;
    console.log(`CPU ${rate}x:`);
    console.log(`  navigation -> first frame, first visit: median ${f.gameStats.p50} ms (${f.game.map((x) => x.toFixed(0)).join(', ')}); ` +
                `bare SDL2 page ${f.bareStats.p50} ms (${f.bare.map((x) => x.toFixed(0)).join(', ')})`);
    if (r.offlineCopyStats) console.log(`  navigation -> first frame, offline copy: median ${r.offlineCopyStats.p50} ms`);
    const marks = ['wasmReady', 'saveRead', 'runtimeReady', 'contentLoaded', 'sceneLoaded', 'firstFrameRun', 'firstFrame'];
    console.log(`  first visit, median ms since navigation: ${marks.map((k) => `${k} ${median(f.marks, k)}`).join(', ')}`);
    for (const k of ['menu', 'climb']) {
      if (!r[k]) continue;
      const w = r[k].workMs, g = r[k].frameGapMs;
      console.log(`  ${k.padEnd(5)} game work per frame: mean ${w.mean} p50 ${w.p50} p95 ${w.p95} max ${w.max} ms over ${w.n} frames;` +
                  ` between frames p50 ${g.p50} p95 ${g.p95} ms; long tasks ${r[k].longTasks}; art rasterized ${r[k].artRasterized}` +
                  ` (again at a size it had: ${r[k].artRerasterized})`);
    }
  }
  const slow = out.cpu4x;
  const ratios = {
    firstFrame: +(slow.firstFrameMs.gameStats.p50 / slow.firstFrameMs.bareStats.p50).toFixed(2),
    longTasks: slow.climb.longTasks,
    workP95: +(slow.climb.workMs.p95 / TARGETS.workP95Ms).toFixed(2),
  };
  out.ratiosAtCpu4x = ratios;
  const verdict = (ok) => (ok ? 'meets it' : 'MISSES IT');
  console.log('at CPU 4x:');
  console.log(`  first frame / the bare page's: ${ratios.firstFrame} (target <= ${TARGETS.firstFrame}: ${verdict(ratios.firstFrame <= TARGETS.firstFrame)})`);
  console.log(`  long tasks (> 50 ms) after ${SETTLE_SECONDS} s of climb, in ${SLOW_SECONDS} s: ${ratios.longTasks} ` +
              `(target ${TARGETS.longTasks}: ${verdict(ratios.longTasks <= TARGETS.longTasks)})${slow.climb.longTaskMs.length ? ` [${slow.climb.longTaskMs.join(', ')} ms]` : ''}`);
  console.log(`  game work per frame p95 / ${TARGETS.workP95Ms} ms: ${ratios.workP95} (p95 ${slow.climb.workMs.p95} ms; target <= 1: ${verdict(ratios.workP95 <= 1)})`);
  const file = path.join(path.dirname(path.resolve(site)), 'bench-web.json');
  fs.writeFileSync(file, JSON.stringify(out, null, 2) + '\n');
  console.log(`  (all figures in ${file})`);
}

main().catch((e) => {
  console.error(`frame bench: ${e.message}`);
  process.exit(1);
});
