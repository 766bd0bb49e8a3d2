// What the tests read of the page: the state it shows on the body and the
// console pane, and its results. The functions that take no browser run in
// the page.

// From now on, the end of every run (body's data-runs counting up) is
// logged with what the page showed at that moment: the console's text, its
// exit status and bells, the progress bar and the status line. The page clears them for the
// next run in the same task, so they are read back from the mutation
// records: a value at a record is the old value of the next change to it,
// or the value now when it has not changed since.
function installRunLog() {
  const pane = document.getElementById('console');
  const notice = document.getElementById('notice');
  const progress = document.getElementById('progress');
  const runs = [];
  window.kelvramTestRuns = runs;
  // Every download the page starts by itself (a link's click() called by
  // its script), with what it named it.
  window.kelvramTestOffered = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download) window.kelvramTestOffered.push({name: this.download, href: this.href});
    return click.call(this);
  };

  function attributeAt(records, index, target, name) {
    const later = records.slice(index + 1).find((record) => record.target === target && record.attributeName === name);
    return later ? later.oldValue : target.getAttribute(name);
  }
  // Each write sets the element's textContent, which puts one text node in
  // place of the last: the next one removed holds the text of that moment.
  function textAt(records, index, element) {
    const later = records.slice(index + 1).find((record) => record.target === element && record.type === 'childList');
    if (!later) return element.textContent;
    return [...later.removedNodes].map((node) => node.textContent).join('');
  }

  new MutationObserver((records) => {
    for (const [index, record] of records.entries()) {
      if (record.target !== document.body || record.attributeName !== 'data-runs') continue;
      const value = Number(attributeAt(records, index, progress, 'value'));
      const max = Number(attributeAt(records, index, progress, 'max'));
      runs.push({
        text: textAt(records, index, pane),
        notice: textAt(records, index, notice),
        exitStatus: attributeAt(records, index, pane, 'data-exit-status'),
        bells: attributeAt(records, index, pane, 'data-bells'),
        progress: Math.min(value, max) / max,
      });
    }
  }).observe(document.body, {attributes: true, attributeOldValue: true, childList: true, subtree: true});
}

// From now on, every Blob the page makes a URL for, kept to be read back
// after the page has let it go (engines.js reads them first).
export function keepBlobs() {
  const blobs = new Map();
  window.kelvramTestBlobs = blobs;
  const makeUrl = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = makeUrl.call(URL, blob);
    blobs.set(url, blob);
    return url;
  };
}

// The Blobs are kept unless told not to, as a measure of memory is.
export async function startRunLog(browser, {keepBlobs: keeping = true} = {}) {
  if (keeping) await browser.evaluate(keepBlobs);
  return browser.evaluate(installRunLog);
}

