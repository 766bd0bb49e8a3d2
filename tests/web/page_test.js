// The page in a real browser, chosen files and all:
//
//   node page_test.js chromium|firefox|webkit PAGE
//
// Every converted result is compared with dd conv=swab of its source, as a
// real download where the engine saves one (Chromium, Firefox) and through
// the page (its Blob URL) everywhere. Waits are on the page's state, never
// on time. A missing browser skips the whole file with status 77.
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {copyFileSync, mkdirSync, readFileSync, rmSync, truncateSync, utimesSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

import {launch, locateForTests} from './engines.js';
import {startStaticServer, swappedByDd, temporaryFolder, writeRandomImage, writeZip, zipMembers} from './fixtures.js';
import * as page from './page_hooks.js';

const [engine, pagePath] = process.argv.slice(2);
const located = locateForTests(engine, 'page', pagePath);

const block = 8192;
const mib = 1 << 20;
const prompt = 'Destination exists.  Overwrite [Y/N]? ';
// Larger than the two pieces that the page reads ahead, of 64 MiB at most.
const faultSize = 128 * mib + 1;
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
// A folder of its own for each fixture, so that two sources can share a name;
// header says how it begins (writeRandomImage).
function fixture(name, size, header = {}) {
  const folder = path.join(work.folder, `source-${++folderCount}`);
  mkdirSync(folder);
  return writeRandomImage(path.join(folder, name), size, header);
}
const v64 = {order: 'v64'};

// An archive of two images of one name in two folders, x/Same.v64 and
// y/Same.v64, of the bytes of first and second.
function sameNamesZip(first, second) {
  const folder = path.join(work.folder, `source-${++folderCount}`);
  mkdirSync(folder);
  return writeZip(path.join(folder, 'same.zip'), [{name: 'x/Same.v64', file: first}, {name: 'y/Same.v64', file: second}]);
}

const sha1 = (bytes) => createHash('sha1').update(bytes).digest('hex');
// The checksums a result shows, of the side in the plain order: the
// source's where the result is in Doctor V64's, else the result's.
function plainSideChecksums(source, order) {
  const side = order === 'v64' ? readFileSync(source) : swappedByDd(source);
  return {crc32: zlib.crc32(side).toString(16).padStart(8, '0'), md5: createHash('md5').update(side).digest('hex'),
          sha1: sha1(side)};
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
  await page.startLiveRegionLog(browser);
  const saved = savesDownloads ? await browser.downloadMark() : null;
  await browser.choose(files);
  const runs = await page.waitForRuns(browser, files.length);
  return {runs, saved};
}

// Converts one file from url; gives every request the browser made meanwhile
// (for WebKit, as its proxy saw them).
async function convertOneWatchingRequests(url, name) {
  const logged = browser.requests.length;
  const source = fixture(name, 3 * block + 1, v64);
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
  // result: sizes around the block and the dot boundaries, and the names,
  // which say the order the result holds, whatever the source's name says.
  const table = [
    {name: 'GAME.v64', size: 0, destination: 'GAME.v64.swapped', dots: ''},
    {name: 'one.bin', size: 1, destination: 'one.bin.swapped', dots: ''},
    {name: 'three.z64', size: 3, header: v64, destination: 'three.z64.swapped', dots: ''},
    {name: 'short.n64', size: block - 1, header: {order: 'v64', title: 'SHORT ONE'}, destination: 'short.z64',
     order: 'plain', title: 'SHORT ONE', dots: ''},
    {name: 'block', size: block, header: {order: 'plain', title: 'BLOCK'}, destination: 'block.v64', order: 'v64',
     title: 'BLOCK', dots: ''},
    {name: 'my.game.v64', size: block + 1, header: v64, destination: 'my.game.z64', order: 'plain', dots: ''},
    // A title of control characters is said to be none, not drawn.
    {name: 'noise.v64', size: block, header: {order: 'v64', title: 'A\x1b[2J\x07B'}, destination: 'noise.z64',
     order: 'plain', titleLine: 'Title: none that reads as text.', dots: ''},
    {name: 'dot-48.rom', size: 48 * block, header: {order: 'plain'}, destination: 'dot-48.v64', order: 'v64',
     dots: ''},
    {name: 'dot-49.rom', size: 49 * block, destination: 'dot-49.rom.swapped', dots: '.'},
    {name: 'dot-50.bin', size: 50 * block, header: {order: 'plain'}, destination: 'dot-50.v64', order: 'v64',
     dots: '.'},
    {name: 'dot-50-and-1.bin', size: 50 * block + 1, header: {order: 'v64', title: 'THE TWENTY CHARACTER'},
     destination: 'dot-50-and-1.z64', order: 'plain', title: 'THE TWENTY CHARACTER', dots: '.'},
  ];

  // The results of a batch are held until it is done, then handed over
  // with one click as one .zip: in Chromium, as a person's has it, a page
  // that starts several downloads by itself gets only the first.
  test('converts several files in one choice, each to its own result, all saved with one click', async () => {
    const sources = table.map(({name, size, header}) => fixture(name, size, header));
    const {runs, saved} = await convertAtOnce(pageUrl, sources);

    assert.deepEqual(
        runs.map((run) => run.exitStatus),
        table.map(() => '0'),
    );
    assert.deepEqual(
        runs.map((run) => run.lines),
        table.map(({dots}) => convertedLines([`Working ${dots}`])),
    );
    // A source that begins as no image does is converted all the same, and
    // said to be none (fewer than four bytes begin no image either).
    const looksLikeImage = ({header, size}) => header !== undefined && size >= 4;
    // An empty one gives an empty result, and is said to.
    const notImage = ({name, size}) => (size === 0 ?
        `${name} is empty, so its result is an empty file too: there was no word to swap.` :
        `${name} does not look like a cartridge image: it begins as no image in any byte order does, so its result ` +
            'holds no image either, only its bytes swapped.');
    // A run of the batch that goes as it should says nothing on the status
    // line: the list says it of each, the batch's end of all.
    assert.deepEqual(runs.map((run) => run.notice), table.map(() => ''));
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
    assert.deepEqual(await browser.evaluate(page.offeredDownloads), [], 'nothing handed over before the batch is done');
    assert.deepEqual(await browser.evaluate(page.resultStates), table.map(() => 'held'));
    const batchDone = `The batch is done: its ${table.length} results are held ` +
        'in this page. "Save all" hands them to the browser as one archive, kelvram-batch-1.zip; each result\'s own ' +
        'link hands over that one.';
    assert.equal(await browser.evaluate(page.noticeText), batchDone);
    // Read out: two lines for the whole batch, not each run's lines.
    assert.deepEqual((await browser.evaluate(page.liveRegionLog)).said, [
      {region: 'console-lines',
       text: 'Converting 11 files, one after another. Each result is listed under Results as it is done.'},
      {region: 'notice', text: batchDone},
    ]);
    const links = await Promise.all(table.map(({destination}) => browser.evaluate(page.resultHref, destination)));

    await browser.click('save-all-1');
    await browser.waitFor(() => window.kelvramTestOffered.length > 0);
    const [offered] = await browser.evaluate(page.offeredDownloads);
    assert.equal(offered.name, 'kelvram-batch-1.zip');
    let archive;
    if (savesDownloads) {
      const fresh = await browser.waitForDownloads(saved, 1);
      assert.deepEqual(fresh.map(({name}) => name), ['kelvram-batch-1.zip'], 'one download, the archive');
      archive = fresh[0].bytes;
    } else {
      archive = await browser.readResult(offered.href);
    }
    const members = zipMembers(archive);
    assert.deepEqual(members.map(({name, stored}) => ({name, stored})),
                     table.map(({destination}) => ({name: destination, stored: true})));
    for (const [index, {name, bytes}] of members.entries()) {
      assert.ok(bytes.equals(swappedByDd(sources[index])), `${name} in the archive`);
    }
    assert.deepEqual(await browser.evaluate(page.resultStates), table.map(() => 'archived'));
    for (const link of [...links, offered.href]) {
      assert.equal(await browser.evaluate(page.urlAnswers, link), false, 'let go once handed over');
    }
    assert.equal(await browser.evaluate(() => document.querySelector('#save-all button')), null);
    await page.waitForResultFacts(browser);
    const facts = await browser.evaluate(page.resultFacts);
    assert.deepEqual(
        facts.map(({name, size, order, title, crc32, md5, sha1: digest}) => ({name, size, order, title, crc32, md5, sha1: digest})),
        table.map(({destination, size, order, title}, index) => ({
          name: destination,
          size,
          order: order ?? 'other',
          title: title ?? '',
          ...plainSideChecksums(sources[index], order),
        })),
    );
    const words = {
      plain: 'plain byte order (begins 80 37 12 40)',
      v64: 'Doctor V64 byte order (begins 37 80 40 12)',
      other: 'neither plain nor Doctor V64 byte order',
    };
    const whose = {
      plain: 'Checksums of this result, in plain byte order, as catalogues list them:',
      v64: (source) => `Checksums of its source, ${source}, in plain byte order, as catalogues list them:`,
      other: 'Checksums of this result (neither it nor its source is in plain byte order):',
    };
    for (const [index, {name, size, order, title, crc32, md5, sha1: digest, text}] of facts.entries()) {
      const lines = text.split('\n').filter((line) => line.trim() !== '');
      const sizeWords = size === 1 ? '1 byte' : `${size.toLocaleString('en-US')} bytes`;
      assert.deepEqual(lines, [
        name,
        `${sizeWords}, ${words[order]}.`,
        ...(looksLikeImage(table[index]) ? [] : [notImage(table[index])]),
        ...(table[index].titleLine ? [table[index].titleLine] : title ? [`Title: ${title}`] : []),
        order === 'v64' ? whose.v64(table[index].name) : whose[order],
        `CRC-32: ${crc32}`,
        `MD5: ${md5}`,
        `SHA-1: ${digest}`,
        `Handed to the browser in kelvram-batch-1.zip; this page no longer holds it: its link converts ` +
            `${table.find(({destination}) => destination === name).name} again.`,
      ]);
    }
  });

  test('converts an image of several pieces, 64 MiB and 24 KiB, its dots wrapped at 80 columns', async () => {
    const source = fixture('big.v64', 64 * mib + 3 * 8192, v64);
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    await browser.evaluate(page.recordPieces);
    await page.startLiveRegionLog(browser);
    const saved = savesDownloads ? await browser.downloadMark() : null;
    await browser.choose([source]);
    const runs = await page.waitForRuns(browser, 1);
    // 8195 full reads and the empty one make 163 dots: 72 after "Working ",
    // then a full row of 80, then 11.
    const lines = convertedLines([`Working ${'.'.repeat(72)}`, '.'.repeat(80), '.'.repeat(11)]);
    assert.deepEqual(runs[0].lines, lines);
    assert.equal(runs[0].exitStatus, '0');
    assert.equal(runs[0].progress, 1);
    assert.equal(runs[0].notice, 'big.z64 is converted and handed to the browser as a download.');
    // Firefox's worker reads the file itself; the page reads the others' in
    // pieces, two for the largest cartridge.
    const pieces = engine === 'firefox' ? ['the file'] : [32 * mib, 32 * mib, 3 * 8192];
    assert.deepEqual(await browser.evaluate(() => window.kelvramTestPieces), pieces);
    // Each line once, when it is finished, and the status line at the end:
    // not the whole pane at each of the 163 dots.
    // The rows of dots alone are not read out.
    const live = await browser.evaluate(page.liveRegionLog);
    assert.deepEqual(live.lines, ['Source opened...', 'Destination opened', `Working ${'.'.repeat(72)}`, 'Finished!']);
    assert.ok(live.changes <= 12, `the live regions changed ${live.changes} times`);
    const expected = swappedByDd(source);
    if (savesDownloads) {
      const [download] = await browser.waitForDownloads(saved, 1);
      assert.equal(download.name, 'big.z64');
      assert.ok(download.bytes.equals(expected), 'the download');
    } else {
      assert.ok((await resultBytes('big.z64')).equals(expected), 'the result');
    }
    await page.waitForResultFacts(browser);
    const [facts] = await browser.evaluate(page.resultFacts);
    assert.equal(facts.sha1, sha1(expected), 'the SHA-1 of a result of several pieces');
  });

  // A part of the result is made only once no read is under way: the read
  // of the piece after it is held here until the worker has lent the part.
  test('makes a part of the result only once the next piece is read, and the result is whole', {
    skip: engine === 'firefox' && 'Firefox\'s worker reads the file itself: the page has no read under way',
  }, async () => {
    const source = fixture('parts.v64', 64 * mib + 3 * 8192, v64);
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    await browser.evaluate(page.holdLaterReads);
    await browser.choose([source]);
    await browser.waitFor(() => window.kelvramTestParts.lent > 0 && window.kelvramTestHeldReads.length > 0);
    assert.equal(await browser.evaluate(() => window.kelvramTestParts.made), 0, 'a part made while a read was held');
    await browser.evaluate(page.releaseReads);
    const [run] = await page.waitForRuns(browser, 1);
    assert.equal(run.exitStatus, '0');
    assert.ok((await resultBytes('parts.z64')).equals(swappedByDd(source)), 'the result');
  });

  test('shows the help screen, and offers nothing', async () => {
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    await page.startLiveRegionLog(browser);
    // A pane lower than the screen, which it then scrolls to its end.
    await browser.evaluate(() => { document.getElementById('console').style.maxHeight = '5rem'; });
    await browser.click('help');
    const [run] = await page.waitForRuns(browser, 1);
    const scrolled = await browser.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const pane = document.getElementById('console');
        resolve({top: pane.scrollTop, end: pane.scrollHeight - pane.clientHeight});
      }));
    }));
    assert.ok(scrolled.end > 0, 'the pane is lower than the screen');
    assert.ok(scrolled.top >= scrolled.end - 1, `scrolled to ${scrolled.top} of ${scrolled.end}`);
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
    assert.equal(run.notice, '');
    assert.deepEqual(await browser.evaluate(page.resultNames), []);
    // Read out with the logo named once, and none of its slashes.
    assert.deepEqual((await browser.evaluate(page.liveRegionLog)).lines, [
      'The KELVRAM logo, drawn in slashes.',
      'KELVRAM 1.0 - Doctor V64 word swapper',
      'This program will reverse Doctor V64 N64 low/high words to',
      'normal byte order expected by most PCs.  This will allow you',
      'to read embedded ASCII easier.',
      'This will also convert the BIN files back to the V64 format.',
      '  To run:    KELVRAM {source file} {destination file}',
      '  ex.        KELVRAM MARIO64.V64 MARIO64.BIN',
      '        (or) KELVRAM MARIO64.BIN MARIO64.V64',
    ]);
  });

  // The chooser is cleared after each choice, so the same file chosen again
  // is converted again (and its result exists by then).
  test('converts the same file again when it is chosen again', async () => {
    const source = fixture('again.v64', block + 3, v64);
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
  // folder, and that is never made: after yes, or with nothing matched. The
  // results are several, and a pattern may match the second alone.
  test('a destination that is a pattern matches the results and is never made', async () => {
    const firsts = ['GAME.v64', 'GOLD.v64', 'ZONE.v64'].map((name) => fixture(name, block + 1, v64));
    await convertAtOnce(pageUrl, firsts);
    const cases = [
      {name: 'GO*.v64', answer: 'y', asked: true},
      {name: 'X?.v64', asked: false},
      {name: 'G*.v64', answer: 'n', asked: true},
      {name: '*.v64', answer: 'y', asked: true},
      {name: 'ZON?.v64', answer: 'n', asked: true},
    ];
    for (const [index, {name, answer, asked}] of cases.entries()) {
      await browser.choose([fixture(name, 5, v64)]);
      const ended = 1 + firsts.length + index;
      assert.equal(await page.waitForQuestionOrRuns(browser, ended), asked, name);
      let notice = null;
      if (asked) {
        notice = await browser.evaluate(page.noticeText);
        await browser.press(answer);
        await browser.press('Enter');
      }
      const [run] = await page.waitForRuns(browser, ended, ended - 1);
      const destination = name.replace(/\.v64$/, '.z64');
      if (!asked) {
        assert.deepEqual(run.lines, ['', 'Source opened...', 'Error creating/resetting destination'], name);
      } else if (answer === 'y') {
        assert.deepEqual(run.lines, ['', 'Source opened...', `${prompt}Yes`, 'Error creating/resetting destination'], name);
      } else {
        assert.deepEqual(run.lines, ['', 'Source opened...', `${prompt}No`, 'Exiting...'], name);
      }
      assert.equal(run.exitStatus, '1');
      if (asked) {
        assert.equal(notice, `${destination} is a name pattern (it holds * or ?), and it matches a result of this ` +
            'page. A pattern is never made: Y ends with an error, N keeps every result. Enter answers no.');
      }
      assert.equal(run.notice, answer === 'n' ? 'Nothing was converted, as the answer was no.' :
          `${destination} holds * or ?, so it is a name pattern, which is never made: nothing was saved.`);
    }
    assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64', 'GOLD.z64', 'ZONE.z64']);
    for (const [index, name] of ['GAME.z64', 'GOLD.z64', 'ZONE.z64'].entries()) {
      assert.ok((await resultBytes(name)).equals(swappedByDd(firsts[index])), name);
    }
  });

  // A destination among the results exists: the question, answered on the
  // keyboard or with the buttons. Escape blanks the letter, and Enter on a
  // blank letter does nothing. A step is a key, a button to click (key-...),
  // or an element to focus (focus:...). Where a key wrongly taken or wrongly
  // left would blank the letter or keep the question open, the keys after
  // the answer (dropped once it is settled) would answer no instead.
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
    {by: 'a button, then Enter', input: ['key-y', 'Enter', 'key-n', 'key-enter'], answer: 'Yes'},
    {by: 'Space on a focused button', input: ['focus:key-y', ' ', 'Enter', 'n', 'Enter'], answer: 'Yes'},
    {by: 'keys, Tab moving the focus', input: ['focus:console', 'y', 'Tab', 'Shift+Tab', 'Enter', 'n', 'Enter'],
     answer: 'Yes'},
  ];
  const step = (name) => {
    if (name.startsWith('key-')) return browser.click(name);
    if (name.startsWith('focus:')) return browser.focus(name.slice('focus:'.length));
    if (name === 'Shift+Tab') return browser.pressShifted('Tab');
    return browser.press(name);
  };
  for (const {by, input, answer} of answers) {
    test(`the overwrite question, by ${by}: ${input.join(' ')} answers ${answer}`, async () => {
      const first = fixture('GAME.v64', 3 * block + 1, v64);
      const second = fixture('GAME.v64', 2 * block + 3, v64);
      const {saved} = await convertAtOnce(pageUrl, [first]);
      const earlier = savesDownloads ? await browser.waitForDownloads(saved, 1) : null;
      const before = savesDownloads ? await browser.downloadMark() : null;

      await browser.choose([second]);
      await page.waitForQuestion(browser, prompt);
      for (const name of input) await step(name);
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
        assert.equal(answered.notice, 'Nothing was converted, as the answer was no: GAME.z64 stays as it was.');
      }
      assert.equal(witnessRun.exitStatus, '0');
      assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64', 'witness.bin.swapped']);
      const kept = answer === 'Yes' ? second : first;
      assert.ok((await resultBytes('GAME.z64')).equals(swappedByDd(kept)), 'the result GAME.z64');
      if (savesDownloads) {
        const fresh = await browser.waitForDownloads(before, answer === 'Yes' ? 2 : 1);
        const replacement = fresh.filter(({bytes}) => !bytes.equals(swappedByDd(witness)));
        if (answer === 'Yes') {
          assert.equal(replacement.length, 1, 'one download for the replaced result');
          assert.ok(replacement[0].bytes.equals(swappedByDd(second)));
          // As the status line says: the browser keeps both files.
          assert.notEqual(replacement[0].name, earlier[0].name, 'the earlier download is not written over');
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
      const first = fixture('GAME.v64', 5, v64);
      const second = fixture('GAME.v64', faultSize, v64);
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

      // The dots before the fault depend on how far the page had read ahead,
      // and can run over several rows.
      const faultAt = faulted.lines.indexOf('Runtime error 100 at 0002:0002.');
      assert.match(faulted.lines.slice(4, faultAt).join(''), /^Working \.*$/);
      assert.deepEqual([...faulted.lines.slice(0, 4), ...faulted.lines.slice(faultAt)], [
        '',
        'Source opened...',
        `${prompt}Yes`,
        'Destination opened',
        'Runtime error 100 at 0002:0002.',
      ]);
      assert.equal(faulted.exitStatus, '100');
      assert.equal(faulted.bells, '0');
      assert.equal(faulted.notice, 'GAME.v64 could not be read to its end: it was changed or removed after it was ' +
          'chosen, so nothing was saved. Choose it again to convert it as it is now.');
      assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64', 'witness.bin.swapped']);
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

  // A file chosen while a run waits on its question is read when its own run
  // starts, as it is then, not as it was when chosen: removed meanwhile, it
  // ends with the read fault. The .7z chosen after it is told from an image
  // only after the image's first bytes are read, and its note shows when.
  test('a file chosen during a question and removed before its own run ends with the read fault', async () => {
    const first = fixture('GAME.v64', 5, v64);
    const {saved} = await convertAtOnce(pageUrl, [first]);
    if (savesDownloads) await browser.waitForDownloads(saved, 1);

    await browser.choose([fixture('GAME.v64', 7, v64)]);
    await page.waitForQuestion(browser, prompt);
    const later = fixture('LATER.v64', 9, v64);
    const other = path.join(path.dirname(later), 'other.7z');
    writeFileSync(other, Buffer.from([0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c]));
    await browser.choose([later, other]);
    await browser.waitFor(() => document.querySelectorAll('#archive-notes p').length === 1);
    rmSync(later);
    await browser.click('key-n');
    await browser.click('key-enter');
    const [, faulted] = await page.waitForRuns(browser, 3, 1);
    assert.equal(faulted.exitStatus, '100');
    assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64']);
  });

  // A browser that cannot hold a result refuses its Blob with an exception,
  // as Chromium does past its limit for Blobs: here, in a copy of the page
  // whose first script (before any of the page's own) begins with a Blob for
  // results that holds no more than a limit, counted over its parts, bytes or
  // Blobs. Past two blocks the result's one part fails; past 40 MiB, a result
  // of 48 MiB made of pieces of 32 MiB (where the engine reads in pieces) has
  // parts that each fit, and only the whole fails, at the close.
  const beyondTheLimit = [
    {limit: 2 * block, size: 2 * block + 1, dotRows: ['Working '], witness: 'small'},
    // 6,145 reads: 122 dots.
    {limit: 40 * mib, size: 48 * mib, dotRows: [`Working ${'.'.repeat(72)}`, '.'.repeat(50)], witness: 'beside'},
  ];
  for (const {limit, size, dotRows, witness: name} of beyondTheLimit) {
    test(`a result the browser cannot hold ends with the close fault and offers nothing: ${size} bytes past ${limit}`,
         async () => {
           const pageStart = '<script>';
           const limited = `${pageStart}
const KelvramBrowserBlob = Blob;
self.Blob = function Blob(parts, options) {
  if (options?.type === 'application/octet-stream' &&
      parts.reduce((sum, part) => sum + (part.byteLength ?? part.size ?? part.length), 0) > ${limit}) {
    throw new RangeError('Array buffer allocation failed');
  }
  return new KelvramBrowserBlob(parts, options);
};
`;
           const original = readFileSync(pagePath, 'utf8');
           assert.ok(original.includes(pageStart), 'the page has scripts of its own');
           const limitedPage = path.join(work.folder, 'limited.html');
           writeFileSync(limitedPage, original.replace(pageStart, limited));
           const tooLarge = fixture('large.v64', size, v64);
           const witness = fixture(`${name}.v64`, 5, v64);
           const {runs, saved} = await convertAtOnce(pathToFileURL(limitedPage).href, [tooLarge, witness]);
           assert.deepEqual(runs.map((run) => [run.lines, run.exitStatus]), [
             [['', 'Source opened...', 'Destination opened', ...dotRows, 'Runtime error 102 at 0001:000A.'], '102'],
             [convertedLines(['Working ']), '0'],
           ]);
           assert.equal(runs[0].notice,
                        'The result could not be kept in this browser\'s memory (it may be too large), so nothing was ' +
                            'saved.');
           assert.deepEqual(await browser.evaluate(page.resultNames), [`${name}.z64`]);
           assert.ok((await resultBytes(`${name}.z64`)).equals(swappedByDd(witness)));
           if (savesDownloads) {
             const offered = await browser.waitForDownloads(saved, 1);
             assert.deepEqual(offered.map(({name}) => name), [`${name}.z64`], 'the faulted run offers no download');
           }
         });
  }

  // Refused before anything is read: a sparse file, so that the test
  // writes nothing of its size.
  test('a file too large for the browser is refused with a sentence, and nothing offered', async () => {
    const huge = path.join(work.folder, `source-${++folderCount}`, 'huge.v64');
    mkdirSync(path.dirname(huge));
    writeRandomImage(huge, 8, v64);
    truncateSync(huge, (1 << 30) + 1);
    const witness = fixture('witness.v64', 9, v64);
    const {runs} = await convertAtOnce(pageUrl, [huge, witness]);
    assert.equal(runs[0].exitStatus, 'refused');
    assert.deepEqual(runs[0].lines, []);
    assert.equal(runs[0].notice, 'huge.v64 is 1024.0 MiB (1,073,741,825 bytes): more than this page converts in a ' +
        'browser\'s memory, which is 1 GiB (sixteen times the largest cartridge). Nothing was converted or offered.');
    assert.equal(runs[1].exitStatus, '0');
    assert.deepEqual(await browser.evaluate(page.resultNames), ['witness.z64']);
    // The batch's one result is handed over by itself.
    assert.deepEqual((await browser.evaluate(page.offeredDownloads)).map(({name}) => name), ['witness.z64']);
    assert.ok((await resultBytes('witness.z64')).equals(swappedByDd(witness)));
  });

  // Archives made here: a .zip of images (one deflated in a folder, one
  // known by its name alone, one damaged in storage, one whose headers
  // understate it, one in an archive of its own), a
  // folder entry and a text; a bomb of zeros that would expand past 1 GiB;
  // a .7z the page does not open.
  test('a .zip opens into its images, and a bomb or another kind of archive is refused', async () => {
    const image = fixture('MARIO.v64', 3 * block + 1, v64);
    const named = fixture('dump.bin', 101);
    const inner = fixture('LUIGI.v64', block, v64);
    const text = path.join(path.dirname(named), 'readme.txt');
    writeFileSync(text, 'not an image\n');
    const folder = path.join(work.folder, `source-${++folderCount}`);
    mkdirSync(folder);
    const more = writeZip(path.join(folder, 'more.zip'), [{name: 'LUIGI.v64', file: inner}]);
    const games = writeZip(path.join(folder, 'games.zip'), [
      {name: 'games/', folder: true}, {name: 'games/MARIO.v64', file: image}, {name: 'dump.bin', file: named},
      {name: 'readme.txt', file: text}, {name: 'broken.v64', file: image, flip: 100}, {name: 'more.zip', file: more},
      {name: 'understated.v64', file: image, stated: 4096},
    ]);
    const bomb = writeZip(path.join(folder, 'bomb.zip'), [0, 1, 2, 3, 4].map((index) => ({name: `z${index}.bin`, zeros: 250 * mib})));
    const other = path.join(folder, 'games.7z');
    writeFileSync(other, Buffer.from([0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c]));
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    await browser.choose([games, bomb, other]);
    const runs = await page.waitForRuns(browser, 3);
    assert.deepEqual(runs.map(({exitStatus}) => exitStatus), ['0', '0', '0']);
    assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#archive-notes p')].map((p) => p.textContent)), [
      'games.zip: 3 images to convert; left out: readme.txt: not an image; broken.v64: damaged (its bytes do not ' +
          'match its CRC-32); understated.v64: damaged (it expands past the 4,096 bytes its headers give).',
      'bomb.zip would expand to 1250.0 MiB (1,310,720,000 bytes), more than this page converts in a browser\'s ' +
          'memory (1 GiB): nothing in it was converted.',
      'games.7z is an archive of a kind this page does not open (only .zip): nothing in it was converted. Unpack ' +
          'it first, then choose what it holds.',
    ]);
    assert.deepEqual(await browser.evaluate(page.resultNames), ['games/MARIO.z64', 'dump.bin.swapped', 'more.zip/LUIGI.z64']);
    assert.ok((await resultBytes('games/MARIO.z64')).equals(swappedByDd(image)));
    assert.ok((await resultBytes('more.zip/LUIGI.z64')).equals(swappedByDd(inner)));
    assert.ok((await resultBytes('dump.bin.swapped')).equals(swappedByDd(named)));
  });

  // Images of one name from two folders of an archive keep their folders,
  // and two of one name in a drop that gives no folders are numbered, as
  // a browser numbers its downloads: no question inside a batch. Across
  // batches the question says where the earlier copy is, and "Yes to all"
  // or "No to all", by keyboard, answers the rest of the batch alike.
  test('every image of a batch has a name of its own; a later batch\'s questions are answered at once', async () => {
    const firsts = [fixture('Same.v64', block + 3, v64), fixture('Same.v64', block + 5, v64)];
    const seconds = [fixture('Same.v64', 7, v64), fixture('Same.v64', 9, v64)];
    const marios = [fixture('Mario.v64', 11, v64), fixture('Mario.v64', 13, v64)];
    const asDropped = marios.map((source) => ({name: 'Mario.v64', base64: readFileSync(source).toString('base64')}));
    const folders = ['x/Same.z64', 'y/Same.z64'];
    const numbered = ['Mario.z64', 'Mario (1).z64'];
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    const saved = savesDownloads ? await browser.downloadMark() : null;

    await browser.choose([sameNamesZip(...firsts)]);
    assert.equal(await page.waitForQuestionOrRuns(browser, 2), false, 'no question within a batch');
    assert.deepEqual(await browser.evaluate(page.resultNames), folders);
    await browser.click('save-all-1');
    await browser.waitFor(() => window.kelvramTestOffered.length > 0);
    const [offered] = await browser.evaluate(page.offeredDownloads);
    assert.equal(offered.name, 'kelvram-batch-1.zip');
    const archive = savesDownloads ? (await browser.waitForDownloads(saved, 1))[0].bytes :
                                     await browser.readResult(offered.href);
    const members = zipMembers(archive);
    assert.deepEqual(members.map(({name}) => name), folders);
    for (const [index, {bytes}] of members.entries()) assert.ok(bytes.equals(swappedByDd(firsts[index])), folders[index]);

    await browser.evaluate(dropFiles, '#drop-zone', asDropped);
    assert.equal(await page.waitForQuestionOrRuns(browser, 4), false, 'no question within a batch');
    assert.deepEqual(await browser.evaluate(page.resultNames), [...folders, ...numbered]);
    for (const [index, name] of numbered.entries()) assert.ok((await resultBytes(name)).equals(swappedByDd(marios[index])));
    // A result's own link hands it over under its own name, which the
    // browser numbers beside a file of that name.
    assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#results a')].map((a) => a.download)),
                     ['Same.z64', 'Same.z64', 'Mario.z64', 'Mario (1).z64']);

    const toAll = ' "Yes to all" or "No to all" answers this question and the rest of its batch\'s alike. Enter answers no.';
    await browser.choose([sameNamesZip(...seconds)]);
    await page.waitForQuestion(browser, prompt);
    assert.equal(await browser.evaluate(page.noticeText), 'x/Same.z64 is already among this page\'s results. Y ' +
        'replaces that entry of the list with this conversion of Same.v64; the copy handed to the browser in its ' +
        `batch's archive stays in its downloads, beside the new one. N keeps the entry as it is.${toAll}`);
    await browser.focus('key-yes-all');
    await browser.press('Enter');
    const replaced = await page.waitForRuns(browser, 6, 4);
    assert.deepEqual(replaced.map(({lines}) => lines), folders.map(() => convertedLines(['Working '], [`${prompt}Yes`])));
    for (const [index, name] of folders.entries()) assert.ok((await resultBytes(name)).equals(swappedByDd(seconds[index])));

    await browser.evaluate(dropFiles, '#drop-zone', asDropped);
    await page.waitForQuestion(browser, prompt);
    assert.equal(await browser.evaluate(page.noticeText), 'Mario.z64 is already among this page\'s results. Y ' +
        'replaces that entry of the list with this conversion of Mario.v64; it has not been handed to the browser, ' +
        `so a yes lets it go unsaved. N keeps the entry as it is.${toAll}`);
    await browser.focus('key-no-all');
    await browser.press(' ');
    const declined = await page.waitForRuns(browser, 8, 6);
    assert.deepEqual(declined.map(({lines}) => lines.slice(-2)), numbered.map(() => [`${prompt}No`, 'Exiting...']));
    for (const [index, name] of numbered.entries()) assert.ok((await resultBytes(name)).equals(swappedByDd(marios[index])));
    assert.equal(await browser.evaluate(() => document.getElementById('key-yes-all').hidden), true);
  });

  // Files chosen from a folder's tree (as a chooser for folders gives
  // them) keep their folders. The browser's own chooser gives no folders
  // here, so the path is a stand-in on the Files it gives, by their size.
  test('chosen files keep the folders the browser names for them', async () => {
    const sources = [fixture('Mario.v64', 17, v64), fixture('Mario.v64', 19, v64)];
    await browser.open(pageUrl);
    await browser.evaluate(() => {
      const paths = {17: 'games/a/Mario.v64', 19: 'games/b/Mario.v64'};
      Object.defineProperty(File.prototype, 'webkitRelativePath', {configurable: true, get() { return paths[this.size] ?? ''; }});
    });
    await page.startRunLog(browser);
    await browser.choose(sources);
    assert.equal(await page.waitForQuestionOrRuns(browser, 2), false, 'no question within a batch');
    assert.deepEqual(await browser.evaluate(page.resultNames), ['games/a/Mario.z64', 'games/b/Mario.z64']);
    for (const [index, name] of ['games/a/Mario.z64', 'games/b/Mario.z64'].entries()) {
      assert.ok((await resultBytes(name)).equals(swappedByDd(sources[index])), name);
    }
  });

  const saveAllButtons = () => [...document.querySelectorAll('#save-all button')].map((b) => `${b.id}: ${b.textContent}`);

  // A batch whose other run was declined hands its one result over alone,
  // and says so; the page's archives are numbered by the archives it
  // offers, not by the runs or choices before them.
  test('a batch left with one result hands it over alone; the page\'s first archive is numbered 1', async () => {
    await convertAtOnce(pageUrl, [fixture('GAME.v64', block + 1, v64)]);
    await browser.choose([fixture('GAME.v64', 5, v64), fixture('other.v64', 7, v64)]);
    await page.waitForQuestion(browser, prompt);
    await browser.press('Enter');
    await page.waitForRuns(browser, 3);
    assert.equal(await browser.evaluate(page.noticeText), 'other.z64 is handed to the browser as a download.');
    assert.deepEqual(await browser.evaluate(page.resultStates), ['offered', 'offered']);
    assert.deepEqual((await browser.evaluate(page.offeredDownloads)).map(({name}) => name), ['GAME.z64', 'other.z64']);
    // A choice with nothing to convert.
    const other = path.join(work.folder, `source-${++folderCount}.7z`);
    writeFileSync(other, Buffer.from([0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c]));
    await browser.choose([other]);
    await browser.waitFor(() => document.querySelectorAll('#archive-notes p').length === 1);
    await browser.choose([fixture('a.v64', 9, v64), fixture('b.v64', 11, v64)]);
    await page.waitForRuns(browser, 5);
    assert.deepEqual(await browser.evaluate(saveAllButtons), ['save-all-1: Save all as kelvram-batch-1.zip']);
  });

  // A failed archive hands nothing over and keeps every result held for
  // its link; two clicks before the first is done make one archive; a
  // batch too large for one archive is offered none. The failure and the
  // size are stand-ins: no test can hold 4 GiB.
  test('Save all: a failure hands nothing over, a double click makes one archive, a batch too large gets none',
       async () => {
         const failing = ['A.v64', 'B.v64'].map((name, index) => fixture(name, block + index, v64));
         await convertAtOnce(pageUrl, failing);
         await browser.evaluate(() => {
           window.kelvramTestStream = Blob.prototype.stream;
           Blob.prototype.stream = () => { throw new Error('a stand-in for a Blob the browser cannot read'); };
         });
         await browser.click('save-all-1');
         await browser.waitFor(() => document.querySelector('#save-all button') === null);
         await browser.evaluate(() => { Blob.prototype.stream = window.kelvramTestStream; });
         assert.equal(await browser.evaluate(page.noticeText), 'kelvram-batch-1.zip could not be made in this ' +
             'browser\'s memory, so nothing was handed over: each result of its batch is still held in this page, ' +
             'and its own link hands it over.');
         assert.deepEqual(await browser.evaluate(page.resultStates), ['unarchived', 'unarchived']);
         assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#results li')]
             .map((item) => item.lastElementChild.textContent)), failing.map(() => 'Held in this page, as ' +
             'kelvram-batch-1.zip could not be made: its link hands it over.'));
         assert.deepEqual(await browser.evaluate(page.offeredDownloads), []);
         for (const [index, name] of ['A.z64', 'B.z64'].entries()) {
           assert.ok((await resultBytes(name)).equals(swappedByDd(failing[index])), `${name} still held`);
         }

         await browser.choose(['C.v64', 'D.v64'].map((name, index) => fixture(name, 3 + index, v64)));
         await page.waitForRuns(browser, 4);
         await browser.evaluate(() => {
           const button = document.getElementById('save-all-2');
           button.click();
           button.click();
         });
         await browser.waitFor(() => document.querySelector('#save-all button') === null);
         await browser.choose([fixture('E.v64', 5, v64)]);
         await page.waitForRuns(browser, 5);
         assert.deepEqual((await browser.evaluate(page.offeredDownloads)).map(({name}) => name),
                          ['kelvram-batch-2.zip', 'E.z64']);

         await browser.evaluate(() => {
           const size = Object.getOwnPropertyDescriptor(Blob.prototype, 'size');
           window.kelvramTestSize = size;
           Object.defineProperty(Blob.prototype, 'size', {
             configurable: true,
             get() { return !(this instanceof File) && this.type === 'application/octet-stream' ? 3 * 2 ** 30 : size.get.call(this); },
           });
         });
         await browser.choose(['F.v64', 'G.v64'].map((name, index) => fixture(name, 7 + index, v64)));
         await page.waitForRuns(browser, 7);
         await browser.evaluate(() => { Object.defineProperty(Blob.prototype, 'size', window.kelvramTestSize); });
         assert.equal(await browser.evaluate(page.noticeText), 'The batch is done: its 2 results are held in this ' +
             'page, too large together for one archive (4 GiB at most): each result\'s own link hands over that one.');
         assert.deepEqual(await browser.evaluate(saveAllButtons), []);
       });

  // One file alone is handed over at once and let go; a click on its link
  // converts it again, without a question, and hands it over again.
  test('a result handed over is let go, and its link converts it again', async () => {
    const source = fixture('GAME.v64', 2 * block + 5, v64);
    const {saved} = await convertAtOnce(pageUrl, [source]);
    if (savesDownloads) await browser.waitForDownloads(saved, 1);
    const first = await browser.evaluate(page.resultHref, 'GAME.z64');
    assert.deepEqual(await browser.evaluate(page.resultStates), ['offered']);
    assert.equal(await browser.evaluate(page.urlAnswers, first), false, 'let go once handed over');
    const before = savesDownloads ? await browser.downloadMark() : null;

    await browser.clickSelector('#results a');
    const [again] = await page.waitForRuns(browser, 2, 1);
    assert.deepEqual(again.lines, convertedLines(['Working ']), 'no question: it takes its own place');
    assert.equal(again.notice, 'GAME.z64 is converted and handed to the browser as a download.');
    assert.deepEqual(await browser.evaluate(page.resultNames), ['GAME.z64']);
    assert.deepEqual(await browser.evaluate(page.resultStates), ['offered']);
    const offered = await browser.evaluate(page.offeredDownloads);
    assert.deepEqual(offered.map(({name}) => name), ['GAME.z64', 'GAME.z64']);
    assert.ok((await browser.readResult(offered[1].href)).equals(swappedByDd(source)));
    if (savesDownloads) {
      const [download] = await browser.waitForDownloads(before, 1);
      assert.ok(download.bytes.equals(swappedByDd(source)), 'the download of the second click');
    }
  });

  // Held results: one replaced by a later batch (its old Blob let go, the
  // archive of its first batch without it), then the list cleared.
  test('a replaced result\'s old link is let go, and clearing the list lets every one go', async () => {
    const firsts = ['A.v64', 'B.v64'].map((name) => fixture(name, block + 7, v64));
    await convertAtOnce(pageUrl, firsts);
    const oldA = await browser.evaluate(page.resultHref, 'A.z64');
    const newA = fixture('A.v64', 11, v64);
    await browser.choose([newA, fixture('C.v64', 13, v64)]);
    await page.waitForQuestion(browser, prompt);
    await browser.press('y');
    await browser.press('Enter');
    await page.waitForRuns(browser, 4);
    assert.equal(await browser.evaluate(page.urlAnswers, oldA), false, 'the replaced result is let go');
    const held = await Promise.all(['A.z64', 'B.z64', 'C.z64'].map((name) => browser.evaluate(page.resultHref, name)));
    for (const href of held) assert.equal(await browser.evaluate(page.urlAnswers, href), true, 'still held');
    assert.ok((await resultBytes('A.z64')).equals(swappedByDd(newA)));
    assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#save-all button')].map((b) => b.id)),
                     ['save-all-1', 'save-all-2']);

    await browser.click('clear');
    assert.deepEqual(await browser.evaluate(page.resultNames), []);
    assert.equal(await browser.evaluate(() => document.querySelector('#save-all').childElementCount), 0);
    assert.equal(await browser.evaluate(page.noticeText), 'The list is cleared: this page holds no result.');
    for (const href of held) assert.equal(await browser.evaluate(page.urlAnswers, href), false, 'let go');
    assert.equal(await browser.evaluate(() => document.getElementById('clear').disabled), true);
  });

  // Opens the page with GAME.z64 among its results, and chooses GAME.v64
  // again, so that the overwrite question waits.
  async function overwriteQuestion() {
    const first = fixture('GAME.v64', block + 1, v64);
    await convertAtOnce(pageUrl, [first]);
    const second = fixture('GAME.v64', 6, v64);
    await browser.choose([second]);
    await page.waitForQuestion(browser, prompt);
    return {first, second};
  }

  // Keys made in the page reach its handlers but do nothing in the browser,
  // so shortcuts can be seen left alone without a reload or a zoom.
  function dispatchKeys(keys) {
    return keys.map(({key, ...modifiers}) => {
      const event = new KeyboardEvent('keydown', {key, ...modifiers, bubbles: true, cancelable: true});
      (document.activeElement ?? document.body).dispatchEvent(event);
      return event.defaultPrevented;
    });
  }

  // The browser's own keys: each would blank the letter or settle a
  // question if the page took it.
  const browserKeys = [
    {key: 'r', ctrlKey: true}, {key: 'r', metaKey: true}, {key: 'F5'}, {key: 'F12'}, {key: '=', ctrlKey: true},
    {key: '-', ctrlKey: true}, {key: 'f', ctrlKey: true}, {key: 'l', ctrlKey: true}, {key: 'c', ctrlKey: true},
    {key: 'c', metaKey: true}, {key: 'ArrowLeft', altKey: true}, {key: 'Tab'}, {key: 'Tab', shiftKey: true},
    {key: 'Enter', metaKey: true}, {key: 'Enter', ctrlKey: true}, {key: 'n', altKey: true},
    // Keys an input method is composing with belong to it.
    {key: 'n', isComposing: true}, {key: 'Backspace', isComposing: true}, {key: 'Enter', isComposing: true},
  ];

  // The chooser is a control like Help: Space opens it (the browser's own
  // chooser, which the test cancels), and types nothing into the question.
  test('Space on the chooser during a question opens the chooser, and leaves the letter', {
    skip: (engine === 'webkit' && 'WebKit\'s WebDriver tells nothing of a file chooser opened') ||
        (engine === 'firefox' && 'Firefox under automation told of no chooser opened by Space, as it gave the Help ' +
            'button no click for it'),
  }, async () => {
    await overwriteQuestion();
    await browser.focus('source');
    await browser.pressOpeningChooser(' ');
    await browser.press('Enter');
    const [answered] = await page.waitForRuns(browser, 2, 1);
    assert.deepEqual(answered.lines, ['', 'Source opened...', `${prompt}No`, 'Exiting...']);
  });

  // Held in the middle of its run, the page's answers to its worker held
  // back: no key is kept from the browser, the question's letters and
  // Enter among them, as nothing asks.
  test('while a conversion runs, the browser keeps its own keys', async () => {
    const source = fixture('long.v64', 64 * mib + 3 * block, v64);
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    await browser.evaluate(page.holdAnswers);
    await browser.choose([source]);
    await browser.waitFor(() => window.kelvramTestHeldAnswers.length > 0 && document.body.dataset.state === 'running');
    const keys = [...browserKeys, {key: 'y'}, {key: 'N', shiftKey: true}, {key: 'Enter'}, {key: ' '}, {key: 'Escape'},
      {key: 'Backspace'}];
    assert.deepEqual(await browser.evaluate(dispatchKeys, keys), keys.map(() => false));
    await browser.focus('console');
    await browser.press('Tab');
    assert.notEqual(await browser.evaluate(() => document.activeElement?.id), 'console', 'Tab moves the focus');
    assert.equal(await browser.evaluate(() => document.body.dataset.state), 'running', 'still in the middle');
    await browser.evaluate(page.releaseAnswers);
    const [run] = await page.waitForRuns(browser, 1);
    assert.deepEqual(run.lines, convertedLines([`Working ${'.'.repeat(72)}`, '.'.repeat(80), '.'.repeat(11)]));
    assert.ok((await resultBytes('long.z64')).equals(swappedByDd(source)));
  });

  // Space on a focused control is the browser's press of it, as anywhere,
  // and types nothing into the question. Under its automation Firefox gave
  // the Help button no click for a Space the page left to it.
  test('Space on the Help button during a question presses it, and leaves the letter',
       {skip: engine === 'firefox' && 'Firefox under automation clicked no button for Space'}, async () => {
    await overwriteQuestion();
    await browser.focus('help');
    await browser.press(' ');
    await browser.press('Enter');
    const [answered] = await page.waitForRuns(browser, 2, 1);
    assert.deepEqual(answered.lines, ['', 'Source opened...', `${prompt}No`, 'Exiting...']);
    // The help screen's run was queued by the press, and starts as the
    // answered one ends.
    assert.notEqual(await browser.evaluate(() => window.kelvramTestRuns.length < 3 && document.body.dataset.state),
                    'idle', 'Help was pressed');
    const [help] = await page.waitForRuns(browser, 3, 2);
    assert.ok(help.text.includes('KELVRAM 1.0 - Doctor V64 word swapper'), 'the help screen');
  });

  test('while the question waits, the browser keeps its own keys', async () => {
    const {second} = await overwriteQuestion();
    assert.equal(await browser.evaluate(page.noticeText),
                 'GAME.z64 is already among this page\'s results. Y replaces that entry of the list with this ' +
                     'conversion of GAME.v64; the copy handed to the browser stays in its downloads, beside the new ' +
                     'one. N keeps the entry as it is. Enter answers no.');
    await page.startLiveRegionLog(browser);
    await browser.press('Escape');
    await page.waitForLetter(browser, ' ');
    assert.match(await browser.evaluate(page.noticeText), /The letter is blank: type Y or N, then press Enter\.$/);
    await browser.press('y');
    await page.waitForLetter(browser, 'Y');
    assert.match(await browser.evaluate(page.noticeText), /Enter answers yes\.$/);
    // At each key only the sentence on the keys is read out again, not
    // what the question is about.
    assert.deepEqual((await browser.evaluate(page.liveRegionLog)).said, [
      {region: 'notice', text: 'The letter is blank: type Y or N, then press Enter.'},
      {region: 'notice', text: 'Enter answers yes.'},
    ]);

    assert.deepEqual(await browser.evaluate(dispatchKeys, browserKeys), browserKeys.map(() => false),
                     'no browser key is kept from the browser');
    // The keys reach the page: one the question reads is taken from the
    // browser (and blanks nothing, being the letter shown).
    assert.deepEqual(await browser.evaluate(dispatchKeys, [{key: 'Y', shiftKey: true}]), [true]);

    await browser.focus('console');
    await browser.press('Tab');
    const tabbed = await browser.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
    assert.notEqual(tabbed, 'console', 'Tab moves the focus');
    await browser.pressShifted('Tab');
    assert.equal(await browser.evaluate(() => document.activeElement?.id), 'console', 'Shift+Tab moves it back');

    // Still Y: Enter settles yes, and the keys after it are dropped.
    await browser.press('Enter');
    await browser.press('n');
    await browser.press('Enter');
    const [answered] = await page.waitForRuns(browser, 2, 1);
    assert.deepEqual(answered.lines, convertedLines(['Working '], [`${prompt}Yes`]));
    assert.ok((await resultBytes('GAME.z64')).equals(swappedByDd(second)));
  });

  // A result named by its source's extension alone would take the place of
  // one that holds a real order.
  test('a result that holds neither order takes no real order\'s name', async () => {
    const plain = fixture('game.z64', block, {order: 'plain', title: 'PLAIN'});
    await convertAtOnce(pageUrl, [plain]);
    const little = fixture('game.n64', block + 5, {order: 'little'});
    const misnamed = fixture('game.n64', 7, v64);
    await browser.choose([little, misnamed]);
    assert.ok(await page.waitForQuestionOrRuns(browser, 2), 'the little-endian question');
    const notice = await browser.evaluate(page.noticeText);
    await browser.press('y');
    await browser.press('Enter');
    const [converted, renamed] = await page.waitForRuns(browser, 3, 1);
    assert.equal(notice, 'game.n64 begins 40 12 37 80, as a little-endian .N64 image does: swapping its words will ' +
        'not give the plain order. Y converts it anyway, to game.n64.swapped; N stops. Enter answers no.');
    assert.deepEqual(converted.lines, [
      '',
      'Source opened...',
      'Source looks like a little-endian .N64 image: the word swap will not give plain ',
      'byte order.',
      'Convert anyway [Y/N]? Yes',
      'Destination opened',
      'Working ',
      'Finished!',
    ]);
    assert.deepEqual(renamed.lines, convertedLines(['Working ']));
    await page.waitForResultFacts(browser);
    const facts = await browser.evaluate(page.resultFacts);
    assert.deepEqual(facts.map(({name, order, title}) => ({name, order, title})), [
      {name: 'game.v64', order: 'v64', title: 'PLAIN'},
      {name: 'game.n64.swapped', order: 'other', title: ''},
      {name: 'game.z64', order: 'plain', title: ''},
    ]);
    for (const [name, source] of [['game.v64', plain], ['game.n64.swapped', little], ['game.z64', misnamed]]) {
      assert.ok((await resultBytes(name)).equals(swappedByDd(source)), name);
    }
  });

  // A drop is made in the page: a file of the test's bytes in a DataTransfer.
  function dropOn(selector, name, base64) {
    const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    const target = document.querySelector(selector);
    const over = new DragEvent('dragover', {dataTransfer: transfer, bubbles: true, cancelable: true});
    target.dispatchEvent(over);
    target.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    return over.defaultPrevented;
  }

  function dropFiles(selector, files) {
    const transfer = new DataTransfer();
    for (const {name, base64} of files) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (character) => character.charCodeAt(0))], name));
    }
    document.querySelector(selector).dispatchEvent(
        new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }

  test('several files dropped at once are one batch, and all convert', async () => {
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    const sources = ['a.v64', 'b.v64', 'c.v64'].map((name, index) => fixture(name, block + index, v64));
    await browser.evaluate(dropFiles, '#drop-zone',
                           sources.map((source) => ({name: path.basename(source),
                                                     base64: readFileSync(source).toString('base64')})));
    const runs = await page.waitForRuns(browser, sources.length);
    assert.deepEqual(runs.map(({exitStatus}) => exitStatus), ['0', '0', '0']);
    assert.deepEqual(await browser.evaluate(page.resultNames), ['a.z64', 'b.z64', 'c.z64']);
    assert.deepEqual(await browser.evaluate(page.resultStates), ['held', 'held', 'held']);
    assert.equal(await browser.evaluate(() => document.querySelector('#save-all button')?.textContent),
                 'Save all as kelvram-batch-1.zip');
    for (const [index, source] of sources.entries()) {
      assert.ok((await resultBytes(['a.z64', 'b.z64', 'c.z64'][index])).equals(swappedByDd(source)));
    }
  });

  // A drag that crosses from the zone onto its label and back leaves and
  // enters elements on the way; only leaving the page ends the highlight.
  function dragAcross() {
    const zone = document.getElementById('drop-zone');
    const label = zone.querySelector('label');
    const transfer = new DataTransfer();
    const highlit = [];
    for (const [target, type, relatedTarget] of [[zone, 'dragover', null], [zone, 'dragleave', label],
      [label, 'dragover', null], [label, 'dragleave', zone], [zone, 'dragleave', null]]) {
      target.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true, relatedTarget}));
      highlit.push(zone.classList.contains('over'));
    }
    return highlit;
  }

  test('the drop highlight stays while the pointer crosses the zone\'s children', async () => {
    await browser.open(pageUrl);
    assert.deepEqual(await browser.evaluate(dragAcross), [true, true, true, true, false]);
  });

  test('a file dropped anywhere on the page is converted', async () => {
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    const targets = ['h1', '#console', '#results'];
    const sources = targets.map((_, index) => fixture(`drop-${index}.v64`, block + index, v64));
    for (const [index, target] of targets.entries()) {
      const taken = await browser.evaluate(dropOn, target, path.basename(sources[index]),
                                           readFileSync(sources[index]).toString('base64'));
      assert.equal(taken, true, `dragover on ${target} is taken, so the browser does not open the file`);
    }
    const runs = await page.waitForRuns(browser, targets.length);
    assert.deepEqual(runs.map(({exitStatus}) => exitStatus), targets.map(() => '0'));
    assert.deepEqual(await browser.evaluate(page.resultNames), ['drop-0.z64', 'drop-1.z64', 'drop-2.z64']);
    for (const [index, source] of sources.entries()) {
      assert.ok((await resultBytes(`drop-${index}.z64`)).equals(swappedByDd(source)));
    }
  });

  // Folders dragged from the system onto the page opened from disk,
  // through CDP's drag events: Chromium gives their entries there but
  // refuses to read them, and their handles read them; a file dropped
  // beside them is converted in the same batch. Images of one name keep
  // the folders they came from.
  test('folders dropped on the page opened from disk have their images converted, with a file beside them', {
    skip: engine !== 'chromium' && 'drags from the system are made through Chromium\'s CDP',
  }, async () => {
    const parent = path.join(work.folder, `source-${++folderCount}`);
    const inside = ['a', 'b'].map((name, index) => {
      mkdirSync(path.join(parent, name), {recursive: true});
      return writeRandomImage(path.join(parent, name, 'Mario.v64'), 9 + index, v64);
    });
    const beside = fixture('Mario.v64', block + 3, v64);
    await browser.open(pageUrl);
    await page.startRunLog(browser);
    await browser.dropPaths('#drop-zone', [...['a', 'b'].map((name) => path.join(parent, name)), beside]);
    assert.equal(await page.waitForQuestionOrRuns(browser, 3), false, 'no question within a batch');
    const runs = await page.waitForRuns(browser, 3);
    assert.deepEqual(runs.map(({exitStatus}) => exitStatus), ['0', '0', '0']);
    assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#archive-notes p')].map((p) => p.textContent)),
                     ['a (a folder): 1 image to convert.', 'b (a folder): 1 image to convert.']);
    const names = ['a/Mario.z64', 'b/Mario.z64', 'Mario.z64'];
    assert.deepEqual(await browser.evaluate(page.resultNames), names);
    for (const [index, source] of [...inside, beside].entries()) {
      assert.ok((await resultBytes(names[index])).equals(swappedByDd(source)), names[index]);
    }
  });

  test('leaving the page while a question waits asks first', {
    skip: engine === 'webkit' && 'WebKit\'s WebDriver accepts the question before leaving unseen',
  }, async () => {
    const {second} = await overwriteQuestion();
    // A click: a browser asks only on a page the user has done something in.
    await browser.click('key-y');
    assert.equal(await browser.reloadDecliningToLeave(), true, 'asked before leaving');
    await browser.press('Enter');
    const [answered] = await page.waitForRuns(browser, 2, 1);
    assert.deepEqual(answered.lines, convertedLines(['Working '], [`${prompt}Yes`]), 'the question still waited');
    assert.ok((await resultBytes('GAME.z64')).equals(swappedByDd(second)));
    const asked = browser.leavingQuestions();
    await browser.open(pageUrl);
    assert.equal(browser.leavingQuestions(), asked, 'nothing asked once every run has ended');
    assert.equal(await browser.evaluate(() => document.body.dataset.runs), '0');
  });

  test('leaving the page while results are held asks first', {
    skip: engine === 'webkit' && 'WebKit\'s WebDriver accepts the question before leaving unseen',
  }, async () => {
    await convertAtOnce(pageUrl, ['A.v64', 'B.v64'].map((name) => fixture(name, 9, v64)));
    await browser.click('console');
    assert.equal(await browser.reloadDecliningToLeave(), true, 'asked before leaving');
    assert.deepEqual(await browser.evaluate(page.resultStates), ['held', 'held']);
    await browser.click('save-all-1');
    await browser.waitFor(() => document.querySelector('#save-all button') === null);
    const asked = browser.leavingQuestions();
    await browser.open(pageUrl);
    assert.equal(browser.leavingQuestions(), asked, 'nothing asked once every result is handed over');
  });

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

  // A folder dragged from the system onto a served page, through CDP's
  // drag events: the browser gives its entries, and the images under it
  // are converted as one batch.
  test('a dropped folder\'s images are converted, the rest named as left out', {
    skip: engine !== 'chromium' && 'drags from the system are made through Chromium\'s CDP',
  }, async () => {
    const folder = path.join(work.folder, `source-${++folderCount}`, 'games');
    mkdirSync(path.join(folder, 'sub'), {recursive: true});
    const image = writeRandomImage(path.join(folder, 'MARIO.v64'), 2 * block + 1, v64);
    const named = writeRandomImage(path.join(folder, 'sub', 'dump.bin'), 77);
    writeFileSync(path.join(folder, 'readme.txt'), 'not an image\n');
    await browser.open(`${server.origin}/kelvram.html`);
    await page.startRunLog(browser);
    await browser.dropPaths('#drop-zone', [folder]);
    const runs = await page.waitForRuns(browser, 2);
    assert.deepEqual(runs.map(({exitStatus}) => exitStatus), ['0', '0']);
    assert.deepEqual(await browser.evaluate(() => [...document.querySelectorAll('#archive-notes p')].map((p) => p.textContent)),
                     ['games (a folder): 2 images to convert; left out: games/readme.txt: not an image.']);
    assert.deepEqual(await browser.evaluate(page.resultNames), ['games/MARIO.z64', 'games/sub/dump.bin.swapped']);
    assert.deepEqual(await browser.evaluate(page.resultStates), ['held', 'held'], 'one batch, for one Save all');
    assert.ok((await resultBytes('games/MARIO.z64')).equals(swappedByDd(image)));
    assert.ok((await resultBytes('games/sub/dump.bin.swapped')).equals(swappedByDd(named)));
  });
});

