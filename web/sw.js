// Zundo's offline copy: every file of the page is kept at install; the page is then served from
// that copy (so it plays with no network after the first visit), and a new build, with its
// new cache name, replaces the old copy once it has been fetched whole.
'use strict';
const CACHE = 'zundo-@ZUNDO_VERSION@';
const FILES = @ZUNDO_FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('zundo-') && n !== CACHE).map((n) => caches.delete(n))))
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
