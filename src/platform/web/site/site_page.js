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

// The files of one launch are one batch, as the files of one choice are:
// several are then handed over with one click, not as downloads the
// browser blocks after the first. A folder among them is opened as a
// dropped one is, into the images under it.
if ('launchQueue' in window) {
  window.launchQueue.setConsumer(async (launch) => {
    const items = [];
    for (const handle of launch.files) {
      const item = handle.kind === 'file' ? handle.getFile().then((file) => ({file}))
          : filesUnderHandle(handle).then((files) => ({folder: handle.name, files}));
      const read = await item.catch(() => null);
      if (read === null) noteArchive(`${handle.name} could not be read: nothing in it was converted.`);
      else items.push(read);
    }
    convertDropped(items);
  });
}
