// One small driver per browser engine, all with the same methods, so that
// every case runs unchanged in Chromium, Firefox and WebKit.
//
// Chromium and Firefox come through puppeteer-core (CDP and WebDriver BiDi),
// WebKit through webdriverio and WebKitWebDriver, which has no headless mode
// and so runs under xvfb-run. Each browser is found on PATH, or at the path
// in KELVRAM_CHROMIUM, KELVRAM_FIREFOX or KELVRAM_WEBKIT_DRIVER.
import {spawn, spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:net';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {startLoggingProxy} from './fixtures.js';

// The longest any one wait may take before it fails with what it waited
// for: a hang guard, not a measure.
const patience = 240_000;
// How often the downloads are looked at.
const poll = 10;

function onPath(name) {
  for (const folder of (process.env.PATH ?? '').split(':')) {
    const candidate = path.join(folder, name);
    if (folder && existsSync(candidate)) return candidate;
  }
  return null;
}

// MiniBrowser sits in the multiarch library folder, whatever its name here.
function findMiniBrowser() {
  if (process.env.KELVRAM_MINIBROWSER) return process.env.KELVRAM_MINIBROWSER;
  for (const lib of ['/usr/lib', '/usr/local/lib']) {
    if (!existsSync(lib)) continue;
    for (const entry of readdirSync(lib)) {
      const candidate = path.join(lib, entry, 'webkit2gtk-4.1', 'MiniBrowser');
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// What each engine needs and where it is; missing names what is missing.
export function locate(engine) {
  if (engine === 'chromium') {
    const executable = process.env.KELVRAM_CHROMIUM || onPath('chromium');
    return {executable, missing: executable ? null : 'chromium (Debian package chromium)'};
  }
  if (engine === 'firefox') {
    const executable = process.env.KELVRAM_FIREFOX || onPath('firefox-esr');
    return {executable, missing: executable ? null : 'firefox-esr (Debian package firefox-esr)'};
  }
  if (engine === 'webkit') {
    const driver = process.env.KELVRAM_WEBKIT_DRIVER || onPath('WebKitWebDriver');
    const miniBrowser = findMiniBrowser();
    const xvfbRun = onPath('xvfb-run');
    const missing = [
      driver ? null : 'WebKitWebDriver (webkit2gtk-driver)',
      miniBrowser ? null : 'MiniBrowser (webkit2gtk-driver)',
      xvfbRun ? null : 'xvfb-run (xvfb, xauth)',
    ].filter(Boolean);
    return {driver, miniBrowser, xvfbRun, missing: missing.length ? missing.join(', ') : null};
  }
  throw new Error(`no engine called ${engine}`);
}

const keyNames = {
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Shift: '\uE008',
};

// Reads a result's bytes back through the page: the Blob that the page made
// the URL for (kept by the page hooks' log, as the page lets go of what it
// has handed over), else the URL's, a few MiB at a time, as base64.
const chunkSize = 4 << 20;
function readChunkInPage(href, start, size) {
  const kept = window.kelvramTestBlobs?.get(href);
  return (kept ? Promise.resolve(kept) : fetch(href).then((response) => response.blob()))
      .then((blob) => blob.slice(start, start + size).arrayBuffer())
      .then((buffer) => {
        const bytes = new Uint8Array(buffer);
        let text = '';
        for (let at = 0; at < bytes.length; at += 0x8000) {
          text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
        }
        return {size: bytes.length, base64: btoa(text)};
      });
}

async function readThroughPage(evaluate, href) {
  const parts = [];
  for (let start = 0;; start += chunkSize) {
    const chunk = await evaluate(readChunkInPage, href, start, chunkSize);
    parts.push(Buffer.from(chunk.base64, 'base64'));
    if (chunk.size < chunkSize) return Buffer.concat(parts);
  }
}

// Chromium runs in a fresh profile of its own, as a person's would: the
// downloads go to the folder without a question, and the guard against a
// page's many automatic downloads stays on (no Browser.setDownloadBehavior,
// which turns it off; no automatic-downloads permission).
function chromiumProfile(downloadFolder) {
  const profile = `${downloadFolder}-profile`;
  mkdirSync(path.join(profile, 'Default'), {recursive: true});
  writeFileSync(path.join(profile, 'Default', 'Preferences'),
                JSON.stringify({download: {default_directory: downloadFolder, prompt_for_download: false}}));
  return profile;
}

// Chromium and Firefox save under the download's own name (numbered when
// taken), and under another until it is complete.
function folderDownloads(folder) {
  // Chromium also writes a large one first to a hidden file of its own.
  const unfinished = /\.(part|crdownload)$|^\.org\.chromium\./;
  return {
    mark: () => readdirSync(folder),
    since: (mark, count) => {
      const names = readdirSync(folder);
      const fresh = names.filter((name) => !mark.includes(name)).sort();
      if (names.some((name) => unfinished.test(name)) || fresh.length < count) return null;
      return fresh.map((name) => ({name, file: path.join(folder, name)}));
    },
  };
}

// A file's size, or null when it is not there (any more).
function sizeIfThere(file) {
  try {
    return statSync(file).size;
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
}

// A file's bytes, or null when it is not there (any more).
function bytesIfThere(file) {
  try {
    return readFileSync(file);
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
}

async function launchPuppeteer(engine, executable, downloadFolder) {
  const {default: puppeteer} = await import('puppeteer-core');
  let browser;
  let downloads;
  if (engine === 'chromium') {
    const args = [
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ];
    // Chromium refuses to run as root inside its sandbox.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch(
        {executablePath: executable, headless: true, args, userDataDir: chromiumProfile(downloadFolder)});
    downloads = folderDownloads(downloadFolder);
  } else {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: executable,
      headless: true,
      extraPrefsFirefox: {
        'browser.download.folderList': 2,
        'browser.download.dir': downloadFolder,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream',
      },
    });
    downloads = folderDownloads(downloadFolder);
  }
  const page = await browser.newPage();
  // The question before leaving a page in the middle of a run: declined
  // when reloadDecliningToLeave asks to see it, otherwise (a test that
  // failed mid-run, and the next one opening the page) accepted.
  let onLeaving = null;
  let leavingQuestions = 0;
  page.on('dialog', (dialog) => {
    if (dialog.type() !== 'beforeunload') return;
    leavingQuestions += 1;
    if (onLeaving === null) {
      dialog.accept();
      return;
    }
    // Told once the question is gone, so that no key goes to it.
    const leaving = onLeaving;
    leaving.asked = true;
    dialog.dismiss().then(() => leaving.resolve(true));
  });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const evaluate = (fn, ...args) => page.evaluate(fn, ...args);
  let devTools = null;
  return {
    engine,
    // Every request the page and its workers make, as the browser logs them.
    requests,
    allowOrigin: () => {},
    open: (url) => page.goto(url, {waitUntil: 'load'}),
    reload: () => page.reload({waitUntil: 'load'}),
    // The page as if the network were gone (Chromium).
    setOffline: (offline) => page.setOfflineMode(offline),
    // A DevTools Protocol command on the page (Chromium).
    devTools: async (method, parameters) => {
      devTools ??= await page.createCDPSession();
      return devTools.send(method, parameters);
    },
    // In Chromium through the file chooser, clicked as a person clicks it:
    // each click is an interaction, after which the page may start one
    // download by itself. Firefox keeps no such count.
    choose: async (files) => {
      if (engine !== 'chromium') return (await page.$('#source')).uploadFile(...files);
      const [chooser] = await Promise.all([page.waitForFileChooser({timeout: patience}), page.click('#source')]);
      return chooser.accept(files);
    },
    click: (id) => page.click(`#${id}`),
    clickSelector: (selector) => page.click(selector),
    // Drags paths from the system onto an element, as a person drops them
    // (Chromium, through CDP's drag events).
    dropPaths: async (selector, paths) => {
      const box = await (await page.$(selector)).boundingBox();
      const at = {x: box.x + box.width / 2, y: box.y + box.height / 2};
      const data = {items: [], files: paths, dragOperationsMask: 1};
      await page.mouse.dragEnter(at, data);
      await page.mouse.dragOver(at, data);
      await page.mouse.drop(at, data);
    },
    focus: (id) => page.focus(`#${id}`),
    press: (key) => page.keyboard.press(key),
    // Presses a key that should open the file chooser, and cancels it once
    // the browser has opened it.
    pressOpeningChooser: async (key) => {
      const [chooser] = await Promise.all([page.waitForFileChooser({timeout: patience}), page.keyboard.press(key)]);
      await chooser.cancel();
    },
    // Page scripts on or off for what is opened next.
    setScriptsEnabled: (enabled) => page.setJavaScriptEnabled(enabled),
    pressShifted: async (key) => {
      await page.keyboard.down('Shift');
      await page.keyboard.press(key);
      await page.keyboard.up('Shift');
    },
    evaluate,
    // Runs a script's source in the page, as a plain script.
    inject: (source) => page.evaluate(source),
    setViewport: (width, height) => page.setViewport({width, height}),
    emulateMedia: (features) => page.emulateMediaFeatures(features),
    // How many times the browser asked before leaving a page.
    leavingQuestions: () => leavingQuestions,
    // Reloads the page as a person would, in the middle of a run; the
    // beforeunload question is declined. Gives whether the browser asked.
    reloadDecliningToLeave: async () => {
      const leaving = {asked: false};
      const answer = new Promise((resolve) => { leaving.resolve = resolve; });
      onLeaving = leaving;
      // Firefox tells of a navigation even when the question declined it.
      page.waitForNavigation({waitUntil: 'load'}).then(() => {
        if (!leaving.asked) leaving.resolve(false);
      }, () => {});
      page.evaluate(() => location.reload()).catch(() => {});
      const asked = await answer;
      onLeaving = null;
      return asked;
    },
    // Runs fn in every page opened from now on, before the page's own scripts.
    addInitScript: (fn) => page.evaluateOnNewDocument(fn),
    // Ends one of them, by what addInitScript gave.
    removeInitScript: ({identifier}) => page.removeScriptToEvaluateOnNewDocument(identifier),
    waitFor: (fn, ...args) => page.waitForFunction(fn, {timeout: patience, polling: 50}, ...args),
    readResult: (href) => readThroughPage(evaluate, href),
    downloadMark: async () => downloads.mark(),
    // The downloads completed since the mark, once there are count of them.
    waitForDownloads: async (mark, count) => {
      const deadline = Date.now() + patience;
      for (;;) {
        const done = downloads.since(mark, count);
        // Firefox can show a download for a moment under a name of its own
        // making before it renames it: a file gone when read is looked for again.
        const read = done?.map(({name, file}) => ({name, bytes: bytesIfThere(file)}));
        if (read && read.every(({bytes}) => bytes !== null)) return read;
        if (Date.now() > deadline) throw new Error(`fewer than ${count} downloads came`);
        await new Promise((resolve) => setTimeout(resolve, poll));
      }
    },
    // The first download since the mark, once it is complete and of size
    // bytes, told by its size alone and looked at every millisecond: a
    // benchmark's clock stops there, not after reading the file back. One
    // that stays at another size for five seconds is taken as it is.
    waitForDownloadOfSize: async (mark, size) => {
      const deadline = Date.now() + patience;
      let otherSizeSince = null;
      for (;;) {
        const [done] = downloads.since(mark, 1) ?? [];
        const seen = done === undefined ? null : sizeIfThere(done.file);
        if (seen === size) return done;
        if (seen === null) otherSizeSince = null;
        else otherSizeSince ??= Date.now();
        if (otherSizeSince !== null && Date.now() - otherSizeSince > 5000) return done;
        if (Date.now() > deadline) throw new Error('no download came');
        await new Promise((resolve) => setTimeout(resolve, 1));
      }
    },
    close: () => browser.close(),
  };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function driverAnswers(port) {
  try {
    const response = await fetch(`http://127.0.0.1:${port}/status`);
    return response.ok;
  } catch {
    return false;
  }
}

// WebKit's automation has no network log: every request of MiniBrowser goes
// through a logging proxy instead, loopback included (MiniBrowser itself
// asks for nothing).
async function launchWebKit({driver, miniBrowser, xvfbRun}) {
  const proxy = await startLoggingProxy();
  const {remote} = await import('webdriverio');
  const port = await freePort();
  // Its own process group, so that Xvfb and the driver end together.
  const service = spawn(xvfbRun, ['-a', driver, `--port=${port}`], {detached: true, stdio: 'ignore'});
  const ended = new Promise((resolve) => service.once('exit', resolve));
  let exited = false;
  service.once('exit', () => {
    exited = true;
  });
  while (!(await driverAnswers(port))) {
    if (exited) throw new Error('WebKitWebDriver ended before it answered');
    await new Promise((resolve) => setImmediate(resolve));
  }
  const browser = await remote({
    hostname: '127.0.0.1',
    port,
    path: '/',
    logLevel: 'error',
    capabilities: {
      browserName: 'MiniBrowser',
      // WebKitWebDriver speaks classic WebDriver only, not BiDi.
      'wdio:enforceWebDriverClassic': true,
      'webkitgtk:browserOptions':
          {binary: miniBrowser, args: ['--automation', `--proxy=${proxy.origin}`, '--ignore-host=']},
    },
  });
  const evaluate = (fn, ...args) => browser.execute(fn, ...args);
  return {
    engine: 'webkit',
    requests: proxy.requests,
    allowOrigin: (origin) => proxy.passOn.add(origin),
    downloadMark: null,
    open: (url) => browser.url(url),
    reload: () => browser.refresh(),
    // WebDriver takes several files for one input as lines of one value.
    choose: async (files) => (await browser.$('#source')).setValue(files.join('\n')),
    click: async (id) => (await browser.$(`#${id}`)).click(),
    clickSelector: async (selector) => (await browser.$(selector)).click(),
    focus: (id) => browser.execute((wanted) => document.getElementById(wanted).focus(), id),
    press: (key) => browser.keys([keyNames[key] ?? key]),
    pressShifted: (key) => browser.keys([keyNames.Shift, keyNames[key] ?? key]),
    evaluate,
    waitFor: (fn, ...args) => browser.waitUntil(() => browser.execute(fn, ...args), {
      timeout: patience,
      interval: 50,
      timeoutMsg: `the page never reached: ${fn}`,
    }),
    readResult: (href) => readThroughPage(evaluate, href),
    close: async () => {
      await browser.deleteSession();
      process.kill(-service.pid, 'SIGTERM');
      await ended;
      await proxy.stop();
    },
  };
}

export async function launch(engine, located, downloadFolder) {
  if (engine === 'webkit') return launchWebKit(located);
  return launchPuppeteer(engine, located.executable, downloadFolder);
}

export function describeVersion(located) {
  const executable = located.executable ?? located.driver;
  const result = spawnSync(executable, ['--version'], {encoding: 'utf8'});
  return (result.stdout || result.stderr || '').trim();
}

// What a file of browser tests does first: it ends with a message unless its
// packages and the built file it tests are there, and with the skip status
// 77 unless the engine is. Gives the engine as located.
export function locateForTests(engine, what, built) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  if (!existsSync(path.join(here, 'node_modules'))) {
    console.error(`The ${what} tests need their packages: run npm ci in ${here}`);
    process.exit(1);
  }
  if (!existsSync(built ?? '')) {
    console.error(`No ${what} at ${built}: build it with cmake --build --preset web`);
    process.exit(1);
  }
  const located = locate(engine);
  if (located.missing) {
    console.log(`${engine} is missing: ${located.missing}; its ${what} tests are skipped`);
    process.exit(77);
  }
  console.log(`# ${engine}: ${describeVersion(located)}`);
  return located;
}
