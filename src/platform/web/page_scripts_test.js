// The page's scripts that need no browser, run under Node: each is loaded
// as the page loads it, as a plain script, into a context of its own.
'use strict';

const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const {createHash, randomBytes} = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');
const zlib = require('node:zlib');

// Scripts that call one another's functions are loaded into one context,
// in the page's order.
function load(...names) {
  // The browser interfaces they use that a bare context lacks.
  const context = vm.createContext({TextDecoder, TextEncoder, Blob});
  for (const name of names) {
    vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
  }
  return context;
}

const {makeConsoleScreen} = load('console_screen.js');
const {destinationName, nameOfItsOwn, orderOfStart} = load('destination_name.js');
const {sizeInWords, titleOf, hexOf, checksumsHeading, checksumLines} = load('result_facts.js');
const {crc32, md5} = load('checksums.js');
const {questionNotice, endNotice} =
    load('worker_messages.js', 'destination_name.js', 'result_facts.js', 'source_checks.js', 'status_line.js');
const {sourceRefusal, looksLikeImage} = load('destination_name.js', 'result_facts.js', 'source_checks.js');
const {questionTakes} = load('page_keys.js');
const {batchNotice, resultStateText} = load('saving_words.js');
const {pieceSizeFor, workerReadsSourceFor} = load('piece_size.js');
const {batchZipName, fitsOneZip, storedZip} = load('batch_zip.js');
const {archiveKind, archiveEntries, archiveSummary} =
    load('destination_name.js', 'result_facts.js', 'source_checks.js', 'checksums.js', 'zip_reading.js', 'archive_entries.js');
// The library the page bundles, from where the build takes it.
const fflate = require(path.join(__dirname, '../../../web_libraries/node_modules/fflate'));

const eighty = 'x'.repeat(80);

test('the screen shows text as an 80-column console does', () => {
  const cases = [
    {what: 'plain lines', writes: ['\nSource opened...\n'], shown: '\nSource opened...\n'},
    {what: 'a write split in two', writes: ['Work', 'ing ', '.'], shown: 'Working .'},
    {
      what: 'the question: letter, backspace, then the answer over the letter',
      writes: ['Overwrite [Y/N]? ', 'N\b', 'Y\b', ' \b', 'Y\b', 'Yes\n'],
      shown: 'Overwrite [Y/N]? Yes\n',
    },
    {what: 'a blank letter is drawn', writes: ['? ', ' \b'], shown: '?  '},
    {what: 'backspace erases nothing', writes: ['ABC\b\b'], shown: 'ABC'},
    {what: 'backspace stops at the first column', writes: ['\b\bA'], shown: 'A'},
    {what: 'carriage return goes back over the line', writes: ['ABC\rx'], shown: 'xBC'},
    {what: 'the bell is never drawn', writes: ['Finished!\x07\n'], shown: 'Finished!\n'},
    {what: 'the 81st character wraps', writes: [eighty + 'Y'], shown: eighty + '\nY'},
    {what: 'a line end after a full line leaves a blank one', writes: [eighty + '\n'], shown: eighty + '\n\n'},
    {what: 'after a wrap, backspace stays on the new line', writes: [eighty + '\bZ'], shown: eighty + '\nZ'},
    {what: 'one column for a character beyond 16 bits', writes: ['\u{1F600}'.repeat(81)],
     shown: '\u{1F600}'.repeat(80) + '\n\u{1F600}'},
  ];
  for (const c of cases) {
    const screen = makeConsoleScreen(80);
    for (const text of c.writes) screen.write(text);
    assert.equal(screen.text(), c.shown, c.what);
  }
});

test('the screen counts the bells it is given', () => {
  const screen = makeConsoleScreen(80);
  assert.equal(screen.write('Finished!\x07\n'), 1);
  assert.equal(screen.write('\x07x\x07'), 2);
  assert.equal(screen.write('no bell'), 0);
});

test('the screen gives each finished line once, and what is at the cursor', () => {
  const screen = makeConsoleScreen(80);
  // Copied into this context's arrays, which deepEqual compares by kind too.
  const takeFinished = (toTheEnd) => [...screen.takeFinished(toTheEnd)];
  screen.write('\nSource opened...\nDestination exists.  Overwrite [Y/N]? N\b');
  assert.deepEqual(takeFinished(), ['', 'Source opened...']);
  assert.equal(screen.cursorRow(), 2, 'the question\'s line');
  assert.equal(screen.underCursor(), 'N');
  screen.write(' \b');
  assert.equal(screen.underCursor(), ' ', 'a blank letter');
  screen.write('Yes\nWorking ' + '.'.repeat(72) + '.');
  assert.deepEqual(takeFinished(), ['Destination exists.  Overwrite [Y/N]? Yes', 'Working ' + '.'.repeat(72)],
                   'a line wrapped at its 80th column is finished');
  assert.equal(screen.cursorRow(), 4, 'the line the wrap began');
  assert.deepEqual(takeFinished(), [], 'nothing twice');
  screen.write('.');
  assert.equal(screen.underCursor(), ' ', 'past the end of the line');
  assert.deepEqual(takeFinished(true), ['..'], 'at the end, the line at the cursor too');
});

const v64Start = [0x37, 0x80, 0x40, 0x12];
const plainStart = [0x80, 0x37, 0x12, 0x40];
const littleStart = [0x40, 0x12, 0x37, 0x80];

test('the first four bytes tell the order', () => {
  const cases = [
    [plainStart, 'plain'],
    [v64Start, 'v64'],
    [littleStart, 'little'],
    [[0x12, 0x40, 0x80, 0x37], 'other'],
    [[0x80, 0x37, 0x12], 'other'],
    [[], 'other'],
    [[...v64Start, 0xff, 0xff], 'v64'],
  ];
  for (const [bytes, order] of cases) assert.equal(orderOfStart(new Uint8Array(bytes)), order, bytes.join(' '));
});

// The run swaps the words, so the order a result holds is the other one.
test('a result is named by the order it will hold, any other keeps its name and claims none', () => {
  const cases = [
    ['GAME.v64', v64Start, 'GAME.z64'],
    ['GAME.V64', v64Start, 'GAME.z64'],
    ['GAME.n64', v64Start, 'GAME.z64'],
    ['GAME.z64', v64Start, 'GAME.z64'],
    ['GAME.z64', plainStart, 'GAME.v64'],
    ['GAME.bin', plainStart, 'GAME.v64'],
    ['GAME', v64Start, 'GAME.z64'],
    ['GAME.', plainStart, 'GAME.v64'],
    ['my.game.v64', v64Start, 'my.game.z64'],
    ['GAME.v64.bin', v64Start, 'GAME.v64.z64'],
    ['.v64', v64Start, '.v64.z64'],
    ['My Game (U).v64', v64Start, 'My Game (U).z64'],
    ['GAME.n64', littleStart, 'GAME.n64.swapped'],
    ['GAME.v64', [1, 2, 3, 4], 'GAME.v64.swapped'],
    ['GAME.z64', [0x80, 0x37], 'GAME.z64.swapped'],
    ['GAME.v64', [], 'GAME.v64.swapped'],
  ];
  for (const [source, start, destination] of cases) {
    assert.equal(destinationName(source, new Uint8Array(start)), destination, `${source} ${start.join(' ')}`);
  }
});

