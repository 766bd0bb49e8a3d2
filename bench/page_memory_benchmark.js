// The memory kelvram.html holds across batches: three batches of 12 images
// of 64 MiB each, every batch saved with its one "Save all" click, and the
// browser's memory (the sum of the resident sizes of its processes, from
// /proc) where it began and where it settles after each batch.
//
//   node bench/page_memory_benchmark.js [--short] [PAGE] [ENGINE...]
//
// --short runs one batch of two images of 1 MiB with no idle wait, which
// shows in seconds that the benchmark still works, not what it measures.
// PAGE defaults to build-web/kelvram.html, the engines to chromium firefox
// (WebKit's automation saves no download). Each point is read twice: once
// the memory is steady (five readings a second apart within 20 MiB, at most
// a minute), and once the page has been left idle for two minutes (after
// the page opened, after the archive's download came): a browser may keep
// a let-go Blob's bytes, steady, until its own idle collection, which
// Firefox was seen to run about a minute later. A batch's idle reading ends
// sooner, at the first reading (one a second) back within the goal, 300 MiB
// of the start's idle reading, and says after how long: less memory later
// would not change whether the goal was met. The list is cleared after
// each point's readings, as the next batch has the same names. Each archive
// is checked member by member against dd conv=swab of its source (by
// SHA-1), outside the readings. Heavy: about 3 GiB of memory and 1.5 GiB of
// disk at its peak, and up to ten minutes an engine; run it once, not in a
// loop. Needs the page tests' packages (npm ci in tests/web).
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {mkdirSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch, locate} from '../tests/web/engines.js';
import {swappedByDd, temporaryFolder, writeRandomImage} from '../tests/web/fixtures.js';
import {startRunLog, waitForRuns} from '../tests/web/page_hooks.js';

import {sumOverBrowserProcesses} from './browser_processes.js';

const short = process.argv[2] === '--short';
const [pageArgument, ...engineArguments] = process.argv.slice(short ? 3 : 2);
const pagePath = path.resolve(pageArgument ?? 'build-web/kelvram.html');
const engines = engineArguments.length > 0 ? engineArguments : ['chromium', 'firefox'];
const mib = 1 << 20;
const batches = short ? 1 : 3;
const imagesInBatch = short ? 2 : 12;
const imageSize = short ? mib : 64 * mib;
const idleSpan = short ? 0 : 120_000;  // milliseconds
const goal = 300 * mib;

// The resident bytes of the processes started from this one (the browser).
function browserResidentBytes() {
  return sumOverBrowserProcesses((pid) => {
    let status;
    try {
      status = readFileSync(`/proc/${pid}/status`, 'utf8');
    } catch {
      return null;
    }
    const rss = status.match(/^VmRSS:\s+(\d+) kB/m);
    return {parent: Number(status.match(/^PPid:\s+(\d+)/m)[1]), value: rss ? Number(rss[1]) * 1024 : 0};
  });
}

async function settledResidentBytes() {
  const readings = [];
  for (let second = 0; second < (short ? 1 : 60); second++) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    readings.push(browserResidentBytes());
    const last = readings.slice(-5);
    if (last.length === 5 && Math.max(...last) - Math.min(...last) <= 20 * mib) break;
  }
  return readings.at(-1);
}

// The memory once the page has been left idle for idleSpan from idleFrom
// (a Date.now()), nothing done to the browser meanwhile, or sooner once it
// is within the goal of base (null: always the whole span); with the
// seconds idle at that reading.
async function idleResidentBytes(idleFrom, base) {
  for (;;) {
    const bytes = browserResidentBytes();
    const idle = Date.now() - idleFrom;
    if (idle >= idleSpan || (base !== null && bytes <= base + goal)) return {bytes, seconds: Math.round(idle / 1000)};
    await new Promise((resolve) => setTimeout(resolve, Math.min(1000, idleSpan - idle)));
  }
}

// A point's two readings: once steady, and once idle (see above).
async function readings(idleFrom, base) {
  const steady = await settledResidentBytes();
  const idle = await idleResidentBytes(idleFrom, base);
  return {steady, idle: idle.bytes, idleSeconds: idle.seconds};
}

// The SHA-1 of each member of a .zip, by Python's zipfile.
function memberDigests(file) {
  const script = [
    'import hashlib, json, sys, zipfile',
    'z = zipfile.ZipFile(sys.argv[1])',
    'print(json.dumps([[i.filename, i.compress_type, hashlib.sha1(z.read(i)).hexdigest()] for i in z.infolist()]))',
  ].join('\n');
  const read = spawnSync('python3', ['-c', script, file], {encoding: 'utf8'});
  if (read.status !== 0) throw new Error(`not a sound .zip: ${read.stderr}`);
  return JSON.parse(read.stdout);
}

async function measure(engine) {
  const located = locate(engine);
  if (located.missing) {
    console.log(`${engine.padEnd(9)}not measured, missing ${located.missing}`);
    return;
  }
  const work = temporaryFolder(`kelvram-memory-${engine}-`);
  try {
    const downloads = path.join(work.folder, 'downloads');
    mkdirSync(downloads);
    const sources = [];
    const expected = [];
    for (let index = 0; index < imagesInBatch; index++) {
      const source = writeRandomImage(path.join(work.folder, `image-${index}.v64`), imageSize, {order: 'v64'});
      sources.push(source);
      expected.push([`image-${index}.z64`, 0, createHash('sha1').update(swappedByDd(source)).digest('hex')]);
    }
    const browser = await launch(engine, located, downloads);
    try {
      await browser.open(pathToFileURL(pagePath).href);
      const opened = Date.now();
      await startRunLog(browser, {keepBlobs: false});
      const figures = [await readings(opened, null)];
      for (let batch = 1; batch <= batches; batch++) {
        const mark = await browser.downloadMark();
        await browser.choose(sources);
        await waitForRuns(browser, batch * imagesInBatch);
        await browser.click(`save-all-${batch}`);
        const [archive] = await browser.waitForDownloads(mark, 1);
        const saved = Date.now();
        if (archive.name !== `kelvram-batch-${batch}.zip`) throw new Error(`the download was ${archive.name}`);
        figures.push(await readings(saved, figures[0].idle));
        const file = path.join(downloads, archive.name);
        if (JSON.stringify(memberDigests(file)) !== JSON.stringify(expected)) {
          throw new Error(`${archive.name} holds other bytes than dd conv=swab`);
        }
        for (const name of readdirSync(downloads)) rmSync(path.join(downloads, name));
        // The same names again would ask to overwrite: the list is cleared,
        // after the reading.
        await browser.click('clear');
      }
      for (const reading of ['steady', 'idle']) {
        const shown = figures.map((point) => String(Math.round(point[reading] / mib)) +
            (reading === 'idle' ? ` (${point.idleSeconds} s)` : ''));
        const growth = Math.round((figures.at(-1)[reading] - figures[0][reading]) / mib);
        console.log(`${engine.padEnd(9)}${reading.padEnd(7)}${shown.join(' -> ')} MiB ` +
            `(${growth >= 0 ? '+' : ''}${growth} MiB after ${batches})`);
      }
    } finally {
      await browser.close();
    }
  } finally {
    work.remove();
  }
}

const idleRule = short ? 'none in a short run' : 'two minutes, or after a batch as soon as it is back within ' +
    `${goal / mib} MiB of the start's idle reading`;
console.log(`${batches} batches of ${imagesInBatch} x ${imageSize / mib} MiB, each saved with one click: the browser's resident ` +
    `memory at the start and after each batch, once steady and once idle (seconds idle in brackets): ${idleRule}`);
for (const engine of engines) await measure(engine);
