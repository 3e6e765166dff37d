// The page's offline copy: every file of the page is kept in a cache as the
// page is first opened. Files come from the server while it answers (so a new
// build is seen at once) and from the cache when it does not.
"use strict";

const CACHE = "lyran-page";
const FILES = [
  "./", "index.html", "accretor.html", "skyplot.html", "page.css", "screen.js", "keys.js",
  "skyplot_page.js", "favicon.svg", "accretor.js", "accretor.wasm", "skyplot.js",
  "skyplot.wasm", "skyplot.data",
];
// Files a page may have or not.
const OPTIONAL_FILES = ["light_curve.js", "light_curve.css"];

function fillCache() {
  return caches.open(CACHE).then(function (cache) {
    return Promise.all([cache.addAll(FILES)].concat(OPTIONAL_FILES.map(function (file) {
      return cache.add(file).catch(function () {});
    })));
  });
}

function allCached() {
  return caches.open(CACHE).then(function (cache) {
    return Promise.all(FILES.map(function (file) {
      return cache.match(file);
    }));
  }).then(function (found) {
    return found.every(Boolean);
  });
}

self.addEventListener("install", function (event) {
  event.waitUntil(fillCache().then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", function (event) {
  const request = event.request;
  if (request.method != "GET" || new URL(request.url).origin != self.location.origin) {
    return;
  }
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok && response.status == 200) {
      const copy = response.clone();
      caches.open(CACHE).then(function (cache) {
        return cache.put(request, copy);
      });
    }
    return response;
  }, function (error) {
    return caches.open(CACHE).then(function (cache) {
      return cache.match(request, {ignoreSearch: true});
    }).then(function (kept) {
      if (kept) {
        return kept;
      }
      throw error;
    });
  }));
});

// The page asks whether its offline copy is complete.
self.addEventListener("message", function (event) {
  if (event.data == "cached?" && event.ports[0]) {
    const port = event.ports[0];
    allCached().then(function (complete) {
      port.postMessage(complete);
    });
  }
});