test('within a batch a name taken already is numbered as browsers number downloads, in its folder', () => {
  const cases = [
    ['', 'Mario.z64', [], 'Mario.z64'],
    ['', 'Mario.z64', ['Mario.z64'], 'Mario (1).z64'],
    ['', 'Mario.z64', ['Mario.z64', 'Mario (1).z64'], 'Mario (2).z64'],
    ['x/', 'Same.z64', ['Same.z64', 'y/Same.z64'], 'x/Same.z64'],
    ['x/', 'Same.z64', ['x/Same.z64'], 'x/Same (1).z64'],
    ['', 'dump.bin.swapped', ['dump.bin.swapped'], 'dump.bin (1).swapped'],
    ['', 'block', ['block'], 'block (1)'],
    ['', '.z64', ['.z64'], '.z64 (1)'],
  ];
  for (const [folder, name, taken, own] of cases) {
    assert.equal(nameOfItsOwn(folder, name, new Set(taken)), own, `${folder}${name} beside ${taken}`);
  }
});

// A header of 0x34 bytes in the plain order with title at 0x20.
function plainHeader(title) {
  const header = new Uint8Array(0x34);
  header.set(plainStart);
  header.fill(0x20, 0x20);
  header.set(title, 0x20);
  return header;
}
function swapped(bytes) {
  const copy = Uint8Array.from(bytes);
  for (let at = 0; at + 1 < copy.length; at += 2) [copy[at], copy[at + 1]] = [bytes[at + 1], bytes[at]];
  return copy;
}

test('the title is read from the header in the plain order, trimmed', () => {
  const ascii = (text) => [...text].map((character) => character.charCodeAt(0));
  const twenty = 'ABCDEFGHIJKLMNOPQRST';
  // マリオ in Shift JIS, then a halfwidth katakana.
  const shiftJis = [0x83, 0x7d, 0x83, 0x8a, 0x83, 0x49, 0xb1];
  const cases = [
    {what: 'plain', header: plainHeader(ascii('KELVRAM TEST')), order: 'plain', title: 'KELVRAM TEST'},
    {what: 'Doctor V64', header: swapped(plainHeader(ascii('KELVRAM TEST'))), order: 'v64', title: 'KELVRAM TEST'},
    {what: 'all twenty bytes', header: plainHeader(ascii(twenty)), order: 'plain', title: twenty},
    {what: 'NULs and spaces about it', header: plainHeader([0, 0x20, ...ascii('A B'), 0, 0]), order: 'plain', title: 'A B'},
    {what: 'Shift JIS', header: plainHeader(shiftJis), order: 'plain', title: 'マリオｱ'},
    {what: 'control characters', header: plainHeader([...ascii('AB'), 0x1b, 0x07, ...ascii('CD')]), order: 'plain',
     title: null},
    {what: 'a tab', header: plainHeader(ascii('A\tB')), order: 'plain', title: null},
    {what: 'bytes that are no Shift JIS', header: plainHeader([...ascii('AB'), 0xff, 0xa0]), order: 'plain',
     title: null},
    {what: 'neither order', header: plainHeader(ascii('KELVRAM TEST')), order: 'other', title: ''},
    {what: 'too short for a title', header: plainHeader(ascii('KELVRAM TEST')).slice(0, 0x33), order: 'plain', title: ''},
  ];
  for (const c of cases) assert.equal(titleOf(c.header, c.order), c.title, c.what);
});

test('sizes and digests in words', () => {
  const cases = [
    [0, '0 bytes'],
    [1, '1 byte'],
    [8193, '8,193 bytes'],
    [(1 << 20) - 1, '1,048,575 bytes'],
    [1 << 20, '1.0 MiB (1,048,576 bytes)'],
    [(64 << 20) + 1, '64.0 MiB (67,108,865 bytes)'],
    [12 << 19, '6.0 MiB (6,291,456 bytes)'],
    [(1 << 20) * 1.5, '1.5 MiB (1,572,864 bytes)'],
  ];
  for (const [size, words] of cases) assert.equal(sizeInWords(size), words, String(size));
  assert.equal(hexOf(new Uint8Array([0, 15, 16, 255]).buffer), '000f10ff');
  assert.deepEqual([...checksumLines({crc32: 0x0a0b0c, md5: new Uint8Array(16).fill(0xab), sha1: null})], [
    'CRC-32: 000a0b0c', `MD5: ${'ab'.repeat(16)}`, 'SHA-1: not available, as the page is not in a secure context.',
  ]);
  assert.equal(checksumLines({crc32: 0, md5: new Uint8Array(16), sha1: new Uint8Array(20).fill(1).buffer})[2],
               `SHA-1: ${'01'.repeat(20)}`);
  assert.deepEqual(['plain', 'v64', 'other'].map((order) => checksumsHeading(order, 'GAME.z64')), [
    'Checksums of this result, in plain byte order, as catalogues list them:',
    'Checksums of its source, GAME.z64, in plain byte order, as catalogues list them:',
    'Checksums of this result (neither it nor its source is in plain byte order):',
  ]);
});

test('CRC-32 and MD5 agree with Node\'s at every length around their blocks and padding', () => {
  for (const size of [0, 1, 3, 4, 5, 55, 56, 57, 63, 64, 65, 119, 120, 128, 8193]) {
    const bytes = randomBytes(size);
    assert.equal(crc32(bytes), zlib.crc32(bytes), `CRC-32 of ${size} bytes`);
    assert.equal(Buffer.from(md5(bytes)).toString('hex'), createHash('md5').update(bytes).digest('hex'), `MD5 of ${size} bytes`);
  }
});

test('the question takes characters, Enter, Backspace and Escape, with at most Shift', () => {
  const none = {shift: false, ctrl: false, alt: false, meta: false, altGraph: false};
  const cases = [
    ['y', {}, true],
    ['Y', {shift: true}, true],
    ['n', {}, true],
    [' ', {}, true],
    ['é', {}, true],
    ['\u{1F600}', {}, true],
    ['Enter', {}, true],
    ['Enter', {shift: true}, true],
    ['Backspace', {}, true],
    ['Escape', {}, true],
    ['@', {ctrl: true, alt: true, altGraph: true}, true],
    ['Tab', {}, false],
    ['Tab', {shift: true}, false],
    ['F5', {}, false],
    ['F12', {}, false],
    ['ArrowLeft', {}, false],
    ['ArrowLeft', {alt: true}, false],
    ['r', {ctrl: true}, false],
    ['r', {meta: true}, false],
    ['Enter', {meta: true}, false],
    ['=', {ctrl: true}, false],
    ['c', {ctrl: true, shift: true}, false],
    ['y', {alt: true}, false],
    ['Shift', {shift: true}, false],
    ['Dead', {}, false],
    ['Unidentified', {}, false],
  ];
  for (const [key, modifiers, taken] of cases) {
    assert.equal(questionTakes(key, {...none, ...modifiers}), taken, `${key} ${JSON.stringify(modifiers)}`);
  }
});

