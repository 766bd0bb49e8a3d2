// The installable site (build-web/site/) in a real browser, served by a
// static web server on the loopback below a path of its own, as a static
// host serves a project's pages:
//
//   node site_test.js chromium|firefox|webkit SITE_FOLDER
//
// The page the site was made from, kelvram.html, lies beside SITE_FOLDER, as
// the build leaves it: a test makes the site again from it, changed, with
// cmake/web_make_site.cmake and the cmake on PATH.
//
// Every converted result is compared with dd conv=swab of its source, read
// through the page. Waits are on the page's state, never on time. A missing
// browser skips the whole file with status 77.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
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

// A copy of the site below the root of a folder a server of its own serves
// (with its options, startStaticServer), and of the site again at each of
// alsoAt, each {folder, url}.
async function serveSite(name, {alsoAt = [], ...options} = {}) {
  const root = path.join(work.folder, name);
  const copyAt = (at) => {
    cpSync(siteFolder, path.join(root, at), {recursive: true});
    return path.join(root, at);
  };
  const folder = copyAt(sitePath);
  const others = alsoAt.map(copyAt);
  const server = await startStaticServer(root, options);
  browser.allowOrigin(server.origin);
  return {
    folder, server, url: `${server.origin}${sitePath}`,
    others: others.map((other, index) => ({folder: other, url: `${server.origin}${alsoAt[index]}`})),
  };
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const sources = path.join(here, '..', '..');
const workerTemplate = path.join(sources, 'src', 'platform', 'web', 'site', 'site_worker.js.in');

// The name of the cache of the site in folder, served at url: by the
// version and by the content of its files (a SHA-256 of their SHA-256 sums,
// in sha256sum's lines by name, the worker's template with them), and by
// its address too, as one origin may serve many sites.
function cacheOf(url, folder, of = version) {
  const named = readdirSync(folder).filter((name) => name !== workerName).sort()
      .map((name) => [name, readFileSync(path.join(folder, name))]);
  named.push(['site_worker.js.in', readFileSync(workerTemplate)]);
  const listed = named.map(([name, bytes]) => `${sha256(bytes)}  ${name}\n`).join('');
  return `kelvram-${of}-${sha256(listed).slice(0, 16)} ${url}`;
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

test('the manifest: relative start and scope, standalone, colours, icons of 192 and 512 px and a maskable one, the ' +
     'image file handlers', () => {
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
    return `${icon.sizes} ${icon.purpose}`;
  });
  assert.deepEqual(sizes.sort(), ['192x192 any', '512x512 any', '512x512 maskable']);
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
      assert.deepEqual(first.caches, [cacheOf(site.url, site.folder)]);
      assert.deepEqual(await browser.evaluate(cachedFiles, cacheOf(site.url, site.folder)), expectedCache(site.url, site.folder));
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
    test('files handed over through the launch queue convert exactly, as one batch', async () => {
      await browser.addInitScript(() => {
        Object.defineProperty(window, 'launchQueue', {
          configurable: true,
          value: {setConsumer: (consumer) => { window.kelvramTestLaunch = consumer; }},
        });
      });
      await browser.reload();
      await browser.waitFor(() => typeof window.kelvramTestLaunch === 'function');
      await page.startRunLog(browser);
      const sources = [fixture('opened.v64', 2 * block + 5), fixture('second.z64', 7), fixture('inside.v64', block)];
      const handed = sources.map((file) => ({name: path.basename(file), base64: readFileSync(file).toString('base64')}));
      // A folder among them, as a handle of its own: an image and a text.
      await browser.evaluate((files) => {
        const handles = files.map(({name, base64}) => {
          const file = new File([Uint8Array.from(atob(base64), (character) => character.charCodeAt(0))], name);
          return {kind: 'file', name, getFile: async () => file};
        });
        const text = new File(['not an image\n'], 'readme.txt');
        const inFolder = [handles.pop(), {kind: 'file', name: 'readme.txt', getFile: async () => text}];
        const folder = {kind: 'directory', name: 'more', values: async function* () { yield* inFolder; }};
        window.kelvramTestLaunch({files: [handles[0], folder, handles[1]]});
      }, handed);
      const runs = await page.waitForRuns(browser, 3);
      assert.deepEqual(runs.map((run) => [run.exitStatus, run.lines]), sources.map(() => ['0', convertedLines()]));
      assert.ok((await resultBytes('opened.z64')).equals(swappedByDd(sources[0])));
      assert.ok((await resultBytes('more/inside.z64')).equals(swappedByDd(sources[2])));
      assert.ok((await resultBytes('second.v64')).equals(swappedByDd(sources[1])));
      assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#archive-notes p')].map((p) => p.textContent)),
                       ['more (a folder): 1 image to convert; left out: more/readme.txt: not an image.']);
      // Held for one click, not three downloads of which the browser blocks two.
      assert.deepEqual(await browser.evaluate(page.resultStates), ['held', 'held', 'held']);
      assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#save-all button')].map((b) => b.id)),
                       ['save-all-1']);
    });

    test('with the server stopped and the browser offline, the page loads, at an address with a query too, and a ' +
         'chosen image converts exactly', async () => {
      await site.server.stop();
      await browser.setOffline(true);
      try {
        await browser.reload();
        assert.equal(await browser.evaluate(() => document.title), `KELVRAM ${version}`);
        assert.equal((await browser.evaluate(workerState)).controller, `${site.url}${workerName}`);
        await browser.open(`${site.url}index.html?source=pwa`);
        assert.equal(await browser.evaluate(() => document.title), `KELVRAM ${version}`, 'with a query');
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
      assert.deepEqual((await browser.evaluate(workerState)).caches, [cacheOf(site.url, site.folder)]);
    } finally {
      await site.server.stop();
    }
  });

  // Opens the site and waits until its worker is active and controls the
  // page, as it does from the second visit on; gives whether the engine
  // gives this page a service worker at all.
  async function installed(url) {
    await browser.open(url);
    if ((await browser.evaluate(workerState)).missing) return false;
    await browser.waitFor(whenActive);
    await browser.reload();
    await browser.waitFor(() => navigator.serviceWorker.controller?.state === 'activated');
    return true;
  }

  // A file of the site as the server has it now: its bytes changed, and
  // dated later, as a version published later is (the server dates its
  // answers in whole seconds, and a browser may ask whether a file changed
  // since the one it has).
  function republish(file, change) {
    writeFileSync(file, change(readFileSync(file, 'utf8')));
    const later = new Date(Date.now() + 60_000);
    utimesSync(file, later, later);
  }

  // The site built again by the build's own script, of the version given,
  // from the page as built with a mark added (an element of that id), and
  // published over the site in folder, each file dated later.
  let rebuilds = 0;
  function publishRebuilt(folder, mark, of = version) {
    const built = path.join(work.folder, `rebuilt-${++rebuilds}`);
    const marked = `${built}.html`;
    const builtPage = readFileSync(path.join(siteFolder, '..', 'kelvram.html'), 'utf8');
    writeFileSync(marked, builtPage.replace('</body>', `<p id="${mark}">${mark}</p></body>`));
    const made = spawnSync('cmake', [`-DPAGE=${marked}`, `-DSITE_SOURCES=${path.dirname(workerTemplate)}`, `-DVERSION=${of}`,
                                     `-DOUTPUT=${built}`, '-P', path.join(sources, 'cmake', 'web_make_site.cmake')],
                           {encoding: 'utf8'});
    assert.equal(made.status, 0, made.stderr);
    for (const name of readdirSync(built)) republish(path.join(folder, name), () => readFileSync(path.join(built, name)));
  }

  // Asks the browser to look for a new version, and waits until one has
  // taken over: the registration's active worker is another than it was,
  // done activating (its old caches dropped), and controls this page.
  async function updateAndWaitForTakeOver() {
    await browser.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) => {
      window.kelvramTestOldWorker = registration.active;
      return registration.update();
    }));
    await browser.waitFor(() => navigator.serviceWorker.getRegistration().then((registration) => {
      const active = registration.active;
      return active !== window.kelvramTestOldWorker && active.state === 'activated' &&
          navigator.serviceWorker.controller === active;
    }));
  }

  // A host that lets the browser keep its answers for an hour: the new
  // worker must still take the new files from the server, not the old ones
  // the browser kept, and take over the page that is open. WebKit's
  // automation keeps no answers at all (a fetch with cache: 'force-cache'
  // reaches the server), so there it is the taking over that is tested.
  test('a new version served with max-age caches the new files and takes over the open page', async (t) => {
    const site = await serveSite(`updated-${engine}`, {cacheFor: 3600});
    try {
      if (!await installed(site.url)) {
        t.skip(`${engine} gives this page no service worker`);
        return;
      }
      publishRebuilt(site.folder, 'newer', '9.9');
      await updateAndWaitForTakeOver();
      assert.deepEqual(await browser.evaluate(() => caches.keys()), [cacheOf(site.url, site.folder, '9.9')]);
      assert.deepEqual(await browser.evaluate(cachedFiles, cacheOf(site.url, site.folder, '9.9')),
                       expectedCache(site.url, site.folder));
      // The open page's requests are the new worker's to answer.
      const answered = await browser.evaluate(() => fetch('index.html').then((answer) => answer.text()));
      assert.equal(answered, readFileSync(path.join(site.folder, 'index.html'), 'utf8'));
    } finally {
      await site.server.stop();
    }
  });

  // The same version built again, its page changed: the first reload after
  // it is published has the browser find the new worker (its script holds
  // the build's name), which takes over; the second shows the new page.
  test('a rebuilt site of the same version reaches an installed page within two reloads', async (t) => {
    const site = await serveSite(`rebuilt-${engine}`);
    try {
      if (!await installed(site.url)) {
        t.skip(`${engine} gives this page no service worker`);
        return;
      }
      const first = cacheOf(site.url, site.folder);
      publishRebuilt(site.folder, 'rebuilt');
      const rebuilt = cacheOf(site.url, site.folder);
      assert.notEqual(rebuilt, first);
      await browser.reload();
      await browser.waitFor((name) => navigator.serviceWorker.getRegistration().then(async (registration) =>
        registration.active?.state === 'activated' && (await caches.keys()).join() === name), rebuilt);
      await browser.reload();
      assert.notEqual(await browser.evaluate(() => document.getElementById('rebuilt')), null);
      assert.deepEqual(await browser.evaluate(cachedFiles, rebuilt), expectedCache(site.url, site.folder));
    } finally {
      await site.server.stop();
    }
  });

  // One origin, several sites: another copy of the site at an address of
  // its own, and caches of something else, one named by the site's address
  // too. An update of one site drops its own old cache and leaves theirs
  // whole.
  test('a new version drops only its own old cache, never another site\'s on the same origin', async (t) => {
    const otherPath = '/apps/kelvram-beta/';
    const site = await serveSite(`beside-${engine}`, {alsoAt: [otherPath]});
    const [other] = site.others;
    try {
      if (!await installed(other.url)) {
        t.skip(`${engine} gives this page no service worker`);
        return;
      }
      const foreign = ['another-app-v3', `notes ${site.url}`];
      await browser.evaluate((names) => Promise.all(names.map((name) => caches.open(name)
          .then((cache) => cache.put('/another-app/', new Response('theirs'))))), foreign);
      assert.ok(await installed(site.url));
      publishRebuilt(site.folder, 'newer', '9.9');
      await updateAndWaitForTakeOver();
      const names = await browser.evaluate(() => caches.keys());
      assert.deepEqual(names.sort(), [...foreign, cacheOf(other.url, other.folder), cacheOf(site.url, site.folder, '9.9')].sort());
      assert.deepEqual(await browser.evaluate(cachedFiles, cacheOf(other.url, other.folder)),
                       expectedCache(other.url, other.folder));
      const theirs = await browser.evaluate((names) => Promise.all(names.map((name) => caches.open(name)
          .then((cache) => cache.match('/another-app/')).then((answer) => answer.text()))), foreign);
      assert.deepEqual(theirs, ['theirs', 'theirs']);
    } finally {
      await site.server.stop();
    }
  });

  // A file changed on the server after the site was installed is not what
  // the page gets: the cache answers, and the server is not asked.
  test('the installed site answers from its cache, not from the server', async (t) => {
    const site = await serveSite(`cache-first-${engine}`);
    try {
      if (!await installed(site.url)) {
        t.skip(`${engine} gives this page no service worker`);
        return;
      }
      const index = path.join(site.folder, 'index.html');
      const cached = readFileSync(index, 'utf8');
      republish(index, (page) => page.replace('</body>', '<p id="changed">changed</p></body>'));
      const asked = site.server.requests.length;
      await browser.reload();
      assert.equal(await browser.evaluate(() => document.getElementById('changed')), null);
      assert.equal(await browser.evaluate(() => fetch('index.html').then((answer) => answer.text())), cached);
      // The browser asks for the worker's script itself, to see whether
      // there is a new version; nothing else reaches the server.
      const workerRequest = `GET ${sitePath}${workerName}`;
      assert.deepEqual(site.server.requests.slice(asked).filter((request) => request !== workerRequest), []);
    } finally {
      await site.server.stop();
    }
  });

  // With the server gone, addresses of the site with a query (as an
  // installed app's start may carry) or a fragment still load.
  test('with the server stopped, the site loads at an address with a query or a fragment', async (t) => {
    const site = await serveSite(`query-${engine}`);
    try {
      if (!await installed(site.url)) {
        t.skip(`${engine} gives this page no service worker`);
        return;
      }
      await site.server.stop();
      for (const address of ['index.html?source=pwa', '?source=pwa#start', 'index.html#start']) {
        await browser.open(new URL(address, site.url).href);
        assert.equal(await browser.evaluate(() => document.title), `KELVRAM ${version}`, address);
      }
      await convertChosen('query.v64');
    } finally {
      await site.server.stop();
    }
  });
});
