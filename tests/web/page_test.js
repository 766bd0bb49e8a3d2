// The page in a real browser, chosen files and all:
//
//   node page_test.js chromium|firefox|webkit PAGE
//
// Every converted result is compared with dd conv=swab of its source, as a
// real download where the engine saves one (Chromium, Firefox) and through
// the page (its Blob URL) everywhere. Waits are on the page's state, never
// on time. A missing browser skips the whole file with status 77.
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, rmSync, truncateSync, utimesSync} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {describeVersion, launch, locate} from './engines.js';
import {startStaticServer, swappedByDd, temporaryFolder, writeRandomImage} from './fixtures.js';
import * as page from './page_hooks.js';

const [engine, pagePath] = process.argv.slice(2);
const skipStatus = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
if (!existsSync(path.join(here, 'node_modules'))) {
  console.error(`The page tests need their packages: run npm ci in ${here}`);
  process.exit(1);
}
if (!existsSync(pagePath ?? '')) {
  console.error(`No page at ${pagePath}: build it with cmake --build --preset web`);
  process.exit(1);
}
const located = locate(engine);
if (located.missing) {
  console.log(`${engine} is missing: ${located.missing}; its page tests are skipped`);
  process.exit(skipStatus);
}
console.log(`# ${engine}: ${describeVersion(located)}`);

const block = 8192;
const mib = 1 << 20;
const prompt = 'Destination exists.  Overwrite [Y/N]? ';
// Larger than the pieces the page reads ahead.
const faultSize = 24 * mib + 1;
// Chromium and Firefox save real downloads that the tests read; WebKit's
// automation does not, and there the page's own links are read.
const savesDownloads = engine !== 'webkit';

// The lines of a conversion as the console shows them, after the empty
// line every run begins with.
function convertedLines(dotRows, question = []) {
  return ['', 'Source opened...', ...question, 'Destination opened', ...dotRows, 'Finished!'];
}

const work = temporaryFolder(`kelvram-${engine}-`);
const downloads = path.join(work.folder, 'downloads');
mkdirSync(downloads);
let folderCount = 0;
// A folder of its own for each fixture, so that two sources can share a name.
function fixture(name, size) {
  const folder = path.join(work.folder, `source-${++folderCount}`);
  mkdirSync(folder);
  return writeRandomImage(path.join(folder, name), size);
}

const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
let browser;

before(async () => {
  browser = await launch(engine, located, downloads);
});
after(async () => {
  await browser?.close();
  work.remove();
});

// Opens the page afresh (no results yet) and converts the files in one
// choice; gives what each run left behind.
async function convertAtOnce(url, files) {
  await browser.open(url);
  await page.startRunLog(browser);
  const saved = savesDownloads ? await browser.downloadMark() : null;
  await browser.choose(files);
  const runs = await page.waitForRuns(browser, files.length);
  return {runs, saved};
}

// Converts one file from url; gives every request the browser made meanwhile
// (for WebKit, as its proxy saw them).
async function convertOneWatchingRequests(url, name) {
  const logged = browser.requests.length;
  const source = fixture(name, 3 * block + 1);
  const {runs, saved} = await convertAtOnce(url, [source]);
  assert.deepEqual(runs[0].lines, convertedLines(['Working ']));
  const destination = name.replace(/\.v64$/, '.z64');
  if (savesDownloads) {
    const [download] = await browser.waitForDownloads(saved, 1);
    assert.equal(download.name, destination);
    assert.ok(download.bytes.equals(swappedByDd(source)));
  } else {
    assert.ok((await resultBytes(destination)).equals(swappedByDd(source)));
  }
  return browser.requests.slice(logged);
}

// Requests other than for the page itself and addresses that never leave
// the browser.
function beyond(requests, url) {
  return requests.filter((request) => request !== url && !/^(blob|data):/.test(request));
}

async function resultBytes(name) {
  const href = await browser.evaluate(page.resultHref, name);
  assert.ok(href, `no result called ${name}`);
  return browser.readResult(href);
}