test('the status line says what a question is about, and how a run ended', () => {
  // The kinds as the worker names them.
  const overwrite = 'overwrite';
  const convertAnyway = 'convert anyway';
  const run = {source: 'GAME.v64', destination: 'GAME.z64', replaces: true, earlier: 'offered'};
  const replacing = 'GAME.z64 is already among this page\'s results. Y replaces that entry of the list with this ' +
      'conversion of GAME.v64; ';
  const keeping = ' N keeps the entry as it is.';
  const handedOver = 'the copy handed to the browser stays in its downloads, beside the new one.';
  const questions = [
    [overwrite, 'N', run, `${replacing}${handedOver}${keeping} Enter answers no.`],
    [overwrite, 'Y', run, `${replacing}${handedOver}${keeping} Enter answers yes.`],
    [overwrite, ' ', run, `${replacing}${handedOver}${keeping} The letter is blank: type Y or N, then press Enter.`],
    // What a yes does to the copy of the result it replaces, by where that is.
    [overwrite, 'N', {...run, earlier: 'archived'}, `${replacing}the copy handed to the browser in its batch's archive ` +
         `stays in its downloads, beside the new one.${keeping} Enter answers no.`],
    [overwrite, 'N', {...run, earlier: 'written'}, `${replacing}the copy written into a folder stays there.${keeping} ` +
         'Enter answers no.'],
    [overwrite, 'N', {...run, earlier: 'held'}, `${replacing}it has not been handed to the browser, so a yes lets it ` +
         `go unsaved.${keeping} Enter answers no.`],
    [overwrite, 'N', {...run, earlier: 'writing'}, `${replacing}the copy being written into a folder is still ` +
         `written there.${keeping} Enter answers no.`],
    [overwrite, 'N', {...run, earlier: 'unarchived'}, `${replacing}it has not been handed to the browser, so a yes ` +
         `lets it go unsaved.${keeping} Enter answers no.`],
    [overwrite, 'N', {...run, earlier: 'unwritten'}, `${replacing}it could not be written into its folder and has ` +
         `not been handed to the browser, so a yes lets it go unsaved.${keeping} Enter answers no.`],
    [overwrite, 'N', {...run, toAll: true}, `${replacing}${handedOver}${keeping} "Yes to all" or "No to all" answers ` +
         'this question and the rest of its batch\'s alike. Enter answers no.'],
    [overwrite, 'N', {source: 'GAME.v64', destination: 'GAME.z64', replaces: true, folder: 'out', inFolder: true},
     'GAME.z64 is already in the folder out. Y writes this conversion of GAME.v64 over it once the conversion is ' +
         'complete; N leaves it as it is. Enter answers no.'],
    [overwrite, 'N', {source: 'G*.v64', destination: 'G*.z64', replaces: true, folder: 'out', inFolder: false},
     'G*.z64 is a name pattern (it holds * or ?), and it matches a result of this page or a name in the folder out. ' +
         'A pattern is never made: Y ends with an error, N keeps every result. Enter answers no.'],
    [overwrite, 'N', {source: 'G*.v64', destination: 'G*.z64', replaces: false},
     'G*.z64 is a name pattern (it holds * or ?), and it matches a result of this page. ' +
         'A pattern is never made: Y ends with an error, N keeps every result. Enter answers no.'],
    [convertAnyway, 'N', {source: 'GAME.n64', destination: 'GAME.n64.swapped', replaces: false},
     'GAME.n64 begins 40 12 37 80, as a little-endian .N64 image does: swapping its words will not give the plain ' +
         'order. Y converts it anyway, to GAME.n64.swapped; N stops. Enter answers no.'],
    [null, ' ', run, null],
  ];
  for (const [kind, letter, names, said] of questions) {
    const notice = questionNotice(kind, letter, names);
    assert.equal(notice === null ? null : `${notice.about} ${notice.keys}`, said);
  }
  // What the question is about does not change with the letter.
  const abouts = [' ', 'Y', 'N'].map((letter) => questionNotice(overwrite, letter, run).about);
  assert.deepEqual(abouts, abouts.map(() => abouts[0]));

  const help = {source: null, destination: null, replaces: false};
  // What the worker's host saw of a run: nothing but the files opened; a
  // question asked; a source refused; a pattern refused.
  const opened = {asked: false, destinationOpened: true, refused: null};
  const declined = {asked: true, destinationOpened: false, refused: null};
  const noSource = {asked: false, destinationOpened: false, refused: {file: 'source', dosError: 2}};
  const pattern = {asked: false, destinationOpened: false, refused: {file: 'destination', pattern: true}};
  const unopened = {asked: false, destinationOpened: false, refused: null};
  const endings = [
    [opened, 0, {...run, offered: true}, 'GAME.z64 is converted and handed to the browser as a download.'],
    [opened, 0, {...run, offered: false}, 'GAME.z64 is converted and held in this page until its batch is done.'],
    [opened, 0, {source: 'notes.txt', destination: 'notes.txt.swapped', offered: true, image: false, size: 9},
     'notes.txt.swapped is converted and handed to the browser as a download. notes.txt does not look like a ' +
         'cartridge image: it begins as no image in any byte order does, so its result holds no image either, ' +
         'only its bytes swapped.'],
    [opened, 0, {source: 'empty.v64', destination: 'empty.v64.swapped', offered: true, image: false, size: 0},
     'empty.v64.swapped is converted and handed to the browser as a download. empty.v64 is empty, so its result ' +
         'is an empty file too: there was no word to swap.'],
    [unopened, 0, help, ''],
    [declined, 1, run, 'Nothing was converted, as the answer was no: GAME.z64 stays as it was.'],
    [declined, 1, {...run, replaces: false}, 'Nothing was converted, as the answer was no.'],
    // A yes to a pattern's question, then the pattern refused.
    [{...pattern, asked: true}, 1, {source: 'G*.v64', destination: 'G*.z64', replaces: true},
     'G*.z64 holds * or ?, so it is a name pattern, which is never made: nothing was saved.'],
    [pattern, 1, {source: 'G*.v64', destination: 'G*.z64', replaces: false},
     'G*.z64 holds * or ?, so it is a name pattern, which is never made: nothing was saved.'],
    [noSource, 1, run, 'GAME.v64 could not be opened (DOS error 2): nothing was saved.'],
    // The destination open, then no room for a write.
    [opened, 1, run, 'The result could not be written in this browser\'s memory, so nothing was saved.'],
    [unopened, 1, run, 'The run ended with status 1: nothing was saved.'],
    [opened, 100, run,
     'GAME.v64 could not be read to its end: it was changed or removed after it was chosen, so nothing was saved. ' +
         'Choose it again to convert it as it is now.'],
    [opened, 101, run,
     'The result could not be written in this browser\'s memory, so nothing was saved.'],
    [opened, 102, run,
     'The result could not be kept in this browser\'s memory (it may be too large), so nothing was saved.'],
    [opened, 255, run, 'The run ended with status 255: nothing was saved.'],
  ];
  for (const [host, status, names, said] of endings) {
    assert.equal(endNotice(status, host, names), said, `${status} ${JSON.stringify(host)}`);
  }
});


