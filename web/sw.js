// Zundo's offline copy: every file of the page is kept at install; the page is then served from
// that copy (so it plays with no network after the first visit), and a new build, with its
// new cache name, replaces the old copy once it has been fetched whole. Paths are relative to
// this file, so the page works from a sub-folder of a site as well as from its root; each copy
// of the game on a site keeps a cache of its own (named after its folder).
'use strict';
const VERSION = '@ZUNDO_VERSION@';
const FILES = @ZUNDO_FILES@;
const SCOPE = self.registration.scope;      // the folder the page is served from
const PREFIX = `zundo ${SCOPE} `;
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  // 'no-cache': each file is checked with the server (its ETag or date), so a copy the browser
  // already holds and is still current is not downloaded again, and one that changed is; a
  // file kept by the HTTP cache for a while (static hosts send max-age) is never taken unchecked.
  const requests = FILES.map((f) => new Request(f, { cache: 'no-cache', credentials: 'same-origin' }));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  // Older copies of this folder's game go (and those named before copies had a folder).
  const old = (n) => n !== CACHE && (n.startsWith(PREFIX) || /^zundo-[0-9a-f]+$/.test(n));
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter(old).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(SCOPE);
  const page = url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html';
  // The page's address may carry options (?scene=...): it is still the one page. Anything else
  // not in the copy (a service beside the game on the same site) goes to the network.
  const lookup = request.mode === 'navigate' && page ? caches.match('./', { cacheName: CACHE })
                                                     : caches.match(request, { cacheName: CACHE, ignoreSearch: true });
  event.respondWith(lookup.then((hit) => hit || fetch(request)));
});
