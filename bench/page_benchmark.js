// Times a 64 MiB image in kelvram.html from its choice (the file input's
// change event) to the finished download, beside a plain JavaScript
// converter (the whole file read at once, the bytes swapped in a loop, a
// Blob) in the same browser, with the browser on all of the machine's cores
// and held to two (taskset -c 0,1, as on a low-end Chromebook or an older
// phone), and shows the program's wasm heap at its start and at its end.
//
//   node bench/page_benchmark.js [ROUNDS] [PAGE] [ENGINE...]
//
// ROUNDS defaults to 5, PAGE to build-web/kelvram.html, the engines to
// chromium firefox webkit. After one untimed conversion each, the two
// converters take turns within every round;
// each line gives the best and the median of the rounds, the ratio of the
// page's to the plain converter's, and the median CPU time that the
// browser's processes spent on one conversion (from /proc), which a busy
// machine disturbs less than the time on the clock. The clock stops once the
// download is there at its full size; every result is then compared with dd
// conv=swab, outside the timing. WebKit's automation saves no download:
// there the time runs to the result's link (its Blob made), seen in the
// page, as WebDriver looks for the link only every 50 ms; the result is read
// back through the page. Needs the page tests' packages (npm ci in
// tests/web) and taskset (util-linux).
import {spawnSync} from 'node:child_process';
import {chmodSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch, locate} from '../tests/web/engines.js';
import {swappedByDd, temporaryFolder, writeRandomImage} from '../tests/web/fixtures.js';
import {keepBlobs} from '../tests/web/page_hooks.js';

import {sumOverBrowserProcesses} from './browser_processes.js';

const rounds = Number(process.argv[2] ?? 5);
const pagePath = path.resolve(process.argv[3] ?? 'build-web/kelvram.html');
const engines = process.argv.length > 4 ? process.argv.slice(4) : ['chromium', 'firefox', 'webkit'];
const mib = 1 << 20;
const twoCores = '0,1';
const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).stdout) || 100;

const plainConverter = `<!DOCTYPE html>
<meta charset="utf-8"><title>plain converter</title><link rel="icon" href="data:,">
<input type="file" id="source">
<script>
document.getElementById('source').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  const bytes = new Uint8Array(await file.arrayBuffer());
  for (let at = 0; at + 1 < bytes.length; at += 2) {
    const first = bytes[at];
    bytes[at] = bytes[at + 1];
    bytes[at + 1] = first;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  link.download = file.name.replace(/\\.v64$/i, '.z64');
  link.id = 'result';
  document.body.append(link);
  link.click();
});
</script>
`;