test('what is said of saving names only what the page handed over', () => {
  assert.equal(batchNotice(4, 'kelvram-batch-2.zip'), 'The batch is done: its 4 results are held in this page. ' +
      '"Save all" hands them to the browser as one archive, kelvram-batch-2.zip; each result\'s own link hands ' +
      'over that one.');
  const states = [
    ['held', '', 'Held in this page until its batch\'s archive is handed over with "Save all"; its link hands ' +
        'it over alone meanwhile.'],
    ['offered', '', 'Handed to the browser as a download; this page no longer holds it: its link converts ' +
        'GAME.v64 again.'],
    ['archived', 'kelvram-batch-1.zip', 'Handed to the browser in kelvram-batch-1.zip; this page no longer holds ' +
        'it: its link converts GAME.v64 again.'],
    ['unarchived', 'kelvram-batch-1.zip', 'Held in this page, as kelvram-batch-1.zip could not be made: its link ' +
        'hands it over.'],
  ];
  for (const [state, zipName, said] of states) assert.equal(resultStateText(state, 'GAME.v64', zipName), said);
});

// Read back by Python's zipfile, not by the library that wrote it.
function zipMembers(file) {
  const script = 'import sys, zipfile, json, base64\n' +
      'with zipfile.ZipFile(sys.argv[1]) as z:\n' +
      '  bad = z.testzip()\n' +
      '  print(json.dumps({"bad": bad, "members": [{"name": i.filename, "stored": i.compress_type == 0, ' +
      '"data": base64.b64encode(z.read(i)).decode()} for i in z.infolist()]}))\n';
  const read = spawnSync('python3', ['-c', script, file], {encoding: 'utf8', maxBuffer: 1 << 28});
  assert.equal(read.status, 0, read.stderr);
  return JSON.parse(read.stdout);
}

test('a batch\'s archive holds each result, stored, under its own name, in order', async () => {
  assert.equal(batchZipName(3), 'kelvram-batch-3.zip');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvram-zip-'));
  try {
    // Read for its CRC-32 in many pieces, empty, odd-sized, a name beyond
    // ASCII; the Blob of two parts as a result of two pieces is.
    const big = randomBytes((16 << 20) + 3);
    const members = [
      {name: 'GAME.z64', bytes: big, blob: new Blob([big.subarray(0, 5 << 20), big.subarray(5 << 20)])},
      {name: 'empty.bin.swapped', bytes: Buffer.alloc(0)},
      {name: 'ゼルダ.v64', bytes: randomBytes(8193)},
    ].map((member) => ({...member, blob: member.blob ?? new Blob([member.bytes])}));
    const zip = await storedZip(fflate, members);
    const file = path.join(folder, 'batch.zip');
    fs.writeFileSync(file, Buffer.from(await zip.arrayBuffer()));
    const {bad, members: read} = zipMembers(file);
    assert.equal(bad, null, 'every member\'s CRC-32 is right');
    assert.deepEqual(read.map(({name, stored}) => ({name, stored})), members.map(({name}) => ({name, stored: true})));
    for (const [index, {bytes}] of members.entries()) {
      assert.ok(Buffer.from(read[index].data, 'base64').equals(bytes), members[index].name);
    }
  } finally {
    fs.rmSync(folder, {recursive: true});
  }
});

test('an archive is offered only below 4 GiB, its headers counted', () => {
  const sized = (size) => ({name: 'a.z64', blob: {size}});
  const overhead = 22 + 92 + 2 * 'a.z64'.length;
  assert.equal(fitsOneZip([sized(0xffffffff - overhead)]), true);
  assert.equal(fitsOneZip([sized(0xffffffff - overhead + 1)]), false);
  assert.equal(fitsOneZip([sized(0x80000000), sized(0x80000000)]), false);
});

test('a source larger than the page converts is refused with a sentence; one that begins as no image is named', () => {
  const gib = 1 << 30;
  assert.equal(sourceRefusal('GAME.v64', gib), null, '1 GiB is converted');
  assert.equal(sourceRefusal('huge.bin', 3 * gib), 'huge.bin is 3072.0 MiB (3,221,225,472 bytes): more than this ' +
      'page converts in a browser\'s memory, which is 1 GiB (sixteen times the largest cartridge). Nothing was ' +
      'converted or offered.');
  assert.notEqual(sourceRefusal('huge.bin', gib + 1), null, 'a byte more is not');
  const starts = [
    [[0x37, 0x80, 0x40, 0x12], true],
    [[0x80, 0x37, 0x12, 0x40], true],
    [[0x40, 0x12, 0x37, 0x80], true],
    [[0x25, 0x50, 0x44, 0x46], false],  // %PDF
    [[0x37, 0x80], false],
    [[], false],
  ];
  for (const [bytes, image] of starts) assert.equal(looksLikeImage(new Uint8Array(bytes)), image, bytes.join(' '));
});

// A .zip written by Python's zipfile: entries are [name, base64 bytes,
// deflated], or [name, size] for that many zeros, deflated.
function pythonZip(entries) {
  const script = [
    'import base64, json, sys, zipfile, io',
    'out = io.BytesIO()',
    'with zipfile.ZipFile(out, "w") as z:',
    '  for e in json.loads(sys.stdin.read()):',
    '    if len(e) == 2:',
    '      with z.open(zipfile.ZipInfo(e[0]), "w", force_zip64=False) as w:',
    '        pass',
    '      continue',
    '    z.writestr(zipfile.ZipInfo(e[0]) if e[0].endswith("/") else e[0], base64.b64decode(e[1]),',
    '               zipfile.ZIP_DEFLATED if e[2] else zipfile.ZIP_STORED)',
    'sys.stdout.buffer.write(out.getvalue())',
  ].join('\n');
  const made = spawnSync('python3', ['-c', script], {input: JSON.stringify(entries), maxBuffer: 1 << 30});
  assert.equal(made.status, 0, String(made.stderr));
  return new Uint8Array(made.stdout);
}

// Zeros deflated, the sizes in the headers true: an archive bomb.
function zerosZip(sizes) {
  const script = [
    'import sys, zipfile, io',
    'out = io.BytesIO()',
    'with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:',
    '  for i, size in enumerate(sys.argv[1:]):',
    '    with z.open(f"zeros-{i}.bin", "w", force_zip64=True) as w:',
    '      block = bytes(1 << 20)',
    '      for _ in range(int(size) >> 20): w.write(block)',
    'sys.stdout.buffer.write(out.getvalue())',
  ].join('\n');
  const made = spawnSync('python3', ['-c', script, ...sizes.map(String)], {maxBuffer: 1 << 30});
  assert.equal(made.status, 0, String(made.stderr));
  return new Uint8Array(made.stdout);
}

test('a .zip opens into its images, by their first bytes or their names; the rest is named as left out', () => {
  const v64 = Buffer.concat([Buffer.from(v64Start), randomBytes(8189)]);
  const plain = Buffer.concat([Buffer.from(plainStart), randomBytes(100)]);
  const named = randomBytes(77);  // no image's start, but a .bin name
  const text = Buffer.from('hello, not an image\n');
  const zip = pythonZip([
    ['games/', '', false],
    ['games/MARIO.V64', v64.toString('base64'), true],
    ['plain.rom', plain.toString('base64'), false],
    ['dump.bin', named.toString('base64'), true],
    ['readme.txt', text.toString('base64'), true],
  ]);
  const {images, leftOut, refusal} = archiveEntries(fflate, 'games.zip', zip);
  assert.equal(refusal, null);
  assert.deepEqual([...images.map(({name}) => name)], ['MARIO.V64', 'plain.rom', 'dump.bin']);
  for (const [index, bytes] of [v64, plain, named].entries()) assert.ok(Buffer.from(images[index].bytes).equals(bytes));
  assert.deepEqual([...leftOut], ['readme.txt: not an image']);
  assert.equal(archiveSummary('games.zip', 3, leftOut), 'games.zip: 3 images to convert; left out: readme.txt: not an image.');
});

