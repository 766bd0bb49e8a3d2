// Times a 64 MiB image in kelvram.html from choosing it to the finished
// download, in Chromium and Firefox, beside a plain JavaScript converter (the
// whole file read at once, the bytes swapped in a loop, a Blob) in the same
// browser, and shows the program's wasm heap at its start and at its end.
//
//   node bench/page_benchmark.js [ROUNDS] [PAGE]
//
// The two converters take turns within every round. Every download is
// compared with dd conv=swab, outside the timing. Needs the page tests'
// packages (npm ci in tests/web).
import {mkdirSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch, locate} from '../tests/web/engines.js';
import {swappedByDd, temporaryFolder, writeRandomImage} from '../tests/web/fixtures.js';

const rounds = Number(process.argv[2] ?? 5);
const pagePath = path.resolve(process.argv[3] ?? 'build-web/kelvram.html');
const mib = 1 << 20;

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

// One conversion from the choice to the complete download, in seconds.
async function timeOne(browser, url, source, expected, downloads) {
  await browser.open(url);
  const mark = await browser.downloadMark();
  const start = performance.now();
  await browser.choose([source]);
  const [download] = await browser.waitForDownloads(mark, 1);
  const seconds = (performance.now() - start) / 1000;
  if (!download.bytes.equals(expected)) throw new Error(`${url} gave other bytes than dd conv=swab`);
  for (const name of readdirSync(downloads)) rmSync(path.join(downloads, name));
  return seconds;
}

async function heapOf(browser, url, source) {
  await browser.open(url);
  await browser.choose([source]);
  await browser.waitFor(() => window.kelvramHeaps.some((heap) => heap.when === 'exit'));
  return browser.evaluate(() => window.kelvramHeaps);
}

const kib = (bytes) => `${Math.round(bytes / 1024)} KiB`;

async function measure(engine) {
  const located = locate(engine);
  if (located.missing) {
    console.log(`${engine}: not measured, missing ${located.missing}`);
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

    const browser = await launch(engine, located, downloads);
    try {
      await browser.addInitScript(watchWorkerHeaps);
      const converters = [
        {name: 'kelvram.html', url: pathToFileURL(pagePath).href, times: []},
        {name: 'plain JavaScript', url: pathToFileURL(path.join(work.folder, 'plain.html')).href, times: []},
      ];
      for (let round = 0; round < rounds; round++) {
        for (let turn = 0; turn < converters.length; turn++) {
          const converter = converters[(round + turn) % converters.length];
          converter.times.push(await timeOne(browser, converter.url, image, expected, downloads));
        }
      }
      const [kelvram, plain] = converters.map(({times}) => median(times));
      for (const {name, times} of converters) {
        const seconds = median(times);
        console.log(`${engine.padEnd(9)} ${name.padEnd(17)} ${seconds.toFixed(3).padStart(8)} s ${
            (64 / seconds).toFixed(0).padStart(6)} MiB/s`);
      }
      console.log(`${engine.padEnd(9)} kelvram.html / plain JavaScript  ${(kelvram / plain).toFixed(2)}`);

      const large = await heapOf(browser, converters[0].url, image);
      const small = await heapOf(browser, converters[0].url, tiny);
      const at = (heaps, when) => heaps.find((heap) => heap.when === when).bytes;
      console.log(`${engine.padEnd(9)} wasm heap: at start ${kib(at(large, 'start'))}, at the end of 64 MiB ${
          kib(at(large, 'exit'))}, at the end of 3 bytes ${kib(at(small, 'exit'))}`);
    } finally {
      await browser.close();
    }
  } finally {
    work.remove();
  }
}

console.log(`64 MiB image, from choosing it to the finished download, median of ${rounds} rounds`);
for (const engine of ['chromium', 'firefox']) await measure(engine);
