// A phone in Debian's headless Chromium, driven through the DevTools protocol: portrait
// screen, touch, a pixel ratio of 2 (its canvas 824x1830; at 2.625 the software GPU of a busy
// machine halves the frame rate), or any other screen (`Phone.open(browser, { screen })`); real
// touch events (Input.dispatchTouchEvent) for taps, swipes and drags; the game read through its
// probe (platform/backend/web/BrowserProbe.cpp). Shared by the browser test and the frame bench.
'use strict';
const fs = require('fs');
const path = require('path');

const modules = process.env.ZUNDO_NODE_MODULES;
if (!modules) throw new Error('ZUNDO_NODE_MODULES is not set (run through scripts/web.sh)');
const puppeteer = require(path.join(modules, 'puppeteer-core'));

const CHROMIUM = process.env.ZUNDO_CHROMIUM || '/usr/bin/chromium';
// A mid-size Android phone held upright.
const PHONE = {
  viewport: { width: 412, height: 915, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: false },
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
             'Chrome/126.0.0.0 Mobile Safari/537.36',
};

async function launch() {
  const args = [
    // Headless Chromium draws WebGL on SwiftShader.
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--mute-audio', '--autoplay-policy=no-user-gesture-required',
  ];
  // Chromium's sandbox cannot start as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: CHROMIUM, headless: true, args, protocolTimeout: 60000 });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Seconds of game time each frame of a phone opened with a fixed step advances (the page
// address's `step`): the game then goes as fast as the machine draws, and a tap sent after a
// look meets the rocks where the look saw them, on a fast machine or a slow one.
const STEP = 1 / 30;

class Phone {
  constructor(browser, page, client, step, viewport) {
    this.browser = browser;
    this.page = page;
    this.client = client;
    this.step = step;  // seconds of game time a frame, or 0: the real time between frames
    this.viewport = viewport;  // the screen in CSS pixels, its pixel ratio
    this.problems = [];   // console errors and page errors, with where they came from
    this.touchId = 1;
    page.on('console', (m) => {
      if (m.type() === 'error') this.problems.push(`console error: ${m.text()}`);
    });
    page.on('pageerror', (e) => this.problems.push(`page error: ${e.message}`));
    page.on('requestfailed', (r) => {
      // An aborted request of a page being reloaded is not a fault.
      if (r.failure() && r.failure().errorText !== 'net::ERR_ABORTED') this.problems.push(`request failed: ${r.url()} ${r.failure().errorText}`);
    });
  }

  // A phone showing `browser`'s pages; with `step`, its game runs on that fixed frame step
  // (open its pages at `address(url)`); `screen` ({ width, height, deviceScaleFactor }) makes it
  // another phone, a tablet or a phone on its side.
  static async open(browser, { step = 0, screen = null } = {}) {
    // Chromium may still be tearing down a page closed just before (its service worker
    // stopping), and then turns the new target away once: a second ask gets it.
    let page;
    for (let tries = 1; ; tries++) {
      try {
        page = await browser.newPage();
        break;
      } catch (e) {
        if (tries >= 3 || !/Session with given id not found|Target closed/.test(e.message)) throw e;
        await sleep(500);
      }
    }
    const viewport = screen ? { ...PHONE.viewport, ...screen, isLandscape: screen.width > screen.height } : PHONE.viewport;
    await page.emulate({ viewport, userAgent: PHONE.userAgent });
    const client = await page.createCDPSession();
    return new Phone(browser, page, client, step, viewport);
  }

  // The page's address for this phone: `url` with the fixed step, when the phone has one.
  address(url) {
    if (!this.step) return url;
    return `${url}${url.includes('?') ? '&' : '?'}step=${this.step}`;
  }

  // Frames the page has drawn (0 before the first).
  frames() { return this.page.evaluate(() => (window.Module && Module.zundo && Module.zundo.frames) || 0); }

  // A clock in seconds that runs with the game: the frames drawn times the step on a fixed
  // step, the real time otherwise.
  async clock() { return this.step ? (await this.frames()) * this.step : Date.now() / 1000; }

  // Lets `seconds` of the clock go by.
  async play(seconds) {
    if (!this.step) return sleep(seconds * 1000);
    const end = (await this.clock()) + seconds;
    while ((await this.clock()) < end) await sleep(20);
  }

  // Polls `fn` in the page (with `arg`) until it returns something truthy; that value. Gives up
  // after `timeoutMs` of the clock (game time on a fixed step, however slowly the machine draws
  // it), or once the page has drawn no frame for two minutes.
  async until(what, fn, arg, timeoutMs = 20000) {
    const startedAt = Date.now();
    let start = null, lastFrames = -1, lastFrameAt = Date.now();
    for (;;) {
      let v, frames = 0;
      try {
        v = await this.page.evaluate(fn, arg);
        frames = this.step ? await this.frames() : 0;
      } catch (e) {
        v = undefined;  // the page is navigating
      }
      if (v) return v;
      const now = Date.now();
      if (frames !== lastFrames) {
        lastFrames = frames;
        lastFrameAt = now;
      }
      // Before the first frame (loading) and without a step, real time counts.
      let spent = now - startedAt;
      if (this.step && frames > 0) {
        if (start === null) start = frames;
        spent = (frames - start) * this.step * 1000;
        if (now - lastFrameAt > 120000) throw new Error(`timed out waiting for ${what}: the page drew no frame for two minutes`);
      }
      if (spent > timeoutMs) throw new Error(`timed out waiting for ${what}`);
      await sleep(30);
    }
  }

  // Waits (at most a minute: a slow machine installs slowly) for the offline copy the page began
  // to finish installing: a page or browser profile closed while its service worker starts
  // upsets Chromium's DevTools connection (the next command fails with "Session with given id
  // not found").
  async settle() {
    try {
      await this.page.evaluate(() => {
        const z = window.Module && Module.zundo;
        if (!z || !z.offlineCopy) return null;
        return Promise.race([z.offlineCopy.then(() => navigator.serviceWorker.ready), new Promise((r) => setTimeout(r, 60000))]).then(() => true);
      });
    } catch (e) {
      // the page is gone or navigating: nothing to wait for
    }
  }
  state() { return this.page.evaluate(() => Module.zundo.probe.state()); }
  drawing() { return this.page.evaluate(() => Module.zundo.probe.drawing()); }
  ui(name) { return this.page.evaluate((n) => Module.zundo.probe.ui(n), name); }
  tagged(tag) { return this.page.evaluate((t) => Module.zundo.probe.tagged(t), tag); }
  started() {
    return this.until('the first frame', () => window.Module && Module.zundo && Module.zundo.firstFrameAt > 0, null, 60000);
  }
  scene(name, timeoutMs) {
    return this.until(`scene ${name}`, (n) => { const s = Module.zundo.probe.state(); return s && s.scene === n; }, name, timeoutMs);
  }
  // Waits for the active UI element NAME, and its centre in page pixels.
  element(name, timeoutMs) {
    return this.until(`UI element ${name}`, (n) => Module.zundo.probe.ui(n), name, timeoutMs);
  }

  async touch(type, x, y) {
    const touchPoints = type === 'touchEnd' ? [] : [{ x, y, id: this.touchId, radiusX: 4, radiusY: 4, force: 1 }];
    await this.client.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  // A finger down and up again `holdMs` later.
  async tap(x, y, holdMs = 40) {
    await this.touch('touchStart', x, y);
    if (holdMs > 0) await sleep(holdMs);
    await this.touch('touchEnd', x, y);
    this.touchId++;
  }
  // A finger drawn `dx` page pixels sideways from (x, y) over about a tenth of a second.
  swipe(x, y, dx) { return this.drag(x, y, dx, 0); }
  async pressElement(name) {
    const at = await this.element(name);
    await this.tap(at.x, at.y);
  }
  centre() { return { x: this.viewport.width / 2, y: this.viewport.height / 2 }; }
  // A finger drawn from (x, y) to (x + dx, y + dy) over about a tenth of a second.
  async drag(x, y, dx, dy = 0) {
    await this.touch('touchStart', x, y);
    for (let i = 1; i <= 5; i++) {
      await sleep(20);
      await this.touch('touchMove', x + (dx * i) / 5, y + (dy * i) / 5);
    }
    await sleep(20);
    await this.touch('touchEnd', x + dx, y + dy);
    this.touchId++;
  }

  async screenshot(dir, name) {
    fs.mkdirSync(dir, { recursive: true });
    const file = path.join(dir, name + '.png');
    await this.page.screenshot({ path: file });
    return file;
  }
}

module.exports = { launch, Phone, sleep, PHONE, STEP };