test('a .zip is refused, whole or by entry, with a sentence: too large, expanding too far, encrypted, not a zip', () => {
  const big = archiveEntries(fflate, 'big.zip', zerosZip([300 << 20]));
  assert.deepEqual([...big.leftOut], ['zeros-0.bin: 300.0 MiB (314,572,800 bytes), far larger than any cartridge']);
  assert.equal(big.images.length, 0);
  const bomb = archiveEntries(fflate, 'bomb.zip', zerosZip([250 << 20, 250 << 20, 250 << 20, 250 << 20, 250 << 20]));
  assert.equal(bomb.refusal, 'bomb.zip would expand to 1250.0 MiB (1,310,720,000 bytes), more than this page converts ' +
      'in a browser\'s memory (1 GiB): nothing in it was converted.');

  // The encryption flag set in both headers of a stored entry, with and
  // without a comment after the archive's directory.
  for (const comment of ['', 'A collection, passed on with a comment.\n']) {
    const zip = writtenZip([{name: 'secret.v64', data: v64Start, flags: 1}, {name: 'open.v64', data: v64Start}], comment);
    const locked = archiveEntries(fflate, 'locked.zip', zip);
    assert.deepEqual([...locked.images.map(({name}) => name)], ['open.v64'], comment);
    assert.deepEqual([...locked.leftOut], ['secret.v64: encrypted, which this page does not open'], comment);
  }

  assert.equal(archiveEntries(fflate, 'broken.zip', new TextEncoder().encode('PK\x03\x04 not really')).refusal,
               'broken.zip could not be read as a .zip archive: nothing in it was converted.');
  const kinds = [
    ['a.zip', [0, 0, 0, 0], 'zip'], ['a.bin', [0x50, 0x4b, 3, 4], 'zip'], ['a.7z', [0, 0, 0, 0], 'other'],
    ['a.bin', [0x52, 0x61, 0x72, 0x21], 'other'], ['a.RAR', [0, 0, 0, 0], 'other'], ['a.v64', v64Start, null],
    // An empty archive is its end record alone.
    ['empty.bin', [0x50, 0x4b, 5, 6], 'zip'], ['a.bin', [0x50, 0x4b, 5, 7], null],
  ];
  for (const [name, start, kind] of kinds) assert.equal(archiveKind(name, new Uint8Array(start)), kind, name);
  const empty = archiveEntries(fflate, 'empty.bin', writtenZip([]));
  assert.deepEqual([empty.images.length, empty.leftOut.length, empty.refusal], [0, 0, null]);
  assert.equal(archiveSummary('empty.bin', 0, empty.leftOut), 'empty.bin: no images to convert.');
});

// A .zip written here field by field, so that a test can make it lie: each
// entry {name, data, deflate, flags, size and crc (what both headers say, if
// not the data's own), localCrc (the local header's alone), flip: [at, mask]
// (applied to the packed bytes after the headers are written, as damage in
// storage would be)}. With flag 8, as a zipper writing to a stream does, the
// local header's CRC-32 and sizes are zeros and follow the data instead.
function writtenZip(entries, comment = '') {
  const le = (bits, value) => {
    const field = Buffer.alloc(bits / 8);
    if (bits === 16) field.writeUInt16LE(value);
    else field.writeUInt32LE(value);
    return field;
  };
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const entry of entries) {
    const data = Buffer.from(entry.data);
    const packed = entry.packed ?? (entry.deflate ? zlib.deflateRawSync(data) : Buffer.from(data));
    const name = Buffer.from(entry.name);
    // What the local header and the directory's entry share.
    const shared = Buffer.concat([le(16, 20), le(16, entry.flags ?? 0), le(16, entry.deflate ? 8 : 0), le(32, 0),
                                  le(32, entry.crc ?? zlib.crc32(data)), le(32, packed.length),
                                  le(32, entry.size ?? data.length), le(16, name.length), le(16, 0)]);
    const stored = Buffer.from(packed);
    if (entry.flip) stored[entry.flip[0]] ^= entry.flip[1];
    const local = Buffer.from(shared);
    if (entry.localCrc !== undefined) local.writeUInt32LE(entry.localCrc, 10);
    const streamed = ((entry.flags ?? 0) & 8) !== 0;
    if (streamed) local.fill(0, 10, 22);
    const descriptor = streamed ? Buffer.concat([le(32, 0x08074b50), shared.subarray(10, 22)]) : Buffer.alloc(0);
    parts.push(le(32, 0x04034b50), local, name, stored, descriptor);
    directory.push(le(32, 0x02014b50), le(16, 20), shared, le(16, 0), le(16, 0), le(16, 0), le(32, 0), le(32, offset), name);
    offset += 30 + name.length + stored.length + descriptor.length;
  }
  const central = Buffer.concat(directory);
  const end = Buffer.concat([le(32, 0x06054b50), le(16, 0), le(16, 0), le(16, entries.length), le(16, entries.length),
                             le(32, central.length), le(32, offset), le(16, comment.length), Buffer.from(comment)]);
  return new Uint8Array(Buffer.concat([...parts, central, end]));
}

// What unzip -t says of each entry: name -> true for OK.
function unzipTested(zip) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvram-zip-'));
  const file = path.join(folder, 'tested.zip');
  fs.writeFileSync(file, zip);
  const tested = spawnSync('unzip', ['-t', file], {encoding: 'utf8'});
  fs.rmSync(folder, {recursive: true});
  assert.ok(tested.status !== null, String(tested.error));
  const verdicts = {};
  for (const [, name, rest] of tested.stdout.matchAll(/^ +testing: (\S+) +(.*)$/gm)) verdicts[name] = rest.trim() === 'OK';
  return verdicts;
}

// Bytes that compress as a cartridge's do, some, the same on every run.
function patterned(size, seed) {
  const bytes = Buffer.alloc(size);
  for (let at = 0; at < size; at++) bytes[at] = (at * seed >> 5) ^ (at >> 11) ^ seed;
  return Buffer.concat([Buffer.from(v64Start), bytes.subarray(4)]);
}

// fflate, counting the bytes it inflates.
function countingLibrary() {
  const counted = {inflated: 0};
  counted.Inflate = class extends fflate.Inflate {
    constructor(give) {
      super((chunk, final) => {
        counted.inflated += chunk.length;
        give(chunk, final);
      });
    }
  };
  return counted;
}