// The lines of a run's text; a line end at the very end leaves the cursor
// on an empty line, which is not a line of the run.
function linesOf(text) {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

// Waits until count runs have ended since the log started; gives those from
// index from on.
export async function waitForRuns(browser, count, from = 0) {
  await browser.waitFor((wanted) => window.kelvramTestRuns.length >= wanted, count);
  const runs = await browser.evaluate(() => window.kelvramTestRuns);
  return runs.slice(from).map((run) => ({...run, lines: linesOf(run.text)}));
}

// Waits until the page asks, with the prompt and its default letter shown.
export function waitForQuestion(browser, prompt) {
  return browser.waitFor(
      (shown) =>
          document.body.dataset.state === 'asking' && document.getElementById('console').textContent.endsWith(shown),
      `${prompt}N`,
  );
}

// Waits until the page asks, or until count runs have ended (so that a
// question that should come and does not fails the test at once); gives
// whether it asks.
export async function waitForQuestionOrRuns(browser, count) {
  await browser.waitFor(
      (wanted) => document.body.dataset.state === 'asking' || window.kelvramTestRuns.length >= wanted, count);
  return browser.evaluate(() => document.body.dataset.state === 'asking');
}

// Waits until the letter under the question's cursor is this one.
export function waitForLetter(browser, letter) {
  return browser.waitFor((shown) => document.getElementById('console').textContent.endsWith(shown), `? ${letter}`);
}

export function noticeText() {
  return document.getElementById('notice').textContent;
}

// What each result shows, once its checksums are worked out.
export function waitForResultFacts(browser) {
  return browser.waitFor(() => [...document.querySelectorAll('#results li')].every((item) => item.dataset.sha1));
}
export function resultFacts() {
  return [...document.querySelectorAll('#results li')].map((item) => ({
    name: item.dataset.name,
    size: Number(item.dataset.size),
    order: item.dataset.order,
    title: item.dataset.title ?? '',
    crc32: item.dataset.crc32,
    md5: item.dataset.md5,
    sha1: item.dataset.sha1,
    text: item.innerText,
  }));
}

// From now on, every change inside a live region is counted (the regions a
// screen reader reads out as they change), and what each change adds is
// kept as an announcement: {region (its id), text}. A region that is
// atomic (a status or an alert unless it says otherwise) is read out whole
// at each change; any other, what the change adds. A removal is not read
// out.
function installLiveRegionLog() {
  const live = '[aria-live]:not([aria-live="off"]), [role="log"], [role="status"], [role="alert"]';
  const log = {changes: 0, said: []};
  window.kelvramTestLive = log;
  new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      const region = target?.closest(live);
      if (!region) continue;
      log.changes += 1;
      const atomic = region.getAttribute('aria-atomic') ??
          (['status', 'alert'].includes(region.getAttribute('role')) ? 'true' : 'false');
      let text = record.type === 'characterData' ? record.target.data :
                                                   [...record.addedNodes].map((node) => node.textContent).join('');
      if (atomic === 'true' && text.trim() !== '') text = region.textContent;
      if (text.trim() !== '') log.said.push({region: region.id, text});
    }
  }).observe(document.body, {childList: true, characterData: true, subtree: true});
}
export function startLiveRegionLog(browser) { return browser.evaluate(installLiveRegionLog); }
export function liveRegionLog() {
  return {
    changes: window.kelvramTestLive.changes,
    said: window.kelvramTestLive.said,
    lines: [...document.querySelectorAll('#console-lines > *')].map((line) => line.textContent),
  };
}

// Each result's name in the list: its folders, and its own name.
export function resultNames() {
  return [...document.querySelectorAll('#results li')].map((item) => item.dataset.name);
}

export function resultHref(name) {
  const item = [...document.querySelectorAll('#results li')].find((each) => each.dataset.name === name);
  return item ? item.querySelector('a[download]').href : null;
}

// The downloads the page started by itself, in order: {name, href}.
export function offeredDownloads() {
  return window.kelvramTestOffered;
}

// What each result says of its saving, and whether the page holds it.
export function resultStates() {
  return [...document.querySelectorAll('#results li')].map((item) => item.dataset.state);
}

// Whether a Blob URL still answers (the page has not let it go).
export function urlAnswers(href) {
  return fetch(href).then(() => true, () => false);
}

// A stand-in for the folder picker, installed before the page's scripts:
// headless Chromium answers its own picker with a cancel at once, and there
// a real folder's permission to write asks what it cannot show. It gives a
// folder of the origin's private file system, a real folder handle that
// the page writes into through the same calls.
export function pickPrivateFolder() {
  window.showDirectoryPicker = async () => {
    const root = await navigator.storage.getDirectory();
    return root.getDirectoryHandle('chosen', {create: true});
  };
}

