// The installable site (build-web/site/) in a real browser, served by a
// static web server on the loopback below a path of its own, as a static
// host serves a project's pages:
//
//   node site_test.js chromium|firefox|webkit SITE_FOLDER
//
// Every converted result is compared with dd conv=swab of its source, read
// through the page. Waits are on the page's state, never on time. A missing
// browser skips the whole file with status 77.
import assert from 'node:assert/strict';
import {cpSync, mkdirSync, readdirSync, readFileSync, utimesSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {launch, locateForTests} from './engines.js';
import {startStaticServer, swappedByDd, temporaryFolder, writeRandomImage} from './fixtures.js';
import * as page from './page_hooks.js';

const [engine, siteFolder] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const located = locateForTests(engine, 'site', siteFolder && path.join(siteFolder, 'index.html'));

// The version as project() in CMakeLists.txt writes it.
const version = readFileSync(path.join(here, '..', '..', 'CMakeLists.txt'), 'utf8').match(/project\(kelvram VERSION ([0-9.]+)/)[1];
const block = 8192;
const sitePath = '/apps/kelvram/';
const workerName = 'site_worker.js';

function convertedLines() { return ['', 'Source opened...', 'Destination opened', 'Working ', 'Finished!']; }

const work = temporaryFolder(`kelvram-site-${engine}-`);
let fixtureCount = 0;
// A folder of its own for each fixture, which keeps its name; it holds the
// order its extension claims, so that its result takes the other one's.
function fixture(name, size) {
  const folder = path.join(work.folder, `source-${++fixtureCount}`);
  mkdirSync(folder);
  return writeRandomImage(path.join(folder, name), size, {order: name.endsWith('.v64') ? 'v64' : 'plain'});
}

// A copy of the site below the root of a folder a server of its own serves.
async function serveSite(name) {
  const root = path.join(work.folder, name);
  const folder = path.join(root, sitePath);
  cpSync(siteFolder, folder, {recursive: true});
  const server = await startStaticServer(root);
  browser.allowOrigin(server.origin);
  return {folder, server, url: `${server.origin}${sitePath}`};
}

// What a service worker does on the page: the state of the site's
// registration and its caches, or why there is none.
function workerState() {
  if (!('serviceWorker' in navigator)) return Promise.resolve({missing: 'navigator.serviceWorker'});
  return navigator.serviceWorker.getRegistration().then(async (registration) => ({
    active: registration?.active?.state ?? null,
    controller: navigator.serviceWorker.controller?.scriptURL ?? null,
    caches: await caches.keys(),
  }));
}

function whenActive() {
  return navigator.serviceWorker.getRegistration().then((registration) => registration?.active?.state === 'activated');
}

// Every file the cache holds, by its address, as base64.
function cachedFiles(name) {
  return caches.open(name).then(async (cache) => {
    const files = {};
    for (const request of await cache.keys()) {
      const bytes = new Uint8Array(await (await cache.match(request)).arrayBuffer());
      let text = '';
      for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
      files[request.url] = btoa(text);
    }
    return files;
  });
}

// What the site must cache: every file of its folder but the worker, whose
// script the browser keeps itself, and the folder's own address, its start.
function expectedCache(url, folder) {
  const expected = {[url]: readFileSync(path.join(folder, 'index.html')).toString('base64')};
  for (const name of readdirSync(folder).filter((each) => each !== workerName)) {
    expected[new URL(name, url).href] = readFileSync(path.join(folder, name)).toString('base64');
  }
  return expected;
}

async function resultBytes(name) {
  const href = await browser.evaluate(page.resultHref, name);
  assert.ok(href, `no result called ${name}`);
  return browser.readResult(href);
}

// Chooses one image on the page as it is and checks its result.
async function convertChosen(name) {
  await page.startRunLog(browser);
  const source = fixture(name, 3 * block + 1);
  await browser.choose([source]);
  const [run] = await page.waitForRuns(browser, 1);
  assert.deepEqual(run.lines, convertedLines());
  assert.equal(run.exitStatus, '0');
  assert.ok((await resultBytes(name.replace(/\.v64$/, '.z64'))).equals(swappedByDd(source)));
}

let browser;
before(async () => {
  browser = await launch(engine, located, work.folder);
});
after(async () => {
  await browser?.close();
  work.remove();
});

test('the manifest: relative start and scope, standalone, colours, icons of 192 and 512 px, the image file handlers', () => {
  const manifest = JSON.parse(readFileSync(path.join(siteFolder, 'manifest.webmanifest'), 'utf8'));
  const relative = (address) => typeof address === 'string' && !/^([a-z][a-z0-9+.-]*:|\/)/i.test(address);
  assert.ok(manifest.name && manifest.short_name, 'a name and a short name');
  assert.ok(relative(manifest.start_url), `start_url ${manifest.start_url} is relative`);
  assert.ok(relative(manifest.scope), `scope ${manifest.scope} is relative`);
  assert.equal(manifest.display, 'standalone');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
  // Each icon a PNG of its declared size: the width and height of its header.
  const sizes = manifest.icons.map((icon) => {
    assert.ok(relative(icon.src));
    const png = readFileSync(path.join(siteFolder, icon.src));
    assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', `${icon.src} is a PNG`);
    assert.equal(icon.sizes, `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.src);
    return icon.sizes;
  });
  assert.deepEqual(sizes.sort(), ['192x192', '512x512']);
  const extensions = manifest.file_handlers.flatMap((handler) => Object.values(handler.accept).flat());
  assert.deepEqual(extensions.sort(), ['.bin', '.n64', '.v64', '.z64']);
  for (const handler of manifest.file_handlers) assert.ok(relative(handler.action));
});

if (engine === 'chromium') {
  describe('chromium: installable, offline, and opened with files', () => {
    let site;
    before(async () => {
      site = await serveSite('www');
    });
    after(async () => site?.server.stop());

    test('the worker is active after the first visit, caches the site and controls the page after a reload', async () => {
      await browser.open(site.url);
      await browser.waitFor(whenActive);
      const first = await browser.evaluate(workerState);
      assert.deepEqual(first.caches, [`kelvram-${version}`]);
      assert.deepEqual(await browser.evaluate(cachedFiles, `kelvram-${version}`), expectedCache(site.url, site.folder));
      await browser.reload();
      const reloaded = await browser.evaluate(workerState);
      assert.equal(reloaded.controller, `${site.url}${workerName}`);
    });

    test('Chromium finds it installable, and its manifest parses with no error', async () => {
      const {installabilityErrors} = await browser.devTools('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const manifest = await browser.devTools('Page.getAppManifest');
      assert.equal(manifest.url, `${site.url}manifest.webmanifest`);
      assert.deepEqual(manifest.errors, []);
      assert.deepEqual(JSON.parse(manifest.data), JSON.parse(readFileSync(path.join(site.folder, 'manifest.webmanifest'))));
    });

    // Chromium hands an installed app its files through window.launchQueue;
    // a stand-in takes the page's consumer, as the browser's would.
    test('files handed over through the launch queue convert exactly', async () => {
      await browser.addInitScript(() => {
        Object.defineProperty(window, 'launchQueue', {
          configurable: true,
          value: {setConsumer: (consumer) => { window.kelvramTestLaunch = consumer; }},
        });
      });
      await browser.reload();
      await browser.waitFor(() => typeof window.kelvramTestLaunch === 'function');
      await page.startRunLog(browser);
      const sources = [fixture('opened.v64', 2 * block + 5), fixture('second.z64', 7)];
      const handed = sources.map((file) => ({name: path.basename(file), base64: readFileSync(file).toString('base64')}));
      await browser.evaluate((files) => {
        const handles = files.map(({name, base64}) => {
          const file = new File([Uint8Array.from(atob(base64), (character) => character.charCodeAt(0))], name);
          return {kind: 'file', name, getFile: async () => file};
        });
        window.kelvramTestLaunch({files: handles});
      }, handed);
      const runs = await page.waitForRuns(browser, 2);
      assert.deepEqual(runs.map((run) => [run.exitStatus, run.lines]), [['0', convertedLines()], ['0', convertedLines()]]);
      assert.ok((await resultBytes('opened.z64')).equals(swappedByDd(sources[0])));
      assert.ok((await resultBytes('second.v64')).equals(swappedByDd(sources[1])));
    });

    test('with the server stopped and the browser offline, a reload shows the page and a chosen image converts exactly', async () => {
      await site.server.stop();
      await browser.setOffline(true);
      try {
        await browser.reload();
        assert.equal(await browser.evaluate(() => document.title), `KELVRAM ${version}`);
        assert.equal((await browser.evaluate(workerState)).controller, `${site.url}${workerName}`);
        await convertChosen('offline.v64');
      } finally {
        await browser.setOffline(false);
      }
    });

    // The page's log holds the requests of the page and its workers, those
    // its service worker answered included; the worker's own are its
    // precache, which the cache must match file for file (above), and which
    // the server saw.
    test('every request stayed on the site', () => {
      const beyond = browser.requests.filter((request) => !request.startsWith(site.url) && !/^(blob|data):/.test(request));
      assert.deepEqual(beyond, []);
      assert.deepEqual(site.server.requests.filter((request) => !request.startsWith(`GET ${sitePath}`)), []);
    });
  });
}

describe(`${engine}: served`, () => {
  // Opened from disk, the site's page is the page as ever: a worker needs a
  // served origin, and none is asked for. The page's calls to register are
  // seen through a wrapper put in before its scripts.
  test('its page opened from disk converts a chosen image and registers no worker', {
    skip: engine === 'webkit' && 'WebKit\'s automation runs no script before the page\'s own',
  }, async () => {
    await browser.addInitScript(() => {
      window.kelvramTestRegistered = [];
      const container = navigator.serviceWorker;
      if (container === undefined) return;
      const register = container.register.bind(container);
      container.register = (...request) => {
        window.kelvramTestRegistered.push(String(request[0]));
        return register(...request);
      };
    });
    await browser.open(pathToFileURL(path.resolve(siteFolder, 'index.html')).href);
    await convertChosen('from-disk.v64');
    assert.deepEqual(await browser.evaluate(() => window.kelvramTestRegistered), []);
  });

  test('converts a chosen image exactly, and its worker registers where the engine allows it', async (t) => {
    const site = await serveSite(`served-${engine}`);
    try {
      await browser.open(site.url);
      await convertChosen('served.v64');
      const state = await browser.evaluate(workerState);
      if (state.missing) {
        t.skip(`${engine} gives this page no ${state.missing}`);
        return;
      }
      await browser.waitFor(whenActive);
      assert.deepEqual((await browser.evaluate(workerState)).caches, [`kelvram-${version}`]);
    } finally {
      await site.server.stop();
    }
  });

  // A new version published over the old: the new worker takes over and its
  // cache, of the new files, replaces the old one.
  test('a new version replaces the cache', async (t) => {
    const site = await serveSite(`updated-${engine}`);
    try {
      await browser.open(site.url);
      if ((await browser.evaluate(workerState)).missing) {
        t.skip(`${engine} gives this page no service worker`);
        return;
      }
      await browser.waitFor(whenActive);
      const worker = path.join(site.folder, workerName);
      const older = readFileSync(worker, 'utf8');
      const newer = older.replaceAll(`'kelvram-${version}'`, `'kelvram-9.9'`);
      assert.notEqual(newer, older, 'the worker names its cache by the version');
      const index = path.join(site.folder, 'index.html');
      writeFileSync(worker, newer);
      writeFileSync(index, readFileSync(index, 'utf8').replace('</body>', '<p id="newer">9.9</p></body>'));
      // Dated later, as a version published later is: the server dates its
      // answers in whole seconds, and Firefox asks whether the worker
      // changed since the one it has.
      const later = new Date(Date.now() + 60_000);
      for (const file of [worker, index]) utimesSync(file, later, later);
      await browser.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) => registration.update()));
      await browser.waitFor(() => caches.keys().then((names) => names.join() === 'kelvram-9.9'));
      assert.deepEqual(await browser.evaluate(cachedFiles, 'kelvram-9.9'), expectedCache(site.url, site.folder));
    } finally {
      await site.server.stop();
    }
  });
});
