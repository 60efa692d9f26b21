// The browser backend's start-up, run before the game's code (linked with --pre-js):
//  - every SVG of the content package is known (its size read) as the package arrives; the
//    browser decodes the art the first screen draws before the first frame and the rest after
//    it, a few files at a time, so that the game can draw any art at any size synchronously
//    (BrowserArt.cpp);
//  - the save folder /save is the browser's IndexedDB (when there is one), read in before
//    main(), copied back after every write; a failed copy is said once on the page and retried;
//  - the save belongs to the one tab holding the Web Lock "zundo-save" (BrowserSaveLock.cpp);
//  - the game pauses when the page is hidden and the sound stops while it is;
//  - the first touch, click or key unlocks the sound where the browser waits for one;
//  - Module.zundo holds what the page and the tests read: loading progress, frame figures.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.zundo = Module.zundo || {};
Module.zundoArt = {};

(function () {
  var z = Module.zundo;
  z.marks = {};  // moments of the start, in ms since navigation (the frame bench reads them)

  // A line for the player, shown on the page once (the page's onNotice), and in the console.
  function notice(text) {
    console.warn('zundo: ' + text);
    if (z.onNotice) z.onNotice(text);
  }

  // ---------------------------------------------------------------------------------------
  // Art. What rsvg would call the intrinsic size: width and height in pixels, else the
  // viewBox, else 100 x 100.
  function intrinsicSize(text) {
    var tag = (text.match(/<svg[^>]*>/) || [''])[0];
    function attr(name) {
      var m = tag.match(new RegExp('[\\s]' + name + '\\s*=\\s*["\']([^"\']*)["\']'));
      return m ? m[1].trim() : null;
    }
    function px(v) {
      var m = v && v.match(/^([0-9.eE+-]+)(px)?$/);
      var n = m ? parseFloat(m[1]) : NaN;
      return n > 0 ? n : null;
    }
    var w = px(attr('width')), h = px(attr('height'));
    if (w && h) return { w: w, h: h, sized: true };
    var vb = (attr('viewBox') || '').split(/[\s,]+/).map(parseFloat);
    if (vb.length === 4 && vb[2] > 0 && vb[3] > 0) return { w: vb[2], h: vb[3], sized: false };
    return { w: 100, h: 100, sized: false };
  }

  // Files wait in `queue` until they are wanted (drawn) or the background reaches them; at most
  // kDecoding decode at once, each in a task of its own.
  var kDecoding = 2;
  var queue = [], decoding = 0, background = false;
  z.artTotal = 0;
  z.artDecoded = 0;

  function decode(name) {
    var entry = Module.zundoArt[name];
    entry.state = 'decoding';
    decoding++;
    var url = URL.createObjectURL(new Blob([entry.text], { type: 'image/svg+xml' }));
    var img = new Image();
    var done = function () {
      URL.revokeObjectURL(url);
      entry.text = null;
      entry.state = 'done';
      decoding--;
      z.artDecoded++;
      if (z.artDecoded === z.artTotal) z.marks.artDecoded = performance.now();
      pump();
    };
    img.onload = function () { entry.image = img; done(); };
    img.onerror = function () { entry.error = 'the browser could not decode it'; done(); };
    img.src = url;
  }
  function pump() {
    while (background && decoding < kDecoding && queue.length) decode(queue.shift());
  }
  var art = z.art = {
    // 1: decoded (or failed: drawing says why), 0: still to come (now first in line).
    ready: function (name) {
      var entry = Module.zundoArt[name];
      if (!entry || entry.state === 'done') return 1;
      if (entry.state === 'waiting') {
        queue.splice(queue.indexOf(name), 1);
        decode(name);
      }
      return 0;
    },
    // Files not decoded yet.
    pending: function () { return z.artTotal - z.artDecoded; },
    // After the first frame: every file left, in the background.
    decodeTheRest: function () { background = true; pump(); }
  };

  Module.preloadPlugins = (Module.preloadPlugins || []);
  Module.preloadPlugins.push({
    canHandle: function (name) { return /\.svg$/i.test(name); },
    handle: function (bytes, name, onload) {
      var text = new TextDecoder().decode(bytes);
      var size = intrinsicSize(text);
      if (!size.sized) {
        // Give the image a definite size, the one the game draws it by.
        text = text.replace(/<svg([^>]*)>/, function (all, attrs) {
          attrs = attrs.replace(/[\s](width|height)\s*=\s*["'][^"']*["']/g, '');
          return '<svg' + attrs + ' width="' + size.w + '" height="' + size.h + '">';
        });
      }
      Module.zundoArt[name] = { width: size.w, height: size.h, text: text, image: null, error: null, state: 'waiting' };
      z.artTotal++;
      z.marks.artKnown = performance.now();
      // The page names the art its first screen draws: that decodes at once, while the save
      // and the lock are still being read.
      if ((z.firstArt || []).indexOf(name.replace(/^.*\//, '')) >= 0) decode(name);
      else queue.push(name);
      onload(bytes);
    }
  });

  // ---------------------------------------------------------------------------------------
  // The save.
  Module.onRuntimeInitialized = function () { z.marks.runtimeReady = performance.now(); };
  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function () {
    z.marks.wasmReady = performance.now();
    takeTheSave();
    mountTheSave();
  });

  // The save belongs to one tab at a time: a tab whose Web Lock request waits behind another
  // tab's lock reads the save but writes nothing (BrowserSaveLock.cpp) until that tab has gone;
  // then it reads what that tab stored and takes over at its next write (the store does). Only
  // the lock manager's own word says another tab holds it: a slow phone may take seconds to
  // hear that the lock is granted. A reload gives the page it replaces a moment to let go.
  // The lock is asked for as soon as this script runs (the wasm still compiling); the game
  // waits for the answer before main().
  var kLockName = 'zundo-save', kFirstLookMs = 1500, kLookAgainMs = 500;
  z.saveInUse = false;
  var lockDecided = false, whenDecided = null;
  function takeTheSave() {
    if (lockDecided || !(navigator.locks && navigator.locks.request)) return;  // without: the only copy
    addRunDependency('zundo-lock');
    whenDecided = function () { removeRunDependency('zundo-lock'); };
  }
  (function askForTheLock() {
    if (!(navigator.locks && navigator.locks.request)) return;
    var decided = false;
    function decide(inUse) {
      if (decided) return;
      decided = lockDecided = true;
      z.saveInUse = inUse;
      z.marks.lockDecided = performance.now();
      if (whenDecided) whenDecided();
    }
    navigator.locks.request(kLockName, function () {
      if (!decided) decide(false);
      else if (z.saveInUse) takeOver();
      return new Promise(function () {});  // held as long as the page lives
    }).catch(function () { decide(false); });
    function look() {
      if (decided) return;
      navigator.locks.query().then(function (state) {
        if (decided) return;
        var named = function (l) { return l.name === kLockName; };
        // Held, and this page waits in line: another tab has it. Held with nobody waiting is
        // this page's own grant on its way.
        if (state.held.some(named) && state.pending.some(named)) decide(true);
        else setTimeout(look, kLookAgainMs);
      }, function () { decide(false); });
    }
    setTimeout(look, kFirstLookMs);
  })();
  // The tab that held the save has gone: what it stored is read in before the store writes.
  function takeOver() {
    if (z.storage !== 'indexeddb') { z.saveInUse = false; return; }
    FS.syncfs(true, function (err) {
      if (err) notice('cannot read the progress another tab of the game stored (' + err + '); this tab still saves nothing');
      else z.saveInUse = false;
    });
  }

  // Without IndexedDB (some private modes) /save is memory only: progress lasts the page.
  function indexedDBHere() {
    try { return typeof indexedDB !== 'undefined' && !!indexedDB; } catch (e) { return false; }  // blocked storage throws
  }
  z.storage = 'none';
  // The save's database is opened as soon as this script runs too, as IDBFS opens it (its name
  // is the mount point, its version and store IDBFS's), and handed to IDBFS when it mounts.
  var kSaveDb = '/save', kSaveDbVersion = 21, kSaveStore = 'FILE_DATA';
  var early = { done: false, db: null, then: null };
  if (indexedDBHere()) {
    try {
      var opening = indexedDB.open(kSaveDb, kSaveDbVersion);
      opening.onupgradeneeded = function () {
        var db = opening.result, store = db.objectStoreNames.contains(kSaveStore)
          ? opening.transaction.objectStore(kSaveStore) : db.createObjectStore(kSaveStore);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      var opened = function (db) {
        early.done = true;
        early.db = db;
        if (early.then) early.then();
      };
      opening.onsuccess = function () { opened(opening.result); };
      opening.onerror = function (e) { e.preventDefault(); opened(null); };  // IDBFS tries and says
    } catch (e) {
      early.done = true;
    }
  } else {
    early.done = true;
  }
  function mountTheSave() {
    FS.mkdir('/save');
    if (!indexedDBHere()) {
      notice('this browser keeps no storage for the page: progress lasts only while it is open');
      return;
    }
    IDBFS.reconcile = reconcile;
    FS.mount(IDBFS, {}, '/save');
    addRunDependency('zundo-save');
    var read = function () {
      if (early.db && IDBFS.DB_VERSION === kSaveDbVersion && IDBFS.DB_STORE_NAME === kSaveStore) IDBFS.dbs[kSaveDb] = early.db;
      FS.syncfs(true, function (err) {
        if (err) notice('the browser storage cannot be read (' + err + '): progress lasts only while the page is open');
        else z.storage = 'indexeddb';
        z.marks.saveRead = performance.now();
        removeRunDependency('zundo-save');
      });
    };
    if (early.done) read();
    else early.then = read;
  }

  // Copies /save to IndexedDB; one copy at a time, and one more if writes came meanwhile. Each
  // copy is one IndexedDB transaction: a reload finds the old file or the new one, never half.
  // A copy that fails (the storage is full, the browser refuses it) is said once on the page
  // and tried again every few seconds and at every write, until it works.
  var kRetryMs = 5000;
  var syncing = false, again = false, failing = false, retry = 0;
  z.savesStored = 0;
  z.saveFailures = 0;
  z.saveIdle = function () { return !syncing && !again; };  // no copy under way or due (tests)
  z.storeSave = function () {
    if (z.storage !== 'indexeddb') return;
    if (syncing) { again = true; return; }
    syncing = true;
    clearTimeout(retry);
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) {
        z.saveFailures++;
        if (!failing) {
          failing = true;
          notice('progress cannot be saved: the browser storage is full or refuses it (' + err + '); the game keeps trying');
        }
        retry = setTimeout(z.storeSave, kRetryMs);
      } else {
        z.savesStored++;
        if (failing) {
          failing = false;
          notice('progress is saved again');
        }
      }
      if (again) { again = false; z.storeSave(); }
    });
  };

  // IDBFS's own reconcile never reports a failed or aborted transaction (a full storage aborts
  // it): its callback would never come and no copy would follow. This one is the same copy, and
  // calls back once whatever happens.
  function reconcile(src, dst, callback) {
    var create = Object.keys(src.entries).filter(function (key) {
      var e = src.entries[key], e2 = dst.entries[key];
      return !e2 || e.timestamp.getTime() !== e2.timestamp.getTime();
    });
    var remove = Object.keys(dst.entries).filter(function (key) { return !src.entries[key]; });
    if (!create.length && !remove.length) return callback(null);
    var called = false;
    var finish = function (err) {
      if (called) return;
      called = true;
      callback(err || null);
    };
    var db = src.type === 'remote' ? src.db : dst.db;
    var transaction;
    try {
      transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
    } catch (e) {
      delete IDBFS.dbs[db.name];  // a connection the browser closed: opened again next time
      return finish(e);
    }
    var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
    var failed = function (err) {
      if (!err) return;
      try { transaction.abort(); } catch (e) { /* already over */ }
      finish(err);
    };
    transaction.onerror = function (e) { e.preventDefault(); finish(transaction.error || (e.target && e.target.error) || new Error('IndexedDB error')); };
    transaction.onabort = function () { finish(transaction.error || new Error('the IndexedDB transaction was aborted')); };
    transaction.oncomplete = function () { finish(null); };
    // Folders before the files in them; files before their folders go.
    create.sort().forEach(function (path) {
      if (dst.type === 'local') {
        var req = store.get(path);
        req.onsuccess = function () { IDBFS.storeLocalEntry(path, req.result, failed); };
      } else {
        IDBFS.loadLocalEntry(path, function (err, entry) {
          if (err) return failed(err);
          try { store.put(entry, path); } catch (e) { failed(e); }
        });
      }
    });
    remove.sort().reverse().forEach(function (path) {
      if (dst.type === 'local') IDBFS.removeLocalEntry(path, failed);
      else store.delete(path);
    });
  }

  // ---------------------------------------------------------------------------------------
  // What the browser test and bench read of the game (BrowserProbe.cpp), as plain objects.
  function withText(text, fn) {
    var n = lengthBytesUTF8(text) + 1, p = Module._malloc(n);
    stringToUTF8(text, p, n);
    try { return JSON.parse(UTF8ToString(fn(p))); } finally { Module._free(p); }
  }
  z.probe = {
    state: function () { return JSON.parse(UTF8ToString(Module._zundo_state())); },
    ui: function (name) { return withText(name, Module._zundo_ui_center); },
    tagged: function (tag) { return withText(tag, Module._zundo_tagged); },
    drawing: function () { return JSON.parse(UTF8ToString(Module._zundo_drawing())); },
    screen: function () { return JSON.parse(UTF8ToString(Module._zundo_screen())); }
  };

  // ---------------------------------------------------------------------------------------
  // The page around the game.
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  function quietly(promise) { if (promise && promise.catch) promise.catch(function () {}); }

  // Hidden (tab switch, screen off, another app): the game opens its pause as the pause button
  // does, and the sound is silent until the page shows again. A page that is only blurred
  // (the address bar has the focus) is still in view and plays on.
  var suspendedByUs = false;
  document.addEventListener('visibilitychange', function () {
    var visible = document.visibilityState === 'visible';
    if (Module.calledRun && Module._zundo_page_visible) Module._zundo_page_visible(visible ? 1 : 0);
    var ctx = audioContext();
    if (!ctx) return;
    if (!visible && ctx.state === 'running') { suspendedByUs = true; quietly(ctx.suspend()); }
    else if (visible && suspendedByUs) { suspendedByUs = false; quietly(ctx.resume()); }
  });

  // Browsers start sound only from a user's gesture; some (iOS) only at the end of a touch.
  function unlock() {
    var ctx = audioContext();
    if (ctx && ctx.state === 'suspended' && document.visibilityState === 'visible') quietly(ctx.resume());
  }
  ['touchend', 'pointerup', 'mousedown', 'keydown'].forEach(function (type) {
    window.addEventListener(type, unlock, { capture: true, passive: true });
  });

  // The first frame is up: the art left decodes in the background.
  z.afterFirstFrame = function () { art.decodeTheRest(); };
})();
