// The browser backend's start-up, run before the game's code (linked with --pre-js):
//  - every SVG of the content package is decoded into an Image while the package arrives, so
//    the game can later draw any art at any pixel size synchronously (BrowserArt.cpp);
//  - the save folder /save is the browser's IndexedDB, read in before main();
//  - the game pauses when the page is hidden and the sound stops while it is;
//  - the first touch, click or key unlocks the sound where the browser waits for one;
//  - Module.zundo holds what the page and the tests read: loading progress, frame figures.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.zundo = Module.zundo || {};
Module.zundoArt = {};

(function () {
  var z = Module.zundo;
  z.artTotal = 0;
  z.artDecoded = 0;

  // What rsvg would call the intrinsic size: width and height in pixels, else the viewBox,
  // else 100 x 100.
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

  var svgPlugin = {
    canHandle: function (name) { return /\.svg$/i.test(name); },
    handle: function (bytes, name, onload, onerror) {
      var text = new TextDecoder().decode(bytes);
      var size = intrinsicSize(text);
      if (!size.sized) {
        // Give the image a definite size, the one the game draws it by.
        text = text.replace(/<svg([^>]*)>/, function (all, attrs) {
          attrs = attrs.replace(/[\s](width|height)\s*=\s*["'][^"']*["']/g, '');
          return '<svg' + attrs + ' width="' + size.w + '" height="' + size.h + '">';
        });
      }
      var entry = { width: size.w, height: size.h, image: null, error: null };
      Module.zundoArt[name] = entry;
      z.artTotal++;
      var url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
      var img = new Image();
      var done = function () {
        URL.revokeObjectURL(url);
        z.artDecoded++;
        if (z.artDecoded === z.artTotal) z.marks.artDecoded = performance.now();
        if (z.onProgress) z.onProgress();
        onload(bytes);
      };
      img.onload = function () {
        (img.decode ? img.decode() : Promise.resolve()).then(function () { entry.image = img; },
          function () { entry.error = 'the browser could not decode it'; }).then(done);
      };
      img.onerror = function () { entry.error = 'the browser could not decode it'; done(); };
      img.src = url;
    }
  };
  Module.preloadPlugins = (Module.preloadPlugins || []);
  Module.preloadPlugins.push(svgPlugin);

  // Moments of the start, in ms since navigation (the frame bench reads them).
  z.marks = {};
  Module.onRuntimeInitialized = function () { z.marks.runtimeReady = performance.now(); };

  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function () {
    z.marks.wasmReady = performance.now();
    // The save belongs to one tab at a time (BrowserSaveLock.cpp): another tab of the game
    // that holds it makes this one read it but never write it. A reload waits a moment for the
    // page it replaces to let go.
    z.saveInUse = false;
    if (navigator.locks && navigator.locks.request) {
      addRunDependency('zundo-lock');
      var stop = typeof AbortController !== 'undefined' ? new AbortController() : null;
      var timer = setTimeout(function () { if (stop) stop.abort(); }, 1500);
      navigator.locks.request('zundo-save', stop ? { signal: stop.signal } : {}, function () {
        clearTimeout(timer);
        removeRunDependency('zundo-lock');
        return new Promise(function () {});  // held as long as the page lives
      }).catch(function () {
        z.saveInUse = true;
        removeRunDependency('zundo-lock');
      });
    }
    FS.mkdir('/save');
    FS.mount(IDBFS, {}, '/save');
    addRunDependency('zundo-save');
    FS.syncfs(true, function (err) {
      if (err) z.saveError = String(err);
      removeRunDependency('zundo-save');
    });
  });

  // Copies /save to IndexedDB; one copy at a time, and one more if writes came meanwhile. Each
  // copy is one IndexedDB transaction: a reload finds the old file or the new one, never half.
  var syncing = false, again = false;
  z.savesStored = 0;
  z.storeSave = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('zundo: cannot keep progress in the browser storage: ' + err);
      else z.savesStored++;
      if (again) { again = false; z.storeSave(); }
    });
  };

  // What the browser test and bench read of the game (BrowserProbe.cpp), as plain objects.
  function withText(text, fn) {
    var n = lengthBytesUTF8(text) + 1, p = Module._malloc(n);
    stringToUTF8(text, p, n);
    try { return JSON.parse(UTF8ToString(fn(p))); } finally { Module._free(p); }
  }
  z.probe = {
    state: function () { return JSON.parse(UTF8ToString(Module._zundo_state())); },
    ui: function (name) { return withText(name, Module._zundo_ui_center); },
    tagged: function (tag) { return withText(tag, Module._zundo_tagged); }
  };

  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }

  // Hidden (tab switch, screen off, another app): the game opens its pause as the pause button
  // does, and the sound is silent until the page shows again. A page that is only blurred
  // (the address bar has the focus) is still in view and plays on.
  var suspendedByUs = false;
  document.addEventListener('visibilitychange', function () {
    var visible = document.visibilityState === 'visible';
    if (Module.calledRun && Module._zundo_page_visible) Module._zundo_page_visible(visible ? 1 : 0);
    var ctx = audioContext();
    if (!ctx) return;
    if (!visible && ctx.state === 'running') { suspendedByUs = true; ctx.suspend(); }
    else if (visible && suspendedByUs) { suspendedByUs = false; ctx.resume(); }
  });

  // Browsers start sound only from a user's gesture; some (iOS) only at the end of a touch.
  function unlock() {
    var ctx = audioContext();
    if (ctx && ctx.state === 'suspended' && document.visibilityState === 'visible') ctx.resume();
  }
  ['touchend', 'pointerup', 'mousedown', 'keydown'].forEach(function (type) {
    window.addEventListener(type, unlock, { capture: true, passive: true });
  });
})();
