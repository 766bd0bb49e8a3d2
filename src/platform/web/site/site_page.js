// What the site adds to the page (its index.html, never kelvram.html): the
// service worker that keeps it working offline, and the files that the
// installed app is opened with, converted as chosen files are.
'use strict';

// A service worker needs a script of the page's own origin, which only a
// served page has: never from file://.
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
  navigator.serviceWorker.register('site_worker.js').catch((error) => {
    console.warn('KELVRAM works, but not offline: its service worker was refused:', error);
  });
}

// The files the installed app is opened with are converted as a choice
// is, by the page's intake.
if ('launchQueue' in window) {
  window.launchQueue.setConsumer((launch) => pageIntake.convertLaunched(launch.files));
}
