// The page's figures on a phone profile in headless Chromium (SwiftShader draws, so these are
// this machine's, not a phone's): time from navigation to the first frame (first visit and a
// visit served by the offline copy), and per frame the game's work in the page (input, engine
// frame, draw calls) and the time between frames, over the menu and over a climb.
//   node frame-cost.cjs SITE_DIR      (scripts/web.sh bench runs it; writes SITE_DIR/../bench-web.json)
'use strict';
const fs = require('fs');
const path = require('path');
const { start } = require('../../scripts/web/serve.cjs');
const { launch, Phone, sleep } = require('../../tests/web/phone.cjs');

const site = process.argv[2];
const LOADS = 5;
const SECONDS = 10;

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  return { n: v.length, mean: +mean.toFixed(3), p50: +at(0.5).toFixed(3), p95: +at(0.95).toFixed(3), max: +v[v.length - 1].toFixed(3) };
}

// The frames drawn while `play` runs: work per frame and the gaps between frame ends.
async function frames(phone, play) {
  const from = await phone.page.evaluate(() => Module.zundo.frames);
  await play();
  return phone.page.evaluate((f) => {
    const z = Module.zundo, n = z.work.length, work = [], gaps = [];
    for (let i = Math.max(f, z.frames - n + 1); i < z.frames; i++) {
      work.push(z.work[i % n]);
      if (i > f) gaps.push(z.ends[i % n] - z.ends[(i - 1) % n]);
    }
    return { work, gaps };
  }, from);
}

async function main() {
  const server = await start(site, 0);
  const browser = await launch();
  const out = { firstFrameMs: { firstVisit: [], offlineCopy: [] }, startMarksMs: [] };
  try {
    for (let i = 0; i < LOADS; i++) {
      const context = await browser.createBrowserContext();  // a first visit: nothing kept
      const phone = await Phone.open(context);
      await phone.page.goto(server.url);
      await phone.started();
      out.firstFrameMs.firstVisit.push(await phone.page.evaluate(() => Module.zundo.firstFrameAt));
      out.startMarksMs.push(await phone.page.evaluate(() => Object.assign({}, Module.zundo.marks, { firstFrame: Module.zundo.firstFrameAt })));
      await phone.until('the offline copy', () => navigator.serviceWorker.controller !== null, null, 20000);
      await phone.page.reload();
      await phone.started();
      out.firstFrameMs.offlineCopy.push(await phone.page.evaluate(() => Module.zundo.firstFrameAt));
      await context.close();
    }

    const phone = await Phone.open(browser);
    await phone.page.goto(server.url);
    await phone.scene('Menu', 30000);
    await sleep(1000);
    const menu = await frames(phone, () => sleep(SECONDS * 1000));

    await phone.page.goto(server.url + '?scene=GamePlay&seed=1');
    await phone.scene('GamePlay', 30000);
    await phone.element('PauseButton', 20000);
    // A climb with a leap every second.
    const c = phone.centre();
    const climb = await frames(phone, async () => {
      for (let i = 0; i < SECONDS; i++) {
        await phone.swipe(c.x, c.y, i % 2 ? 120 : -120);
        await sleep(880);
      }
    });
    out.menu = { workMs: stats(menu.work), frameGapMs: stats(menu.gaps) };
    out.climb = { workMs: stats(climb.work), frameGapMs: stats(climb.gaps) };
    out.firstFrameMs.firstVisitStats = stats(out.firstFrameMs.firstVisit);
    out.firstFrameMs.offlineCopyStats = stats(out.firstFrameMs.offlineCopy);
    if (phone.problems.length) out.pageProblems = phone.problems;
  } finally {
    await browser.close();
    await server.close();
  }
  const f = out.firstFrameMs;
  console.log('frame cost in the page (phone profile 412x915 @2, headless Chromium, SwiftShader)');
  console.log(`  navigation -> first frame, first visit:  median ${f.firstVisitStats.p50} ms  (${f.firstVisit.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`  navigation -> first frame, offline copy: median ${f.offlineCopyStats.p50} ms  (${f.offlineCopy.map((x) => x.toFixed(0)).join(', ')})`);
  const median = (k) => stats(out.startMarksMs.map((m) => m[k])).p50;
  console.log(`  first visit, median ms since navigation: wasm compiled ${median('wasmReady')}, art decoded ${median('artDecoded')},` +
              ` runtime ready ${median('runtimeReady')}, content loaded ${median('contentLoaded')}, first frame ${median('firstFrame')}`);
  for (const k of ['menu', 'climb']) {
    const w = out[k].workMs, g = out[k].frameGapMs;
    console.log(`  ${k.padEnd(5)} game work per frame: mean ${w.mean} p50 ${w.p50} p95 ${w.p95} max ${w.max} ms over ${w.n} frames;` +
                ` between frames p50 ${g.p50} p95 ${g.p95} ms`);
  }
  const file = path.join(path.dirname(path.resolve(site)), 'bench-web.json');
  fs.writeFileSync(file, JSON.stringify(out, null, 2) + '\n');
  console.log(`  (all figures in ${file})`);
}

main().catch((e) => {
  console.error(`frame bench: ${e.message}`);
  process.exit(1);
});