describe(`${engine}, opened from disk`, () => {
  // Several files in one choice, converted one after another, each its own
  // result: sizes around the block and the dot boundaries, and the names.
  const table = [
    {name: 'GAME.v64', size: 0, destination: 'GAME.z64', dots: ''},
    {name: 'one.bin', size: 1, destination: 'one.v64', dots: ''},
    {name: 'three.z64', size: 3, destination: 'three.v64', dots: ''},
    {name: 'short.n64', size: block - 1, destination: 'short.v64', dots: ''},
    {name: 'block', size: block, destination: 'block.v64', dots: ''},
    {name: 'my.game.v64', size: block + 1, destination: 'my.game.z64', dots: ''},
    {name: 'dot-48.rom', size: 48 * block, destination: 'dot-48.v64', dots: ''},
    {name: 'dot-49.rom', size: 49 * block, destination: 'dot-49.v64', dots: '.'},
    {name: 'dot-50.bin', size: 50 * block, destination: 'dot-50.v64', dots: '.'},
    {name: 'dot-50-and-1.bin', size: 50 * block + 1, destination: 'dot-50-and-1.v64', dots: '.'},
  ];

  test('converts several files in one choice, each to its own result', async () => {
    const sources = table.map(({name, size}) => fixture(name, size));
    const {runs, saved} = await convertAtOnce(pageUrl, sources);

    assert.deepEqual(
        runs.map((run) => run.exitStatus),
        table.map(() => '0'),
    );
    assert.deepEqual(
        runs.map((run) => run.lines),
        table.map(({dots}) => convertedLines([`Working ${dots}`])),
    );
    for (const run of runs) {
      assert.equal(run.progress, 1, 'the progress bar is full at the end of each run');
      assert.equal(run.bells, '1', 'the bell of "Finished!", rung, not drawn');
    }
    assert.deepEqual(
        await browser.evaluate(page.resultNames),
        table.map(({destination}) => destination),
    );
    for (const [index, {destination}] of table.entries()) {
      assert.ok((await resultBytes(destination)).equals(swappedByDd(sources[index])), destination);
    }
    if (savesDownloads) {
      const fresh = await browser.waitForDownloads(saved, table.length);
      assert.deepEqual(fresh.map(({name}) => name).sort(), table.map(({destination}) => destination).sort());
      for (const [index, {destination}] of table.entries()) {
        const download = fresh.find(({name}) => name === destination);
        assert.ok(download.bytes.equals(swappedByDd(sources[index])), `the download of ${destination}`);
      }
    }
  });

  test('converts a 64 MiB image, its dots wrapped at 80 columns', async () => {
    const source = fixture('big.v64', 64 * mib);
    const {runs, saved} = await convertAtOnce(pageUrl, [source]);
    // 8192 full reads and the empty one make 163 dots: 72 after "Working ",
    // then a full row of 80, then 11.
    assert.deepEqual(runs[0].lines, convertedLines([`Working ${'.'.repeat(72)}`, '.'.repeat(80), '.'.repeat(11)]));
    assert.equal(runs[0].exitStatus, '0');
    assert.equal(runs[0].progress, 1);
    const expected = swappedByDd(source);
    if (savesDownloads) {
      const [download] = await browser.waitForDownloads(saved, 1);
      assert.equal(download.name, 'big.z64');
      assert.ok(download.bytes.equals(expected), 'the download');
    } else {
      assert.ok((await resultBytes('big.z64')).equals(expected), 'the result');
    }
  });

  test('shows the help screen, and offers nothing', async () => {
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    await browser.click('help');
    const [run] = await page.waitForRuns(browser, 1);
    assert.deepEqual(run.lines, [
      '',
      '',
      '        /\\   ',
      ' /\\  /\\/ /   KELVRAM 1.0 - Doctor V64 word swapper',
      ' \\/ /  \\/    ',
      '   / /\\ \\    This program will reverse Doctor V64 N64 low/high words to',
      '  / /\\/\\/    normal byte order expected by most PCs.  This will allow you',
      '  \\/         to read embedded ASCII easier.',
      '             ',
      'This will also convert the BIN files back to the V64 format.',
      '',
      '  To run:    KELVRAM {source file} {destination file}',
      '',
      '  ex.        KELVRAM MARIO64.V64 MARIO64.BIN',
      '        (or) KELVRAM MARIO64.BIN MARIO64.V64',
      '',
    ]);
    assert.equal(run.exitStatus, '0');
    assert.equal(run.bells, '0');
    assert.deepEqual(await browser.evaluate(page.resultNames), []);
  });

  // The chooser is cleared after each choice, so the same file chosen again
  // is converted again (and its result exists by then).
  test('converts the same file again when it is chosen again', async () => {
    const source = fixture('again.v64', block + 3);
    await convertAtOnce(pageUrl, [source]);
    await browser.choose([source]);
    await page.waitForQuestion(browser, prompt);
    await browser.press('y');
    await browser.press('Enter');
    const [again] = await page.waitForRuns(browser, 2, 1);
    assert.deepEqual(again.lines, convertedLines(['Working '], [`${prompt}Yes`]));
    assert.deepEqual(await browser.evaluate(page.resultNames), ['again.z64']);
    assert.ok((await resultBytes('again.z64')).equals(swappedByDd(source)));
  });

  // A chosen file whose name is a pattern (as a Linux or Mac name can be)
  // gives a destination that matches the results as a DOS search matches a
  // folder, and that is never made: after yes, or with nothing matched.
  test('a destination that is a pattern matches the results and is never made', async () => {
    const first = fixture('GAME.v64', block + 1);
    await convertAtOnce(pageUrl, [first]);
    await browser.choose([fixture('G*.v64', 3)]);
    await page.waitForQuestion(browser, prompt);
    await browser.press('y');
    await browser.press('Enter');
    await browser.choose([fixture('X?.v64', 3)]);
    const [matched, unmatched] = await page.waitForRuns(browser, 3, 1);
    assert.deepEqual(matched.lines, ['', 'Source opened...', `${prompt}Yes`, 'Error creating/resetting destination']);
    assert.equal(matched.exitStatus, '1');
    assert.deepEqual(unmatched.lines, ['', 'Source opened...', 'Error creating/resetting destination']);
    assert.equal(unmatched.exitStatus, '1');
    assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64']);
    assert.ok((await resultBytes('GAME.z64')).equals(swappedByDd(first)));
  });

  // A destination among the results exists: the question, answered on the
  // keyboard or with the buttons. Escape blanks the letter, and Enter on a
  // blank letter does nothing.
  const answers = [
    {by: 'keys', input: ['y', 'Enter'], answer: 'Yes'},
    {by: 'keys', input: ['Enter'], answer: 'No'},
    {by: 'keys', input: ['n', 'Enter'], answer: 'No'},
    {by: 'keys', input: ['Y', 'n', 'y', 'Enter'], answer: 'Yes'},
    {by: 'keys', input: ['y', 'Escape', 'Enter', 'n', 'Enter'], answer: 'No'},
    {by: 'keys', input: ['Escape', 'Enter', 'y', 'Enter'], answer: 'Yes'},
    {by: 'buttons', input: ['key-y', 'key-enter'], answer: 'Yes'},
    {by: 'buttons', input: ['key-enter'], answer: 'No'},
    {by: 'buttons', input: ['key-y', 'key-n', 'key-enter'], answer: 'No'},
  ];
  for (const {by, input, answer} of answers) {
    test(`the overwrite question, by ${by}: ${input.join(' ')} answers ${answer}`, async () => {
      const first = fixture('GAME.v64', 3 * block + 1);
      const second = fixture('GAME.v64', 2 * block + 3);
      const {saved} = await convertAtOnce(pageUrl, [first]);
      if (savesDownloads) await browser.waitForDownloads(saved, 1);
      const before = savesDownloads ? await browser.downloadMark() : null;

      await browser.choose([second]);
      await page.waitForQuestion(browser, prompt);
      for (const step of input) await (by === 'keys' ? browser.press(step) : browser.click(step));
      // A file of another name after it: its download comes after any the
      // answered run made, so that one would be there by then.
      const witness = fixture('witness.bin', 5);
      await browser.choose([witness]);
      const [answered, witnessRun] = await page.waitForRuns(browser, 3, 1);

      if (answer === 'Yes') {
        assert.deepEqual(answered.lines, convertedLines(['Working '], [`${prompt}Yes`]));
        assert.equal(answered.exitStatus, '0');
      } else {
        assert.deepEqual(answered.lines, ['', 'Source opened...', `${prompt}No`, 'Exiting...']);
        assert.equal(answered.exitStatus, '1');
        assert.equal(answered.bells, '0');
      }
      assert.equal(witnessRun.exitStatus, '0');
      assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64', 'witness.v64']);
      const kept = answer === 'Yes' ? second : first;
      assert.ok((await resultBytes('GAME.z64')).equals(swappedByDd(kept)), 'the result GAME.z64');
      if (savesDownloads) {
        const fresh = await browser.waitForDownloads(before, answer === 'Yes' ? 2 : 1);
        const replacement = fresh.filter(({bytes}) => !bytes.equals(swappedByDd(witness)));
        if (answer === 'Yes') {
          assert.equal(replacement.length, 1, 'one download for the replaced result');
          assert.ok(replacement[0].bytes.equals(swappedByDd(second)));
        } else {
          assert.deepEqual(replacement, [], 'a declined run offers no download');
        }
      }
    });
  }
  // A source changed or removed after it was chosen can no longer be read:
  // the read fault's report, and nothing offered. The question holds the run
  // before the copy reads a block, and a source larger than any piece the
  // page reads ahead makes the copy read the disk again. A change is dated a
  // minute on, as one made later would be: WebKit tells a change by the
  // modification time in whole seconds, and reads a file cut short within
  // the second it was chosen as zeros past its new end.
  const dateLater = (file) => {
    const later = new Date(Date.now() + 60_000);
    utimesSync(file, later, later);
  };
  const changes = [
    {change: 'removed', make: (file) => rmSync(file)},
    {
      change: 'cut short',
      make: (file) => {
        truncateSync(file, faultSize >> 1);
        dateLater(file);
      },
    },
    {
      change: 'rewritten',
      skip: engine === 'firefox' && 'Firefox reads a file rewritten at its size as it now is, and does not tell',
      make: (file) => {
        writeRandomImage(file, faultSize);
        dateLater(file);
      },
    },
  ];
  for (const {change, skip, make} of changes) {
    test(`a source ${change} after it was chosen ends with the read fault`, {skip}, async () => {
      const first = fixture('GAME.v64', 5);
      const second = fixture('GAME.v64', faultSize);
      const {saved} = await convertAtOnce(pageUrl, [first]);
      if (savesDownloads) await browser.waitForDownloads(saved, 1);
      const before = savesDownloads ? await browser.downloadMark() : null;

      await browser.choose([second]);
      await page.waitForQuestion(browser, prompt);
      make(second);
      await browser.click('key-y');
      await browser.click('key-enter');
      const witness = fixture('witness.bin', 5);
      await browser.choose([witness]);
      const [faulted] = await page.waitForRuns(browser, 3, 1);

      // The dots before the fault depend on how far the page had read ahead.
      assert.match(faulted.lines[4] ?? '', /^Working \.*$/);
      assert.deepEqual(faulted.lines.toSpliced(4, 1), [
        '',
        'Source opened...',
        `${prompt}Yes`,
        'Destination opened',
        'Runtime error 100 at 0002:0002.',
      ]);
      assert.equal(faulted.exitStatus, '100');
      assert.equal(faulted.bells, '0');
      assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64', 'witness.v64']);
      assert.ok((await resultBytes('GAME.z64')).equals(swappedByDd(first)), 'the earlier result stays');
      if (savesDownloads) {
        const fresh = await browser.waitForDownloads(before, 1);
        assert.deepEqual(
            fresh.filter(({bytes}) => !bytes.equals(swappedByDd(witness))),
            [],
            'a faulted run offers no download',
        );
      }
    });
  }

  test('converts a file and asks for nothing beyond the page', async () => {
    const requests = await convertOneWatchingRequests(pageUrl, 'from-disk.v64');
    assert.deepEqual(beyond(requests, pageUrl), [], 'requests beyond the page');
  });
});

describe(`${engine}, served by a static web server`, () => {
  let server;
  before(async () => {
    const folder = path.join(work.folder, 'site');
    mkdirSync(folder);
    copyFileSync(pagePath, path.join(folder, 'kelvram.html'));
    server = await startStaticServer(folder);
  });
  after(async () => server?.stop());

  test('converts a file and asks for nothing beyond the page', async () => {
    const url = `${server.origin}/kelvram.html`;
    browser.allowOrigin(server.origin);
    const requests = await convertOneWatchingRequests(url, 'served.v64');
    assert.deepEqual(beyond(requests, url), [], 'requests beyond the page');
    assert.deepEqual(server.requests, ['GET /kelvram.html'], 'what the server was asked for');
  });
});