// Writing into a chosen folder, where the browser has the picker
// (Chromium): served, as the private file system the stand-in picker
// gives needs a secure origin, which the loopback is.
describe(`${engine}, writing results into a folder`, () => {
  let server;
  let url;
  before(async () => {
    const folder = path.join(work.folder, 'folder-site');
    mkdirSync(folder);
    copyFileSync(pagePath, path.join(folder, 'kelvram.html'));
    server = await startStaticServer(folder);
    url = `${server.origin}/kelvram.html`;
    browser.allowOrigin(server.origin);
  });
  after(async () => server?.stop());

  test('the folder is offered only where the browser has a folder picker', async () => {
    await browser.open(url);
    const offered = await browser.evaluate(() => [typeof showDirectoryPicker === 'function',
                                                  !document.getElementById('choose-folder').hidden]);
    assert.deepEqual(offered, engine === 'chromium' ? [true, true] : [false, false]);
  });

  const base64Of = (file) => readFileSync(file).toString('base64');

  test('each result is written into the chosen folder as it is made, a name there already asked about first', {
    skip: engine !== 'chromium' && 'only Chromium has a folder picker',
  }, async () => {
    const picker = await browser.addInitScript(page.pickPrivateFolder);
    try {
      await browser.open(url);
      const old = fixture('old.z64', 21);
      await browser.evaluate(page.fillPrivateFolder, [{name: 'GAME.z64', base64: base64Of(old)},
                                                       {name: 'BLOCKED.z64', folder: true}]);
      await page.startRunLog(browser);
      await browser.click('choose-folder');
      await browser.waitFor(() => document.getElementById('notice').textContent !== '');
      assert.equal(await browser.evaluate(page.noticeText), 'Each result from now on is written into the folder ' +
          'chosen as it is made, under its own name; a name the folder has already is asked about first.');
      assert.equal(await browser.evaluate(() => document.getElementById('choose-folder').textContent),
                   'Stop writing into chosen');

      // A batch: one new name, one the folder has as a file (yes writes
      // over it), one it has as a folder (yes, and the write fails).
      const sources = ['new.v64', 'GAME.v64', 'BLOCKED.v64'].map((name, index) => fixture(name, 3 * block + index, v64));
      await browser.choose(sources);
      await page.waitForQuestion(browser, prompt);
      assert.equal(await browser.evaluate(page.noticeText), 'GAME.z64 is already in the folder chosen. Y writes ' +
          'this conversion of GAME.v64 over it once the conversion is complete; N leaves it as it is. "Yes to all" or ' +
          '"No to all" answers this question and the rest of its batch\'s alike. Enter answers no.');
      await browser.press('y');
      await browser.press('Enter');
      // The next question once this run has ended: until then its own
      // prompt may still be shown with its N.
      await page.waitForRuns(browser, 2);
      await page.waitForQuestion(browser, prompt);
      await browser.press('y');
      await browser.press('Enter');
      const runs = await page.waitForRuns(browser, 3);
      assert.deepEqual(runs.map(({exitStatus}) => exitStatus), ['0', '0', '0']);
      const batchDone = 'The batch is done: 2 of its results are written into the folder chosen. 1 could not be ' +
          'written: it is said so under Results and held in this page for its link.';
      await browser.waitFor((wanted) => document.getElementById('notice').textContent === wanted, batchDone);

      const written = await browser.evaluate(page.privateFolderEntries);
      assert.deepEqual(written.map(({name, folder}) => ({name, folder})), [
        {name: 'BLOCKED.z64', folder: true}, {name: 'GAME.z64', folder: undefined}, {name: 'new.z64', folder: undefined},
      ], 'the results under their own names, and no file of the browser\'s own left beside them');
      assert.ok(Buffer.from(written[1].base64, 'base64').equals(swappedByDd(sources[1])), 'GAME.z64, written over');
      assert.ok(Buffer.from(written[2].base64, 'base64').equals(swappedByDd(sources[0])), 'new.z64');
      assert.deepEqual(await browser.evaluate(page.resultStates), ['written', 'written', 'unwritten']);
      const states = await browser.evaluate(() => [...document.querySelectorAll('#results li')]
          .map((item) => item.lastElementChild.textContent));
      assert.deepEqual(states, [
        'Written into the folder chosen; this page no longer holds it: its link converts new.v64 again.',
        'Written into the folder chosen; this page no longer holds it: its link converts GAME.v64 again.',
        'BLOCKED.z64 is converted, but could not be written into the folder chosen: the folder holds a folder of ' +
            'that name, and what the folder held under that name stays as it was. This page holds it: its link ' +
            'hands it to the browser as a download.',
      ]);
      const hrefs = await Promise.all(['new.z64', 'GAME.z64', 'BLOCKED.z64'].map((name) => browser.evaluate(page.resultHref, name)));
      assert.deepEqual(await Promise.all(hrefs.map((href) => browser.evaluate(page.urlAnswers, href))), [false, false, true],
                       'a written result is let go, one not written is held');
      assert.ok((await resultBytes('BLOCKED.z64')).equals(swappedByDd(sources[2])));
      assert.deepEqual(await browser.evaluate(page.offeredDownloads), [], 'nothing handed to the browser');
      assert.equal(await browser.evaluate(() => document.querySelector('#save-all button')), null);

      // A no leaves the folder's file as it was; one file alone is said
      // written once it is.
      await browser.choose([fixture('GAME.v64', 5, v64)]);
      await page.waitForQuestion(browser, prompt);
      await browser.press('Enter');
      const lone = fixture('lone.v64', block + 1, v64);
      await browser.choose([lone]);
      const [declined, alone] = await page.waitForRuns(browser, 5, 3);
      assert.equal(declined.notice, 'Nothing was converted, as the answer was no: GAME.z64 stays as it was.');
      assert.equal(alone.notice, 'lone.z64 is converted, and being written into the folder chosen.');
      await browser.waitFor(() => document.getElementById('notice').textContent.endsWith('written into the folder chosen.'));
      assert.equal(await browser.evaluate(page.noticeText), 'lone.z64 is converted and written into the folder chosen.');
      // One alone that cannot be written is said so, not said written.
      await browser.choose([fixture('BLOCKED.v64', 7, v64)]);
      await page.waitForQuestion(browser, prompt);
      await browser.press('y');
      await browser.press('Enter');
      await page.waitForRuns(browser, 6);
      await browser.waitFor(() => !document.getElementById('notice').textContent.includes('being written'));
      assert.equal(await browser.evaluate(page.noticeText), 'BLOCKED.z64 is converted, but could not be written into ' +
          'the folder chosen: the folder holds a folder of that name, and what the folder held under that name stays ' +
          'as it was. This page holds it: its link hands it to the browser as a download.');
      const after = await browser.evaluate(page.privateFolderEntries);
      assert.deepEqual(after.map(({name}) => name), ['BLOCKED.z64', 'GAME.z64', 'lone.z64', 'new.z64']);
      assert.ok(Buffer.from(after[1].base64, 'base64').equals(swappedByDd(sources[1])), 'GAME.z64 as the yes left it');
      assert.ok(Buffer.from(after[2].base64, 'base64').equals(swappedByDd(lone)), 'lone.z64');

      // A second click goes back to downloads.
      await browser.click('choose-folder');
      assert.equal(await browser.evaluate(page.noticeText),
                   'Results are no longer written into chosen: they are handed to the browser as downloads.');
      await browser.choose([fixture('back.v64', 9, v64)]);
      await page.waitForRuns(browser, 7);
      assert.deepEqual((await browser.evaluate(page.offeredDownloads)).map(({name}) => name), ['back.z64']);
      assert.equal((await browser.evaluate(page.privateFolderEntries)).length, 4, 'nothing more in the folder');
    } finally {
      await browser.removeInitScript(picker);
    }
  });

  // A batch's images of one name from two folders of an archive are
  // written into folders of those names, made in the chosen one.
  test('a batch\'s folders are made in the chosen folder', {
    skip: engine !== 'chromium' && 'only Chromium has a folder picker',
  }, async () => {
    const picker = await browser.addInitScript(page.pickPrivateFolder);
    try {
      await browser.open(url);
      await browser.evaluate(page.fillPrivateFolder, [{name: 'x', folder: true}]);
      await page.startRunLog(browser);
      await browser.click('choose-folder');
      await browser.waitFor(() => document.getElementById('notice').textContent !== '');
      const sources = [fixture('Same.v64', block + 1, v64), fixture('Same.v64', 5, v64)];
      await browser.choose([sameNamesZip(...sources)]);
      assert.equal(await page.waitForQuestionOrRuns(browser, 2), false, 'no question within a batch');
      await browser.waitFor(() => document.getElementById('notice').textContent.startsWith('The batch is done'));
      assert.equal(await browser.evaluate(page.noticeText),
                   'The batch is done: 2 of its results are written into the folder chosen.');
      const written = await browser.evaluate(page.privateFolderEntries);
      assert.deepEqual(written.map(({name, folder: isFolder}) => ({name, isFolder})), [
        {name: 'x', isFolder: true}, {name: 'x/Same.z64', isFolder: undefined},
        {name: 'y', isFolder: true}, {name: 'y/Same.z64', isFolder: undefined},
      ]);
      assert.ok(Buffer.from(written[1].base64, 'base64').equals(swappedByDd(sources[0])), 'x/Same.z64');
      assert.ok(Buffer.from(written[3].base64, 'base64').equals(swappedByDd(sources[1])), 'y/Same.z64');
    } finally {
      await browser.removeInitScript(picker);
    }
  });
});

