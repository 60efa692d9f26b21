// The page around the game (index.html): the loading screen and its bar, the screen that says
// the game could not start or stopped (with a reload button), a line for the player over the
// game (the storage is full, ...), and the offline copy (sw.js) once the game is up. The game's
// own start-up is platform/backend/web/pre.js, inside zundo.js.
(function () {
  'use strict';
  // Written in by the build: the uncompressed sizes of the two big downloads, and the art the
  // first screen (the loading screen the game boots into) draws.
  var WASM_BYTES = @ZUNDO_WASM_BYTES@, DATA_BYTES = @ZUNDO_DATA_BYTES@, FIRST_ART = @ZUNDO_FIRST_ART@;
  var $ = function (id) { return document.getElementById(id); };
  var loaded = { wasm: 0, data: 0 };
  var started = false, failed = false;
  var z = { onProgress: show, firstArt: FIRST_ART };

  // Downloads fill the first 90% of the bar, the first screen's art the rest. At most one
  // update a frame: the bar is no work for a slow phone.
  var showing = false;
  function show() {
    if (showing || started || failed) return;
    showing = true;
    requestAnimationFrame(function () {
      showing = false;
      var bytes = Math.min(1, (loaded.wasm + loaded.data) / (WASM_BYTES + DATA_BYTES));
      $('fill').style.width = (90 * bytes).toFixed(1) + '%';
    });
  }

  // Whatever goes wrong, before the first frame or after it, the loading screen comes back and
  // says so, with a button to reload; it is said once.
  function fail(text) {
    if (failed) return;
    failed = true;
    $('problem').textContent = text;
    $('status').textContent = 'SORRY';
    $('screen').classList.add('failed');
    $('loading').classList.remove('gone');
  }
  var cannotStart = 'The game could not start in this browser.';
  var cannotLoad = 'The game could not be loaded. Check the connection, then reload.';
  var stopped = 'The game stopped. Reload the page to play again.';
  $('reload').addEventListener('click', function () { location.reload(); });
  // A script that did not load (load errors do not bubble: caught on the way down), and any
  // error the game's code did not catch. Scripts of other origins (extensions) are not ours.
  window.addEventListener('error', function (e) {
    var t = e.target;
    if (t && t !== window && t.tagName === 'SCRIPT') {
      console.error('zundo: cannot load ' + (t.getAttribute('src') || 'a script'));
      fail(cannotLoad);
      return;
    }
    if (t && t !== window) return;  // an image of the loading screen: it shows without it
    if (e.filename && new URL(e.filename, location.href).origin !== location.origin) return;
    // The game's data that did not come (the packager throws "NetworkError for: ..." or
    // "STATUS : URL").
    if (!started && /NetworkError for:|: https?:/.test(String(e.message))) fail(cannotLoad);
    else fail(started ? stopped : cannotStart);
  }, true);

  z.onFailure = function () { fail(cannotStart); };
  z.onFirstFrame = function () {
    started = true;
    $('fill').style.width = '100%';
    $('loading').classList.add('gone');
    $('canvas').focus();
    offlineCopy();
  };

  var noticeTimer = 0;
  z.onNotice = function (text) {
    var n = $('notice');
    n.textContent = text.charAt(0).toUpperCase() + text.slice(1) + '.';
    n.classList.add('shown');
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { n.classList.remove('shown'); }, 6000);
  };

  window.Module = {
    zundo: z,
    canvas: $('canvas'),
    print: function (text) { console.log(text); },
    // The game's own error lines are errors of the page.
    printErr: function (text) { console.error(text); },
    setStatus: function (text) {
      var m = /Downloading data\.\.\. \(([0-9]+)\/([0-9]+)\)/.exec(text || '');
      if (m) { loaded.data = +m[1]; show(); }
    },
    // The wasm file streams in (and compiles as it comes) through a counter for the bar.
    instantiateWasm: function (imports, receive) {
      fetch('zundo.wasm', { credentials: 'same-origin' }).then(function (response) {
        if (!response.ok) throw new Error('zundo.wasm: ' + response.status + ' ' + response.statusText);
        var reader = response.body.getReader();
        var counted = new ReadableStream({
          pull: function (controller) {
            return reader.read().then(function (r) {
              if (r.done) { controller.close(); return; }
              loaded.wasm += r.value.byteLength;
              show();
              controller.enqueue(r.value);
            });
          }
        });
        return WebAssembly.instantiateStreaming(
          new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }), imports);
      }).then(function (result) {
        receive(result.instance, result.module);
      }).catch(function (e) {
        console.error('zundo: cannot start: ' + e);
        // A browser that cannot compile or link it, or a file that did not come.
        fail(e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError ? cannotStart : cannotLoad);
      });
      return {};
    },
    onAbort: function () { fail(started ? stopped : cannotStart); }
  };

  // Offline play after the first visit, and "add to home screen". Registered once the game is
  // up, so that the copy is made of files the browser has just fetched (and can check are
  // unchanged) rather than fetched a second time while the page still loads them.
  function offlineCopy() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    // (z.offlineCopy: the registration, kept for the tests, which wait for it.)
    z.offlineCopy = navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.warn('zundo: no offline copy: ' + e);
    });
  }
})();