// The folder the stand-in gives, emptied, with what is given put in it:
// [{name, base64} for a file, {name, folder: true} for a folder].
export async function fillPrivateFolder(entries) {
  const root = await navigator.storage.getDirectory();
  await root.removeEntry('chosen', {recursive: true}).catch(() => {});
  const chosen = await root.getDirectoryHandle('chosen', {create: true});
  for (const {name, base64, folder} of entries) {
    if (folder) {
      await chosen.getDirectoryHandle(name, {create: true});
      continue;
    }
    const writable = await (await chosen.getFileHandle(name, {create: true})).createWritable();
    await writable.write(Uint8Array.from(atob(base64), (character) => character.charCodeAt(0)));
    await writable.close();
  }
}

// What the stand-in's folder holds, by path ("x/Same.z64" in its folder
// x): {name, folder} for a folder, {name, base64} for a file.
export async function privateFolderEntries() {
  const entries = [];
  const walk = async (folder, prefix) => {
    for await (const [name, handle] of folder.entries()) {
      if (handle.kind === 'directory') {
        entries.push({name: prefix + name, folder: true});
        await walk(handle, `${prefix}${name}/`);
        continue;
      }
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      let text = '';
      for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
      entries.push({name: prefix + name, base64: btoa(text)});
    }
  };
  await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('chosen'), '');
  return entries.sort((a, b) => (a.name < b.name ? -1 : 1));
}

// From now on, what the page posts to a run's worker after its start is
// held back until releaseAnswers(): the run stays where it is, waiting for
// a piece (where the page reads them) or for its close to be answered, as
// long as a test likes. window.kelvramTestHeldAnswers holds them, to be
// waited on.
export function holdAnswers() {
  const held = [];
  window.kelvramTestHeldAnswers = held;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, transfer) {
    if (message?.type !== 'start' && window.kelvramTestHeldAnswers === held) {
      held.push(() => post.call(this, message, transfer));
      return undefined;
    }
    return post.call(this, message, transfer);
  };
}

export function releaseAnswers() {
  const held = window.kelvramTestHeldAnswers;
  window.kelvramTestHeldAnswers = null;
  for (const send of held) send();
}

// From now on, the size of each piece of a source the page hands its
// workers, the first (with the start) among them, in window.kelvramTestPieces,
// and 'the file' for a file handed over for the worker to read itself.
export function recordPieces() {
  const sizes = [];
  window.kelvramTestPieces = sizes;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, transfer) {
    if (message?.type === 'start' && message.sourceFile instanceof File) sizes.push('the file');
    if (message?.type === 'start' && message.first.byteLength > 0) sizes.push(message.first.byteLength);
    if (message?.type === 'piece' && !message.fault) sizes.push(message.bytes.byteLength);
    return post.call(this, message, transfer);
  };
}

// From now on, every read of a file after the next one is held until
// releaseReads(); window.kelvramTestParts counts the parts the worker lends
// (lent) and the Blobs the page makes of one piece each (made).
export function holdLaterReads() {
  const parts = {lent: 0, made: 0};
  window.kelvramTestParts = parts;
  const held = [];
  window.kelvramTestHeldReads = held;
  const read = Blob.prototype.arrayBuffer;
  let reads = 0;
  Blob.prototype.arrayBuffer = function () {
    reads += 1;
    if (reads === 1 || window.kelvramTestHeldReads !== held) return read.call(this);
    return new Promise((resolve) => held.push(() => resolve(read.call(this))));
  };
  const PageBlob = Blob;
  window.Blob = function Blob(contents, options) {
    if (contents.length === 1 && contents[0] instanceof Uint8Array) parts.made += 1;
    return new PageBlob(contents, options);
  };
  window.Blob.prototype = PageBlob.prototype;
  const handler = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
  Object.defineProperty(Worker.prototype, 'onmessage', {
    configurable: true,
    get: handler.get,
    set(listener) {
      handler.set.call(this, (event) => {
        if (event.data?.type === 'part') parts.lent += 1;
        listener(event);
      });
    },
  });
}

export function releaseReads() {
  const held = window.kelvramTestHeldReads;
  window.kelvramTestHeldReads = null;
  for (const release of held) release();
}