// How the page looks to a person and to assistive technology. The media
// features and viewports are set through the engine's automation, which
// Chromium's CDP does for all of them.
describe(`${engine}, looks and access`, () => {
  const skip = engine !== 'chromium' && 'colour scheme, motion and viewport emulation are taken from Chromium\'s CDP';
  const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  // cover: a folding phone's cover screen, too narrow for 80 columns of
  // the smallest console font, where a line wraps at the pane's edge.
  const views = {
    desktop: {width: 1100, height: 900, linesFit: true},
    phone: {width: 360, height: 800, linesFit: true},
    cover: {width: 280, height: 653, linesFit: false},
  };

  async function openAs(view, scheme, motion = 'no-preference') {
    await browser.setViewport(views[view].width, views[view].height);
    await browser.emulateMedia([
      {name: 'prefers-color-scheme', value: scheme},
      {name: 'prefers-reduced-motion', value: motion},
    ]);
    await browser.open(pageUrl);
    await browser.inject(axeSource);
    await page.startRunLog(browser);
  }
  after(async () => {
    if (skip) return;
    await browser.setViewport(800, 600);
    await browser.emulateMedia([]);
  });

  function axeViolations() {
    return axe.run(document, {resultTypes: ['violations']}).then(({violations}) =>
      violations.map(({id, nodes}) => ({id, targets: nodes.map((node) => node.target.join(' '))})));
  }

  // Every line fits the pane (where linesFit), the page does not scroll
  // sideways, the console's text is at least 6px, and every control is at
  // least 44 by 44.
  function layoutFaults(linesFit) {
    const pane = document.getElementById('console');
    const faults = [];
    if (document.documentElement.scrollWidth > innerWidth) {
      // Named by the innermost elements that reach past the edge.
      const past = (element) => element.getBoundingClientRect().right > innerWidth;
      const widest = [...document.querySelectorAll('main *')].filter((each) => past(each) && ![...each.children].some(past));
      faults.push(`page ${document.documentElement.scrollWidth}px wide: ${widest.map((each) => each.id || each.localName)}`);
    }
    if (pane.scrollWidth > pane.clientWidth) faults.push(`console ${pane.scrollWidth}px in ${pane.clientWidth}px`);
    // Shrunk to fit 80 columns, down to 6px; where they cannot fit and
    // lines wrap anyway, at a size that reads.
    const fontSize = parseFloat(getComputedStyle(pane).fontSize);
    if (fontSize < (linesFit ? 6 : 12)) faults.push(`console font ${fontSize}px`);
    // The lines as laid out: none broken at the pane's edge.
    const range = document.createRange();
    range.selectNodeContents(pane);
    const rows = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
    const lines = pane.textContent.split('\n').length;
    if (linesFit && pane.textContent !== '' && rows.size > lines) faults.push(`${lines} lines laid out in ${rows.size} rows`);
    for (const control of document.querySelectorAll('main button, main a, main input')) {
      if (control.closest('[hidden]')) continue;
      const {width, height} = control.getBoundingClientRect();
      if (width < 44 || height < 44) faults.push(`${control.id || control.textContent} is ${width}x${height}`);
    }
    return faults;
  }

  for (const view of Object.keys(views)) {
    for (const scheme of ['light', 'dark']) {
      test(`axe finds no violation in any state, and every line fits: ${view}, ${scheme}`, {skip}, async () => {
        await openAs(view, scheme);
        const found = {};
        const look = async (state) => {
          found[state] = {axe: await browser.evaluate(axeViolations),
                          layout: await browser.evaluate(layoutFaults, views[view].linesFit)};
        };
        await look('idle');
        await browser.choose([fixture('GAME.v64', block + 1, {order: 'v64', title: 'ACCESS'})]);
        await page.waitForRuns(browser, 1);
        await page.waitForResultFacts(browser);
        await look('finished');
        // The bell's flash: the text must stay readable on it.
        await browser.evaluate(() => document.getElementById('console').classList.add('bell'));
        await look('flash');
        await browser.evaluate(() => document.getElementById('console').classList.remove('bell'));
        await browser.choose([fixture('GAME.v64', 6, v64)]);
        await page.waitForQuestion(browser, prompt);
        await look('overwrite question');
        await browser.press('Enter');
        await browser.choose([fixture('little.n64', 9, {order: 'little'})]);
        await page.waitForQuestion(browser, 'Convert anyway [Y/N]? ');
        await look('little-endian question');
        await browser.press('Enter');
        await page.waitForRuns(browser, 3);
        await browser.click('help');
        await page.waitForRuns(browser, 4);
        await look('help');
        await browser.choose([fixture('G*.v64', 6, v64)]);
        await page.waitForQuestion(browser, prompt);
        await browser.press('y');
        await browser.press('Enter');
        const runs = await page.waitForRuns(browser, 5);
        assert.equal(runs[4].exitStatus, '1');
        await look('error');
        await browser.choose([fixture('one.v64', 5, v64), fixture('two.v64', 7, v64)]);
        await page.waitForRuns(browser, 7);
        await look('a batch held, with Save all');
        await browser.choose([fixture('one.v64', 5, v64), fixture('two.v64', 7, v64)]);
        await page.waitForQuestion(browser, prompt);
        assert.equal(await browser.evaluate(() => document.getElementById('key-yes-all').hidden), false);
        await look('a batch\'s question, with Yes to all');
        await browser.click('key-no-all');
        await page.waitForRuns(browser, 9);
        const expected = Object.fromEntries(Object.keys(found).map((state) => [state, {axe: [], layout: []}]));
        assert.deepEqual(found, expected);
      });
    }
  }

  // As a screen reader names them (axe's accessible name).
  test('the chooser and the key buttons are named for what they do; with scripts off, a notice says so', {skip},
       async () => {
         await openAs('desktop', 'light');
         const names = await browser.evaluate(() => {
           axe.setup();
           const named = ['source', 'key-y', 'key-n', 'key-enter']
               .map((id) => axe.commons.text.accessibleText(document.getElementById(id)));
           axe.teardown();
           return named;
         });
         assert.deepEqual(names, ['choose images to convert:', 'Yes (Y)', 'No (N)', 'Answer (Enter)']);
         // With scripts on, the notice is kept as text and not shown.
         assert.equal(await browser.evaluate(() => document.querySelector('main noscript')?.textContent.trim()),
                      '<p class="noscript">This page converts with its scripts, and scripts are off in this browser: ' +
                          'nothing\n  here works until they are turned on for this page.</p>');
       });

  // Scripts turned off through the automation: the notice is drawn, and
  // nothing of the page's own ran.
  test('with scripts off, the notice is shown', {
    skip: engine !== 'chromium' && 'only Chromium\'s automation turns scripts off for a page (Firefox\'s BiDi here ' +
        'has no emulation.setScriptingEnabled, WebKit\'s WebDriver nothing of the kind)',
  }, async () => {
    await browser.setScriptsEnabled(false);
    try {
      await browser.open(pageUrl);
      const shown = await browser.evaluate(() => {
        const notice = document.querySelector('main .noscript');
        const {width, height} = notice?.getBoundingClientRect() ?? {width: 0, height: 0};
        return {text: notice?.textContent.replace(/\s+/g, ' '), drawn: width > 0 && height > 0,
                ran: document.body.dataset.state !== undefined};
      });
      assert.deepEqual(shown, {text: 'This page converts with its scripts, and scripts are off in this browser: ' +
          'nothing here works until they are turned on for this page.', drawn: true, ran: false});
    } finally {
      await browser.setScriptsEnabled(true);
    }
  });

  test('a 64 MiB row of dots fits a phone', {skip}, async () => {
    await openAs('phone', 'light');
    await browser.choose([fixture('big.v64', 64 * mib, v64)]);
    const [run] = await page.waitForRuns(browser, 1);
    assert.equal(run.lines.at(-3), '.'.repeat(80));
    assert.deepEqual(await browser.evaluate(layoutFaults, true), []);
  });

  // WCAG's contrast ratio of two computed colours.
  function contrast(first, second) {
    const luminance = (color) => {
      const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((part) => {
        const value = Number(part) / 255;
        return value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
    return (light + 0.05) / (dark + 0.05);
  }

  for (const scheme of ['light', 'dark']) {
    test(`the console stands out from the page, and its focus ring shows: ${scheme}`, {skip}, async () => {
      await openAs('desktop', scheme);
      const colors = await browser.evaluate(() => {
        const pane = document.getElementById('console');
        pane.focus();
        const style = getComputedStyle(pane);
        return {
          page: getComputedStyle(document.body).backgroundColor,
          pane: style.backgroundColor,
          edge: style.borderTopColor,
          ring: style.outlineColor,
          ringStyle: style.outlineStyle,
          ringWidth: parseFloat(style.outlineWidth),
          focused: document.activeElement === pane,
        };
      });
      assert.ok(colors.focused);
      assert.notEqual(colors.pane, colors.page);
      assert.ok(contrast(colors.edge, colors.page) >= 3, `the edge ${colors.edge} on ${colors.page}`);
      assert.notEqual(colors.ringStyle, 'none');
      assert.ok(colors.ringWidth >= 2, `a ring ${colors.ringWidth}px wide`);
      assert.ok(contrast(colors.ring, colors.page) >= 3, `the ring ${colors.ring} on ${colors.page}`);
      assert.ok(contrast(colors.ring, colors.pane) >= 3, `the ring ${colors.ring} by ${colors.pane}`);
      // The disabled "Clear the list" (nothing listed yet) still reads, its
      // colours as axe works them out (its own rule leaves disabled
      // controls out).
      const clear = await browser.evaluate(() => {
        axe.setup();
        const button = document.getElementById('clear');
        const {getBackgroundColor, getForegroundColor, getContrast} = axe.commons.color;
        const ratio = getContrast(getBackgroundColor(button, []), getForegroundColor(button));
        axe.teardown();
        return {disabled: button.disabled, ratio};
      });
      assert.equal(clear.disabled, true);
      assert.ok(clear.ratio >= 4.5, `the disabled Clear the list at ${clear.ratio}:1`);
    });
  }

  // The pane's background at every change of its classes, and any
  // animation it runs, from now on.
  function installPaneLog() {
    const pane = document.getElementById('console');
    window.kelvramTestPane = [];
    new MutationObserver(() => {
      window.kelvramTestPane.push({background: getComputedStyle(pane).backgroundColor, animations: pane.getAnimations().length});
    }).observe(pane, {attributes: true, attributeFilter: ['class']});
  }
  // The flash, then the pane as it was, with nothing animated.
  const flashed = [{background: 'rgb(90, 90, 56)', animations: 0}, {background: 'rgb(17, 17, 17)', animations: 0}];
  for (const {motion, changes} of [{motion: 'reduce', changes: []}, {motion: 'no-preference', changes: flashed}]) {
    test(`the bell flashes the pane for a moment unless motion is reduced: ${motion}`, {skip}, async () => {
      await openAs('desktop', 'light', motion);
      await browser.evaluate(installPaneLog);
      await browser.choose([fixture('bell.v64', 5, v64)]);
      const [run] = await page.waitForRuns(browser, 1);
      assert.equal(run.bells, '1');
      await browser.waitFor((count) => window.kelvramTestPane.length >= count, changes.length);
      assert.deepEqual(await browser.evaluate(() => window.kelvramTestPane), changes);
    });
  }
});