test('an entry is checked as unzip -t checks it: a damaged one is named as damaged, the rest converts', () => {
  const sound = [patterned(9000, 3), patterned(20000, 5), patterned(7000, 17)];
  const flippedBit = patterned(30000, 7);
  const flippedBitPacked = zlib.deflateRawSync(flippedBit);
  const zeros = Buffer.alloc(300 << 20);
  const entries = [
    {name: 'stored.v64', data: sound[0]},
    {name: 'byte-flipped.v64', data: patterned(8192, 9), flip: [4000, 0xff]},
    {name: 'deflated.v64', data: sound[1], deflate: true},
    {name: 'streamed.v64', data: sound[2], deflate: true, flags: 8},
    {name: 'local-crc.v64', data: sound[0], localCrc: zlib.crc32(sound[0]) ^ 1},
    {name: 'bit-flipped.v64', data: flippedBit, deflate: true, flip: [flippedBitPacked.length >> 1, 0x10]},
    // Headers that give 4,096 bytes, and the CRC-32 of 4,096 bytes, for an
    // entry that expands to 300 MiB.
    {name: 'understated.bin', data: zeros, deflate: true, size: 4096, crc: zlib.crc32(zeros.subarray(0, 4096))},
    // Sizes that disagree with the bytes, whose CRC-32 is sound: unzip -t
    // passes these, but the result would not be what the headers say.
    {name: 'stored-short.v64', data: sound[0], size: sound[0].length + 1, sizesOnly: true},
    {name: 'deflated-long.v64', data: sound[1], deflate: true, size: sound[1].length - 1, sizesOnly: true},
  ];
  const zip = writtenZip(entries);
  const library = countingLibrary();
  const {images, leftOut, refusal} = archiveEntries(library, 'shelf.zip', zip);
  assert.equal(refusal, null);
  assert.deepEqual([...images.map(({name}) => name)], ['stored.v64', 'deflated.v64', 'streamed.v64']);
  for (const [index, bytes] of sound.entries()) assert.ok(Buffer.from(images[index].bytes).equals(bytes));
  assert.deepEqual([...leftOut].filter((words) => !words.startsWith('bit-flipped.v64')), [
    'byte-flipped.v64: damaged (its bytes do not match its CRC-32)',
    'local-crc.v64: damaged (its local header and the archive\'s directory disagree)',
    'understated.bin: damaged (it expands past the 4,096 bytes its headers give)',
    'stored-short.v64: damaged (its stored bytes and its size disagree)',
    `deflated-long.v64: damaged (it expands past the ${sound[1].length - 1} bytes its headers give)`
        .replace(/\d{5}/, (digits) => Number(digits).toLocaleString('en-US')),
  ]);
  assert.match(leftOut.find((words) => words.startsWith('bit-flipped.v64')), /^bit-flipped\.v64: damaged \(/);
  // Inflating stopped at the understated entry's size, give or take a push.
  assert.ok(library.inflated < 64 << 20, `${library.inflated} bytes inflated`);
  // unzip -t finds fault with the same entries, and with no other.
  const damaged = new Set(leftOut.map((words) => words.slice(0, words.indexOf(':'))));
  const verdicts = unzipTested(zip);
  assert.deepEqual(Object.keys(verdicts), entries.map(({name}) => name));
  for (const {name, sizesOnly} of entries) assert.equal(verdicts[name] && sizesOnly !== true, !damaged.has(name), name);
});

test('an archive inside an archive is opened, to a depth, and the whole tree within one limit', () => {
  const game = patterned(10000, 11);
  const deep = patterned(5000, 13);
  const inner = writtenZip([
    {name: 'carts/game.v64', data: game, deflate: true},
    {name: 'readme.txt', data: Buffer.from('hello\n'), deflate: true},
    {name: 'broken.v64', data: patterned(4096, 15), flip: [100, 1]},
  ]);
  // Four archives deep: the fourth's image is taken, an archive in it is not.
  let nested = writtenZip([{name: 'd.zip', data: writtenZip([{name: 'x.v64', data: v64Start}])},
                           {name: 'deep.v64', data: deep}]);
  for (const name of ['c.zip', 'b.zip']) nested = writtenZip([{name, data: nested, deflate: true}]);
  // Headers that claim 1 GiB: alone, an archive of exactly the limit.
  const claiming = writtenZip([0, 1, 2, 3].map((index) => ({name: `${index}.bin`, data: v64Start, size: 256 << 20})));
  const outer = writtenZip([
    {name: 'inner.zip', data: inner, deflate: true},
    {name: 'a.zip', data: nested},
    {name: 'claiming.zip', data: claiming},
  ]);
  const {images, leftOut, refusal} = archiveEntries(fflate, 'outer.zip', outer);
  assert.equal(refusal, null);
  assert.deepEqual([...images.map(({name}) => name)], ['game.v64', 'deep.v64']);
  assert.ok(Buffer.from(images[0].bytes).equals(game));
  assert.ok(Buffer.from(images[1].bytes).equals(deep));
  assert.deepEqual([...leftOut], [
    'inner.zip/readme.txt: not an image',
    'inner.zip/broken.v64: damaged (its bytes do not match its CRC-32)',
    'a.zip/b.zip/c.zip/d.zip: an archive inside 4 others, deeper than this page opens',
    'claiming.zip: would expand to 1024.0 MiB (1,073,741,824 bytes), more than is left of the 1 GiB this page ' +
        'converts from one archive',
  ]);
  assert.equal(unzipTested(inner)['broken.v64'], false, 'unzip -t finds the inner archive\'s entry damaged too');
});

test('an entry of the largest size the page keeps is kept; an archive of exactly the limit converts, a byte more does not', () => {
  const quarter = 256 << 20;
  const zeros = Buffer.alloc(quarter);
  const packed = zlib.deflateRawSync(zeros);
  const crc = zlib.crc32(zeros);
  const quarters = [0, 1, 2, 3].map((index) => ({name: `${index}.bin`, data: [], packed, deflate: true, size: quarter, crc}));
  const past = archiveEntries(fflate, 'past.zip', writtenZip([...quarters, {name: 'one.bin', data: [1]}]));
  assert.equal(past.refusal, 'past.zip would expand to 1024.0 MiB (1,073,741,825 bytes), more than this page ' +
      'converts in a browser\'s memory (1 GiB): nothing in it was converted.');
  // Headers that say a byte more than the largest entry: left out unread.
  const huge = {name: 'huge.bin', data: [], packed: Buffer.alloc(0), size: quarter + 1, crc: 0};
  const limit = archiveEntries(fflate, 'limit.zip', writtenZip([...quarters, huge]));
  assert.equal(limit.refusal, null);
  assert.deepEqual([...limit.leftOut], ['huge.bin: 256.0 MiB (268,435,457 bytes), far larger than any cartridge']);
  assert.deepEqual([...limit.images.map(({bytes}) => bytes.length)], [quarter, quarter, quarter, quarter]);
  assert.ok(Buffer.from(limit.images[3].bytes).equals(zeros));
});

const {droppedItems} = load('dropped_folders.js');

// Entries as the browsers give them for a drop, their readers giving two at
// a time, as a reader may.
function fakeFile(name) {
  return {isFile: true, isDirectory: false, name, file: (give) => give({name})};
}
function fakeFolder(name, children) {
  return {
    isFile: false, isDirectory: true, name,
    createReader: () => {
      let at = 0;
      return {readEntries: (give) => {
        const part = children.slice(at, at + 2);
        at += part.length;
        setTimeout(() => give(part));
      }};
    },
  };
}

test('a dropped folder gives every file under it, each folder read to its end, by name', async () => {
  const games = fakeFolder('games', [fakeFile('b.v64'), fakeFile('a.v64'), fakeFolder('more', [fakeFile('c.z64')]),
                                     fakeFile('notes.txt'), fakeFile('d.n64')]);
  const loose = {name: 'loose.v64'};
  const items = await droppedItems([games, null], [{name: 'games'}, loose]);
  assert.equal(items.length, 2);
  assert.equal(items[0].folder, 'games');
  assert.deepEqual([...items[0].files.map(({path}) => path)],
                   ['games/a.v64', 'games/b.v64', 'games/d.n64', 'games/more/c.z64', 'games/notes.txt']);
  assert.equal(items[1].file, loose);
  // No entries at all (a browser that gives none): the files as they are.
  const plain = await droppedItems([null], [loose]);
  assert.equal(plain[0].file, loose);
});

// Handles as Chromium gives them for a drop, each folder's in no order.
function fakeFileHandle(name) {
  return {kind: 'file', name, getFile: async () => ({name})};
}
function fakeFolderHandle(name, children) {
  return {kind: 'directory', name, values: async function* () { yield* children; }};
}

test('a dropped folder\'s handle is walked before its entry, which may not be readable', async () => {
  const games = fakeFolderHandle('games', [fakeFileHandle('b.v64'), fakeFolderHandle('more', [fakeFileHandle('c.z64')]),
                                           fakeFileHandle('a.v64')]);
  const unreadable = {isFile: false, isDirectory: true, name: 'games',
                      createReader: () => ({readEntries: (give, fail) => fail(new Error('EncodingError'))})};
  const loose = {name: 'loose.v64'};
  const looseEntry = fakeFile('loose.v64');
  const items = await droppedItems([unreadable, looseEntry], [{name: 'games'}, loose],
                                   [Promise.resolve(games), Promise.resolve(fakeFileHandle('loose.v64'))]);
  assert.equal(items[0].folder, 'games');
  assert.deepEqual([...items[0].files.map(({path}) => path)], ['games/a.v64', 'games/b.v64', 'games/more/c.z64']);
  assert.equal(items[1].file, loose);
  // A handle the browser would not give: the entry, as without handles.
  const byEntry = await droppedItems([fakeFolder('games', [fakeFile('a.v64')])], [{name: 'games'}],
                                     [Promise.reject(new Error('no handle'))]);
  assert.deepEqual([...byEntry[0].files.map(({path}) => path)], ['games/a.v64']);
  // A handle and no entry at all: the handle, not the drop's plain files.
  const byHandle = await droppedItems([null], [{name: 'games'}], [Promise.resolve(fakeFolderHandle('games',
                                                                                                  [fakeFileHandle('a.v64')]))]);
  assert.equal(byHandle[0].folder, 'games');
  assert.deepEqual([...byHandle[0].files.map(({path}) => path)], ['games/a.v64']);
});

const {spokenHelpLines, saysSomething} = load('spoken_lines.js');

test('the help screen is read out with its logo named, not its slashes', () => {
  const screen = [
    '',
    '        /\\   ',
    ' /\\  /\\/ /   KELVRAM 1.0 - Doctor V64 word swapper',
    ' \\/ /  \\/    ',
    '   / /\\ \\    This program will reverse Doctor V64 N64 low/high words to',
    '  \\/         to read embedded ASCII easier.',
    'This will also convert the BIN files back to the V64 format.',
    '  To run:    KELVRAM {source file} {destination file}',
  ];
  const first = spokenHelpLines(screen.slice(0, 3), false);
  const rest = spokenHelpLines(screen.slice(3), first.logoSaid);
  assert.deepEqual([...first.lines, ...rest.lines], [
    '',
    'The KELVRAM logo, drawn in slashes.',
    '',
    'KELVRAM 1.0 - Doctor V64 word swapper',
    '',
    'This program will reverse Doctor V64 N64 low/high words to',
    'to read embedded ASCII easier.',
    'This will also convert the BIN files back to the V64 format.',
    '  To run:    KELVRAM {source file} {destination file}',
  ]);
});

test('a line of dots or spaces alone is not read out; one with words is', () => {
  const lines = ['Working ' + '.'.repeat(72), '.'.repeat(80), '...........', '', '   ', ' . . ', 'Finished!', 'Exiting...'];
  assert.deepEqual(lines.filter(saysSomething), ['Working ' + '.'.repeat(72), 'Finished!', 'Exiting...']);
});

const {chooseFolder, folderBatchNotice, namesInFolder, writeIntoFolder} = load('destination_name.js', 'folder_saving.js');

test('a batch written into a folder is counted in words that agree with the count', () => {
  const cases = [
    [3, 0, 'The batch is done: 3 of its results are written into the folder games.'],
    [1, 1, 'The batch is done: 1 of its results is written into the folder games. 1 could not be written: it is ' +
        'said so under Results and held in this page for its link.'],
    [0, 2, 'The batch is done: 0 of its results are written into the folder games. 2 could not be written, each ' +
        'said so under Results and held in this page for its link.'],
  ];
  for (const [written, unwritten, notice] of cases) assert.equal(folderBatchNotice(written, unwritten, 'games'), notice);
});

// A folder that keeps its files in a Map (a folder in it a Map of its own),
// and writes as the browser does: what is written reaches the file only
// once the stream is closed. fail names the step that rejects
// (getFileHandle, write or close); removal the error's name that removing
// an entry rejects with (NotFoundError: it was gone already); hold keeps
// the close waiting until held.release() is called.
function standInFolder(files = new Map(), {fail = null, hold = null, removal = null} = {}, calls = []) {
  const refuse = (step) => Promise.reject(Object.assign(new Error(`raw ${step} text`), {name: 'QuotaExceededError'}));
  const folder = {
    name: 'out',
    calls,
    files,
    async* keys() { yield* files.keys(); },
    async getDirectoryHandle(name, {create}) {
      calls.push('getDirectoryHandle');
      if (!files.has(name) && create) files.set(name, new Map());
      const inside = files.get(name);
      if (inside instanceof Map) return standInFolder(inside, {fail, hold, removal}, calls);
      throw Object.assign(new Error('raw text'), {name: inside === undefined ? 'NotFoundError' : 'TypeMismatchError'});
    },
    async getFileHandle(name, {create}) {
      calls.push('getFileHandle');
      if (fail === 'getFileHandle') return refuse('getFileHandle');
      if (!files.has(name) && create) files.set(name, Buffer.alloc(0));
      return {
        async createWritable() {
          let parts = [];
          return {
            async write(blob) {
              calls.push('write');
              if (fail === 'write') return refuse('write');
              parts.push(Buffer.from(await blob.arrayBuffer()));
            },
            async close() {
              calls.push('close');
              if (hold !== null) await new Promise((resolve) => { hold.release = resolve; });
              if (fail === 'close') return refuse('close');
              files.set(name, Buffer.concat(parts));
            },
            async abort() {
              calls.push('abort');
              parts = [];
            },
          };
        },
      };
    },
    async removeEntry(name) {
      calls.push('removeEntry');
      if (removal === 'NotFoundError') files.delete(name);
      if (removal !== null) throw Object.assign(new Error('raw text'), {name: removal});
      files.delete(name);
    },
  };
  return folder;
}

test('a result is written into the folder only once its stream is closed; a failed write leaves no part', async () => {
  const bytes = Buffer.from('swapped bytes');
  const blob = new Blob([bytes]);
  const reason = 'there is no room for it';
  const cases = [
    {what: 'a new name', existed: false, outcome: {written: true}, after: bytes,
     calls: ['getFileHandle', 'write', 'close']},
    {what: 'a name there already, written over', existed: true, outcome: {written: true}, after: bytes,
     calls: ['getFileHandle', 'write', 'close']},
    {what: 'a write refused, new name', existed: false, fail: 'write',
     outcome: {written: false, reason, left: 'nothing is left there under that name'}, after: undefined,
     calls: ['getFileHandle', 'write', 'abort', 'removeEntry']},
    {what: 'a close refused, new name', existed: false, fail: 'close',
     outcome: {written: false, reason, left: 'nothing is left there under that name'}, after: undefined,
     calls: ['getFileHandle', 'write', 'close', 'removeEntry']},
    {what: 'a close refused, a name there already', existed: true, fail: 'close',
     outcome: {written: false, reason, left: 'what the folder held under that name stays as it was'},
     after: Buffer.from('old'), calls: ['getFileHandle', 'write', 'close']},
    {what: 'no file handle', existed: false, fail: 'getFileHandle',
     outcome: {written: false, reason, left: 'nothing is left there under that name'}, after: undefined,
     calls: ['getFileHandle']},
    // The empty file a failed write made, removed or not.
    {what: 'a write refused, new name, gone before its removal', existed: false, fail: 'write', removal: 'NotFoundError',
     outcome: {written: false, reason, left: 'nothing is left there under that name'}, after: undefined,
     calls: ['getFileHandle', 'write', 'abort', 'removeEntry']},
    {what: 'a write refused, new name, its removal refused', existed: false, fail: 'write',
     removal: 'NoModificationAllowedError',
     outcome: {written: false, reason, left: 'an empty file of that name may be left there'}, after: Buffer.alloc(0),
     calls: ['getFileHandle', 'write', 'abort', 'removeEntry']},
    // Into a folder of the batch's, made where it is not there.
    {what: 'into a folder made for it', path: 'x/GAME.z64', existed: false, outcome: {written: true}, after: bytes,
     calls: ['getDirectoryHandle', 'getFileHandle', 'write', 'close']},
    {what: 'a write refused in a folder of the batch\'s', path: 'x/GAME.z64', existed: false, fail: 'close',
     outcome: {written: false, reason, left: 'nothing is left there under that name'}, after: undefined,
     calls: ['getDirectoryHandle', 'getFileHandle', 'write', 'close', 'removeEntry']},
    {what: 'a file where the batch\'s folder goes', path: 'x/GAME.z64', existed: false, files: [['x', Buffer.from('x')]],
     outcome: {written: false, reason: 'the folder holds a file where a folder of its batch goes',
               left: 'nothing is left there under that name'}, after: undefined, calls: ['getDirectoryHandle']},
  ];
  const at = (files, path) => path.split('/').reduce((inside, part) => (inside instanceof Map ? inside.get(part) : undefined),
                                                     files);
  for (const {what, path: where = 'GAME.z64', existed, fail, removal, outcome, after, calls, files: given} of cases) {
    const files = new Map(given ?? (existed ? [['GAME.z64', Buffer.from('old')]] : []));
    const folder = standInFolder(files, {fail, removal});
    assert.deepEqual({...await writeIntoFolder(folder, where, blob, existed)}, outcome, what);
    assert.deepEqual(at(files, where), after, what);
    assert.deepEqual(folder.calls, calls, what);
  }

  // Said written only once the close has resolved.
  const hold = {};
  const folder = standInFolder(new Map(), {hold});
  let settled = false;
  const writing = writeIntoFolder(folder, 'GAME.z64', blob, false).then((outcome) => {
    settled = true;
    return outcome;
  });
  while (hold.release === undefined) await new Promise(setImmediate);
  await new Promise(setImmediate);
  assert.equal(settled, false, 'not written while the close waits');
  hold.release();
  assert.deepEqual({...await writing}, {written: true});
});

test('a folder is taken only with leave to write into it, and its names are read', async () => {
  const asked = [];
  const granting = (query, request) => async (options) => {
    asked.push(options);
    return {name: 'out', queryPermission: async () => query, requestPermission: async () => request};
  };
  const refusing = (name) => async () => { throw Object.assign(new Error('raw text'), {name}); };
  const cases = [
    {what: 'granted with the folder', picker: granting('granted', 'denied'), taken: true,
     sentence: 'Each result from now on is written into the folder out as it is made, under its own name; a name ' +
         'the folder has already is asked about first.'},
    {what: 'granted when asked', picker: granting('prompt', 'granted'), taken: true},
    {what: 'refused when asked', picker: granting('prompt', 'denied'), taken: false,
     sentence: 'This page was not allowed to write into out: results are handed to the browser as downloads, as before.'},
    {what: 'the picker cancelled', picker: refusing('AbortError'), taken: false,
     sentence: 'No folder was chosen: results are handed to the browser as downloads, as before.'},
    {what: 'the picker refused', picker: refusing('SecurityError'), taken: false,
     sentence: 'The browser did not open a folder: results are handed to it as downloads, as before.'},
  ];
  for (const {what, picker, taken, sentence} of cases) {
    const chosen = await chooseFolder(picker);
    assert.equal(chosen.folder !== null, taken, what);
    if (sentence) assert.equal(chosen.sentence, sentence, what);
  }
  assert.ok(asked.every((options) => options.mode === 'readwrite'), 'asked for leave to write');
  const names = await namesInFolder(standInFolder(new Map([['a.z64', Buffer.alloc(0)], ['games', null]])));
  assert.deepEqual([...names], ['a.z64', 'games']);
  // In a folder of a batch's: its names, none where it is not there (and
  // it is not made by looking).
  const nested = new Map([['x', new Map([['Same.z64', Buffer.alloc(0)]])]]);
  assert.deepEqual([...await namesInFolder(standInFolder(nested), 'x/')], ['Same.z64']);
  assert.deepEqual([...await namesInFolder(standInFolder(nested), 'y/')], []);
  assert.deepEqual([...nested.keys()], ['x']);
});

test('the largest cartridge is read in one piece by Gecko\'s worker, in two by the page in WebKit and Chromium', () => {
  const mebibyte = 1 << 20;
  for (const [browser, userAgent, size, workerReads] of [
    ['Firefox on Linux', 'Mozilla/5.0 (X11; Linux x86_64; rv:153.0) Gecko/20100101 Firefox/153.0', 64, true],
    ['Firefox on Android', 'Mozilla/5.0 (Android 14; Mobile; rv:153.0) Gecko/153.0 Firefox/153.0', 64, true],
    ['Firefox on iOS', 'Mozilla/5.0 (iPhone; CPU iPhone OS 18_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) ' +
        'FxiOS/153.0 Mobile/15E148 Safari/605.1.15', 32, false],
    ['Safari', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.2 ' +
        'Safari/605.1.15', 32, false],
    ['Chromium', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36', 32,
     false],
    ['none', '', 32, false],
  ]) {
    assert.equal(pieceSizeFor(userAgent), size * mebibyte, browser);
    assert.equal(workerReadsSourceFor(userAgent), workerReads, browser);
  }
});
