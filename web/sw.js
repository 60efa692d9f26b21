// Zundo's offline copy: every file of the page is kept at install; the page is then served from
// that copy (so it plays with no network after the first visit), and a new build, with its
// new cache name, replaces the old copy once it has been fetched whole.
'use strict';
// Named after the build and the folder the game is served from: a copy of another build in another
// folder of the same site (/games/zundo-beta/ beside /games/zundo/) keeps its own.
const CACHE = 'zundo-@ZUNDO_VERSION@ ' + self.registration.scope;
const FILES = @ZUNDO_FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    // This folder's older builds, and the caches of the builds that named none.
    .then((names) => Promise.all(names.filter((n) => n !== CACHE && n.startsWith('zundo-') &&
      (n.endsWith(' ' + self.registration.scope) || /^zundo-[0-9a-f]{12}$/.test(n))).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's address may carry options (?scene=...): it is still the one page.
  const lookup = request.mode === 'navigate' ? caches.match('./', { cacheName: CACHE })
                                             : caches.match(request, { cacheName: CACHE, ignoreSearch: true });
  event.respondWith(lookup.then((hit) => hit || fetch(request)));
});