// In the page, before its scripts: every worker it starts first reports the
// size of its wasm memory when the module is made and when the run exits.
function watchWorkerHeaps() {
  window.kelvramHeaps = [];
  const PageWorker = window.Worker;
  const instrument = `
    const instantiate = WebAssembly.instantiate;
    let memory = null;
    WebAssembly.instantiate = async (...args) => {
      const made = await instantiate.apply(WebAssembly, args);
      const exports = (made.instance ?? made).exports;
      memory = Object.values(exports).find((value) => value instanceof WebAssembly.Memory) ?? null;
      self.postMessage({type: 'heap', when: 'start', bytes: memory && memory.buffer.byteLength});
      return made;
    };
    const post = self.postMessage.bind(self);
    self.postMessage = (message, transfer) => {
      if (message && message.type === 'exit') post({type: 'heap', when: 'exit', bytes: memory && memory.buffer.byteLength});
      post(message, transfer);
    };
  `;
  // The page starts its worker from a Blob; a Blob can be part of another.
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (object) => {
    const url = createObjectURL(object);
    blobs.set(url, object);
    return url;
  };
  window.Worker = function(url, options) {
    const script = blobs.get(String(url));
    if (script === undefined) throw new Error(`the benchmark knows no worker script at ${url}`);
    const instrumented = new Blob([instrument, script], {type: 'text/javascript'});
    const worker = new PageWorker(createObjectURL(instrumented), options);
    worker.addEventListener('message', (event) => {
      if (event.data && event.data.type === 'heap') window.kelvramHeaps.push(event.data);
    });
    return worker;
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The CPU seconds spent so far by the processes started from this one (the
// browsers), those still running.
function browserCpuSeconds() {
  return sumOverBrowserProcesses((pid) => {
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      return null;
    }
    // After the name in parentheses: state, parent, ... utime and stime at 12 and 13.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return {parent: Number(fields[1]), value: Number(fields[11]) + Number(fields[12])};
  }) / ticksPerSecond;
}

// The href of the result's link, once there is one (in either converter).
function resultLink() {
  const link = document.querySelector('#result, #results a[href]');
  return link === null ? null : link.href;
}

// In the page, before the choice: the moments of the file input's change
// event (seen before the page's own listener) and of the result's link, in
// milliseconds since the epoch, as the benchmark's own clock counts them
// (the two agreed here to within half a millisecond).
function startLinkClock() {
  const clock = {change: null, link: null};
  const now = () => performance.timeOrigin + performance.now();
  window.kelvramLinkClock = clock;
  window.addEventListener('change', () => { clock.change ??= now(); }, true);
  new MutationObserver(() => {
    if (clock.link === null && document.querySelector('#result[href], #results a[href]')) clock.link = now();
  }).observe(document.body, {subtree: true, childList: true, attributes: true, attributeFilter: ['href']});
}

// One conversion from the file input's change event to the complete
// download (WebKit: to the result's link): its seconds, and the browser's
// CPU seconds from before the choice. The clock starts at the change event,
// as the automation takes a varying time to hand the file over (Firefox 50
// to 80 ms).
async function timeOne(browser, url, source, expected, downloads) {
  await browser.open(url);
  const saves = browser.downloadMark !== null;
  const mark = saves ? await browser.downloadMark() : null;
  // The page lets a result go once it has handed it over: its Blob is kept
  // to be read back.
  if (!saves) await browser.evaluate(keepBlobs);
  await browser.evaluate(startLinkClock);
  const cpuBefore = browserCpuSeconds();
  await browser.choose([source]);
  let saved = null;
  if (saves) {
    // Firefox can make the download's file before it fills it, and can show
    // it for a moment under a name of its own making: the clock stops once
    // it is there at its full size, and it is read after.
    try {
      saved = await browser.waitForDownloadOfSize(mark, expected.length);
    } catch (fault) {
      const shown = await browser.evaluate(() => [document.body.dataset.state, document.getElementById('console')?.textContent, window.kelvramLinkClock]);
      throw new Error(`${url}: ${fault.message}; the page showed ${JSON.stringify(shown)}, the downloads folder held ${
          JSON.stringify(readdirSync(downloads))}`);
    }
  } else {
    await browser.waitFor(() => window.kelvramLinkClock.link !== null);
  }
  const savedAt = performance.timeOrigin + performance.now();
  const cpu = browserCpuSeconds() - cpuBefore;
  const clock = await browser.evaluate(() => window.kelvramLinkClock);
  const seconds = ((saves ? savedAt : clock.link) - clock.change) / 1000;
  const bytes = saves ? readFileSync(saved.file) : await browser.readResult(await browser.evaluate(resultLink));
  if (!bytes.equals(expected)) throw new Error(`${url} gave other bytes than dd conv=swab`);
  for (const name of readdirSync(downloads)) rmSync(path.join(downloads, name));
  return {seconds, cpu};
}

async function heapOf(browser, url, source) {
  await browser.open(url);
  await browser.choose([source]);
  await browser.waitFor(() => window.kelvramHeaps.some((heap) => heap.when === 'exit'));
  return browser.evaluate(() => window.kelvramHeaps);
}

const kib = (bytes) => `${Math.round(bytes / 1024)} KiB`;

// The engine as located, its program started under taskset when cores is given.
function heldTo(engine, located, cores, folder) {
  if (cores === null) return located;
  const key = engine === 'webkit' ? 'driver' : 'executable';
  const wrapper = path.join(folder, `${engine}-on-${cores.replace(',', '-')}`);
  writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${cores} '${located[key]}' "$@"\n`);
  chmodSync(wrapper, 0o755);
  return {...located, [key]: wrapper};
}

async function measure(engine, cores) {
  const label = `${engine.padEnd(9)}${(cores === null ? 'all cores' : 'two cores').padEnd(11)}`;
  const located = locate(engine);
  if (located.missing) {
    console.log(`${label}not measured, missing ${located.missing}`);
    return;
  }
  const work = temporaryFolder(`kelvram-bench-${engine}-`);
  try {
    const downloads = path.join(work.folder, 'downloads');
    const image = writeRandomImage(path.join(work.folder, 'image.v64'), 64 * mib);
    const tiny = writeRandomImage(path.join(work.folder, 'tiny.v64'), 3);
    const expected = swappedByDd(image);
    writeFileSync(path.join(work.folder, 'plain.html'), plainConverter);
    mkdirSync(downloads);

    const browser = await launch(engine, heldTo(engine, located, cores, work.folder), downloads);
    try {
      const converters = [
        {name: 'kelvram.html', url: pathToFileURL(pagePath).href, times: [], cpu: []},
        {name: 'plain JavaScript', url: pathToFileURL(path.join(work.folder, 'plain.html')).href, times: [], cpu: []},
      ];
      // One untimed conversion with each first: whichever goes first pays for
      // the browser's first download (in Chromium on two cores, one round:
      // 1.9 s of CPU for the page against 0.5 s for the plain converter after
      // it, 1.2 s for the plain converter against 0.9 s for the page after it).
      for (const converter of converters) await timeOne(browser, converter.url, image, expected, downloads);
      for (let round = 0; round < rounds; round++) {
        for (let turn = 0; turn < converters.length; turn++) {
          const converter = converters[(round + turn) % converters.length];
          const {seconds, cpu} = await timeOne(browser, converter.url, image, expected, downloads);
          converter.times.push(seconds);
          converter.cpu.push(cpu);
        }
      }
      const figures = converters.map(({times, cpu}) => ({best: Math.min(...times), median: median(times), cpu: median(cpu)}));
      const [page, plain] = figures;
      const seconds = ({best, median}) => `${best.toFixed(3)} ${median.toFixed(3)}`;
      console.log(`${label}${seconds(page).padStart(13)}  ${seconds(plain).padStart(13)}  ${
          (page.best / plain.best).toFixed(2).padStart(5)} ${(page.median / plain.median).toFixed(2).padStart(6)}  ${
          page.cpu.toFixed(2).padStart(5)} ${plain.cpu.toFixed(2).padStart(5)}`);

      // The heaps are watched only now, outside the timing: with the watch
      // (which keeps every Blob a page makes a URL for) in every page from
      // the start, Chromium at some point started no download of the plain
      // converter's result in each of nine runs of 10 or 20 rounds here, and
      // so it ended two runs of 5; since, in none of three runs of 20.
      if (browser.addInitScript) {
        await browser.addInitScript(watchWorkerHeaps);
        const large = await heapOf(browser, converters[0].url, image);
        const small = await heapOf(browser, converters[0].url, tiny);
        const at = (heaps, when) => heaps.find((heap) => heap.when === when).bytes;
        console.log(`${label}wasm heap: at start ${kib(at(large, 'start'))}, at the end of 64 MiB ${
            kib(at(large, 'exit'))}, at the end of 3 bytes ${kib(at(small, 'exit'))}`);
      }
    } finally {
      await browser.close();
    }
  } finally {
    work.remove();
  }
}

console.log(`64 MiB image, from the change event to the finished download (WebKit: to the result's link), ${
    rounds} rounds: best and median in seconds`);
console.log(`${''.padEnd(20)}${'kelvram.html'.padStart(13)}  ${'plain JS'.padStart(13)}  ${'ratio'.padStart(5)} ${
    'ratio'.padStart(6)}  ${'CPU s'.padStart(5)} ${'CPU s'.padStart(5)}`);
console.log(`${'engine   cores'.padEnd(20)}${'best median'.padStart(13)}  ${'best median'.padStart(13)}  ${
    'best'.padStart(5)} ${'median'.padStart(6)}  ${'page'.padStart(5)} ${'plain'.padStart(5)}`);
for (const engine of engines) {
  for (const cores of [null, twoCores]) await measure(engine, cores);
}
