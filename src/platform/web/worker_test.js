// The worker's script under Node, with the page played by the test: what it
// asks the page for, what it hands the program, and which presses it takes.
'use strict';

const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const {createHash, randomBytes} = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');
const zlib = require('node:zlib');

const mebibyte = 1 << 20;
const pieceSize = 32 * mebibyte;
const piecesAhead = 2;

// The numbers the worker shares with the program, which
// worker_messages_test.js holds to the C++ side.
const shared = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(__dirname, 'worker_messages.js'), 'utf8'), shared);
const {notInHand, fault: readFault, fileNotFound, shiftBit, altBit} = vm.runInContext('programNumbers', shared);

// The worker's objects are of its own context: compared as plain data.
function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

// Large byte arrays compared by where they first differ: a diff of all of
// them would not fit in memory.
function assertSameBytes(actual, expected, what) {
  const length = Math.max(actual.length, expected.length);
  let at = 0;
  while (at < length && actual[at] === expected[at]) at += 1;
  assert.deepEqual({at, actual: actual[at], length: actual.length}, {at: length, actual: undefined, length: expected.length},
                   what);
}

// The browser's wasm compiler as the worker sees it: it records what it was
// given and makes stand-ins.
function wasmStandIn() {
  const given = {compiled: [], instantiated: []};
  return {
    given,
    compile: async (bytes) => {
      given.compiled.push([...bytes]);
      return {module: given.compiled.length};
    },
    instantiate: async (module, imports) => {
      given.instantiated.push({module, imports});
      return {instance: given.instantiated.length};
    },
  };
}

// A chosen file that the worker reads itself, with FileReaderSync: it holds
// size bytes now, and a read from unreadableFrom on fails, as of a file
// removed since it was chosen. Every read is noted, as [start, end].
function chosenFile(size, unreadableFrom = Infinity) {
  const reads = [];
  const slice = (start, end) => ({
    readWhole() {
      reads.push([start, end]);
      if (start >= unreadableFrom) throw new Error('NotReadableError');
      return sourceBytes(start, Math.max(Math.min(end, size) - start, 0));
    },
  });
  return {reads, slice};
}

// A fresh worker, started on a source of sourceSize bytes called A.v64,
// with the first piece the page read (none when empty), or the chosen file
// for the worker to read itself.
function startWorker(sourceSize, resultNames = [], first = new ArrayBuffer(0), sourceFile = null) {
  const posted = [];
  const wasm = wasmStandIn();
  // The worker's clock, moved by the test alone, and its timers, run by it.
  const clock = {now: 0};
  const timers = [];
  const context = vm.createContext({
    Blob,
    crypto,
    FileReaderSync: class {
      readAsArrayBuffer(blob) {
        return blob.readWhole();
      }
    },
    performance: {now: () => clock.now},
    setTimeout: (callback, delay) => timers.push({callback, delay, cleared: false}),
    clearTimeout: (id) => {
      if (id !== null) timers[id - 1].cleared = true;
    },
    WebAssembly: wasm,
    postMessage: (message) => posted.push(message),
    kelvramWasmHex: '0061736d',
    createKelvram: (settings) => {
      context.started = settings;
      return Promise.resolve({callMain: (words) => { context.mainCalled = words; }});
    },
  });
  context.self = context;
  for (const name of ['worker_messages.js', 'checksums.js', 'worker_output.js', 'worker_presses.js', 'worker_source.js',
                      'worker_result.js', 'worker.js']) {
    const file = path.join(__dirname, name);
    vm.runInContext(fs.readFileSync(file, 'utf8'), context, {filename: file});
  }
  context.onmessage({data: {type: 'start', args: ['A.v64', 'A.z64'], sourceName: 'A.v64', sourceSize, pieceSize,
                            resultNames, first, sourceFile}});
  const host = context.kelvramHost;
  const answer = (message) => context.onmessage({data: message});
  const requests = () => posted.filter((message) => message.type === 'read');
  return {context, host, posted, answer, requests, wasm: wasm.given, clock, timers};
}

// The first message of this type that the worker posts, once it has.
async function posting(posted, type) {
  for (;;) {
    const message = posted.find((each) => each.type === type);
    if (message !== undefined) return message;
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// Bytes that say where they are: byte n is n mod 251.
function sourceBytes(start, size) {
  const bytes = new Uint8Array(size);
  for (let at = 0; at < size; at += 1) bytes[at] = (start + at) % 251;
  return bytes.buffer;
}

test('the program is made before the run, started with the command line, its wasm compiled from the page\'s bytes', async () => {
  const {context, wasm} = startWorker(0);
  assert.equal(context.started.thisProgram, 'kelvram');
  assert.equal(context.started.noInitialRun, true);
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual([...context.mainCalled], ['A.v64', 'A.z64']);
  assert.deepEqual(wasm.compiled, [[0x00, 0x61, 0x73, 0x6d]]);
  const imports = {a: {}};
  const received = await new Promise((resolve) => {
    assert.deepEqual(plain(context.started.instantiateWasm(imports, (instance, module) => resolve({instance, module}))),
                     {});
  });
  assert.deepEqual(plain(received), {instance: {instance: 1}, module: {module: 1}});
  assert.equal(wasm.instantiated[0].imports, imports);
});

test('the source is asked for in pieces ahead of the copy and handed out a block at a time', () => {
  const pieces = 4;
  const size = pieces * pieceSize + 10;
  const {host, answer, requests, posted, timers} = startWorker(size);
  const block = new Uint8Array(8192);
  const starts = () => requests().map((request) => request.start / pieceSize);
  assert.equal(host.readSource(block), notInHand);
  assert.deepEqual(requests().map((request) => request.size), Array(piecesAhead).fill(pieceSize));
  assert.deepEqual(starts(), [0, 1]);
  let answered = 0;
  const answerAll = () => {
    for (const request of requests().slice(answered)) {
      const count = Math.min(request.size, size - request.start);
      answer({type: 'piece', start: request.start, bytes: sourceBytes(request.start, count)});
      answered += 1;
    }
  };
  answerAll();
  let at = 0;
  for (; at < pieces * pieceSize; at += block.length) {
    if (at === pieceSize) assert.deepEqual(starts(), [0, 1, 2], 'the next piece, once one is used up');
    assert.equal(host.readSource(block), block.length, `the read at ${at}`);
    if (at % pieceSize === 0 || (at + block.length) % pieceSize === 0) {
      assert.deepEqual(block, new Uint8Array(sourceBytes(at, block.length)), `the bytes at ${at}`);
    }
    answerAll();
  }
  assert.equal(host.readSource(block), 10);
  assert.deepEqual(block.subarray(0, 10), new Uint8Array(sourceBytes(at, 10)));
  assert.equal(host.readSource(block), 0);
  assert.deepEqual(starts(), [0, 1, 2, 3, 4]);
  // The bar moves with the dots: to the bytes read at the latest fiftieth
  // read, posted once the program has waited for the source for 100 ms.
  assert.deepEqual(posted.filter((message) => message.type === 'progress'), []);
  host.waitForSource();
  assert.deepEqual(posted.filter((message) => message.type === 'progress'), []);
  assert.deepEqual(timers.map((timer) => timer.delay), [100]);
  timers[0].callback();
  const reads = pieces * pieceSize / block.length + 2;
  const moves = posted.filter((message) => message.type === 'progress');
  assert.deepEqual(plain(moves), [{type: 'progress', done: Math.floor(reads / 50) * 50 * block.length, total: size}]);
});

test('what the program wrote before a short wait for the source is held past it', async () => {
  const {host, answer, posted, timers} = startWorker(100);
  host.writeConsole(new Uint8Array([0x41]));
  assert.equal(host.readSource(new Uint8Array(8192)), notInHand);
  const waiting = host.waitForSource();
  answer({type: 'piece', start: 0, bytes: sourceBytes(0, 100)});
  await waiting;
  assert.deepEqual(plain(timers.map(({delay, cleared}) => ({delay, cleared}))), [{delay: 100, cleared: true}]);
  assert.deepEqual(posted.filter((message) => message.type === 'console'), []);
  host.finish(1);
  assert.deepEqual(posted.filter((message) => message.type === 'console').map((message) => [...message.bytes]), [[0x41]]);
});

test('a read waits until the page has answered', async () => {
  const {host, answer} = startWorker(100);
  assert.equal(host.readSource(new Uint8Array(8192)), notInHand);
  let answered = false;
  const waiting = host.waitForSource().then(() => { answered = true; });
  await Promise.resolve();
  assert.equal(answered, false);
  answer({type: 'piece', start: 0, bytes: sourceBytes(0, 100)});
  await waiting;
  assert.equal(host.readSource(new Uint8Array(8192)), 100);
});

test('a file the worker reads itself is read a piece at a time as the copy comes to it, and never asked of the page',
     () => {
  const size = 2 * pieceSize + 10;
  const file = chosenFile(size);
  const {host, requests} = startWorker(size, [], new ArrayBuffer(0), file);
  assert.equal(host.openSource('A.v64'), 0);
  assert.deepEqual(file.reads, []);
  const start = new Uint8Array(4);
  assert.equal(host.readSourceStart(start), 4);
  assert.deepEqual([...start], [0, 1, 2, 3]);
  // An odd count, as after a lone byte is carried, so that reads run across pieces.
  const block = new Uint8Array(8191);
  const expected = new Uint8Array(sourceBytes(0, size));
  let at = 0;
  for (let got; (got = host.readSource(block)) > 0; at += got) {
    assert.deepEqual(file.reads.length, Math.floor((at + got - 1) / pieceSize) + 1, `pieces read by ${at + got}`);
    if (!block.subarray(0, got).every((byte, index) => byte === expected[at + index])) {
      assert.fail(`the bytes at ${at}`);
    }
  }
  assert.equal(at, size);
  assert.deepEqual(file.reads, [[0, pieceSize], [pieceSize, 2 * pieceSize], [2 * pieceSize, 3 * pieceSize]]);
  assert.deepEqual(requests(), []);
});

test('a file the worker reads itself that was removed or shortened since it was chosen is a read fault', () => {
  const size = 2 * pieceSize;
  const cases = [
    {what: 'removed', file: chosenFile(size, pieceSize)},
    {what: 'shortened', file: chosenFile(size - 1)},
  ];
  for (const {what, file} of cases) {
    const {host} = startWorker(size, [], new ArrayBuffer(0), file);
    const block = new Uint8Array(8192);
    let handedOut = 0;
    for (let got; (got = host.readSource(block)) > 0;) handedOut += got;
    assert.equal(handedOut, pieceSize, what);
    assert.equal(host.readSource(block), readFault, what);
    assert.equal(file.reads.length, 2, `${what}: nothing read after the fault`);
  }
});

test('a piece the page could not read, or that came back short, is a read fault', () => {
  const cases = [
    {what: 'unreadable', answer: {fault: true}},
    {what: 'short', answer: {bytes: sourceBytes(0, 99)}},
  ];
  for (const c of cases) {
    const {host, answer} = startWorker(100);
    assert.equal(host.readSource(new Uint8Array(8192)), notInHand, c.what);
    answer({type: 'piece', start: 0, ...c.answer});
    assert.equal(host.readSource(new Uint8Array(8192)), readFault, c.what);
  }
});

test('after a piece that could not be read nothing further is handed out', () => {
  const size = 3 * pieceSize;
  const {host, answer} = startWorker(size);
  // An odd count, as after a lone byte is carried, so that reads run across pieces.
  const block = new Uint8Array(8191);
  assert.equal(host.readSource(block), notInHand);
  answer({type: 'piece', start: 0, bytes: sourceBytes(0, pieceSize)});
  answer({type: 'piece', start: pieceSize, fault: true});
  answer({type: 'piece', start: 2 * pieceSize, bytes: sourceBytes(2 * pieceSize, pieceSize)});
  let handedOut = 0;
  for (let got; (got = host.readSource(block)) > 0;) handedOut += got;
  assert.equal(handedOut, pieceSize - pieceSize % block.length);
  assert.equal(host.readSource(block), readFault);
});

test('the first bytes come from the first piece, asked for when the source is opened', () => {
  const {host, answer, requests} = startWorker(1000);
  assert.equal(host.openSource('A.v64'), 0);
  assert.deepEqual(plain(requests()), [{type: 'read', start: 0, size: pieceSize}]);
  const start = new Uint8Array(4);
  assert.equal(host.readSourceStart(start), notInHand);
  assert.equal(host.readSourceStart(start), notInHand);
  assert.equal(requests().length, 1);
  answer({type: 'piece', start: 0, bytes: sourceBytes(0, 1000)});
  assert.equal(host.readSourceStart(start), 4);
  assert.deepEqual([...start], [0, 1, 2, 3]);
  // The copy still reads from the start.
  const block = new Uint8Array(8192);
  assert.equal(host.readSource(block), 1000);
  assert.deepEqual(block.subarray(0, 1000), new Uint8Array(sourceBytes(0, 1000)));

  const unreadable = startWorker(1000);
  unreadable.host.openSource('A.v64');
  assert.equal(unreadable.host.readSourceStart(start), notInHand);
  unreadable.answer({type: 'piece', start: 0, fault: true});
  assert.equal(unreadable.host.readSourceStart(start), readFault);
  // An empty source has no first bytes, and nothing is asked for.
  const empty = startWorker(0);
  empty.host.openSource('A.v64');
  assert.equal(empty.host.readSourceStart(start), 0);
  assert.deepEqual(empty.requests(), []);
});

test('console text is held, and posted with the bar\'s place as a key is waited for, 100 ms into a wait for the ' +
     'source, and at the end', async () => {
  const {host, posted, clock, timers} = startWorker(10);
  const text = (message) => new TextDecoder().decode(message.bytes);
  const shown = () => posted.filter((message) => message.type !== 'read').map(
      (message) => message.type === 'console' ? text(message) : message.type === 'state' ? message.state : message.type);
  const write = (line) => host.writeConsole(new TextEncoder().encode(line));
  write('\n');  // the first write is held too
  write('Source opened...\n');
  write('Destination exists.  Overwrite [Y/N]? ');
  assert.deepEqual(shown(), []);
  host.beginKeys();
  host.waitForKey();
  assert.deepEqual(shown(), ['\nSource opened...\nDestination exists.  Overwrite [Y/N]? ', 'asking']);
  write('\bY');  // a key set the letter, and the next is waited for
  host.waitForKey();
  assert.deepEqual(shown().at(-1), '\bY');
  write('\bYes\n');
  host.endKeys();
  write('Working .');
  host.waitForSource();
  assert.deepEqual(shown().at(-1), 'running');
  timers.at(-1).callback();
  write('.');
  clock.now += 49;
  write('.');
  clock.now += 1;
  write('.');  // a while after the oldest held, it goes at once
  write('\nFinished!\x07\n');
  host.finish(1);
  assert.deepEqual(shown(), [
    '\nSource opened...\nDestination exists.  Overwrite [Y/N]? ', 'asking', '\bY', '\bYes\n', 'running', 'Working .',
    '...', '\nFinished!\x07\n', 'exit',
  ]);
});

test('only the source and the page\'s results exist', () => {
  const {host} = startWorker(10, ['B.z64']);
  assert.equal(host.openSource('A.v64'), 0);
  assert.equal(host.openSource('B.v64'), -fileNotFound);
  assert.equal(host.resultExists('B.z64'), true);
  assert.equal(host.resultExists('A.z64'), false);
});

test('only presses for the open question count', async () => {
  const {host, answer, posted} = startWorker(10);
  const press = (question, key) => answer({type: 'key', question, key, shift: false, ctrl: false, alt: false});
  press(0, 'y');  // before any question
  host.beginKeys();
  assert.equal(host.keyWaiting(), false);
  const waiting = host.waitForKey();
  assert.deepEqual(plain(posted.filter((message) => message.type === 'state')),
                   [{type: 'state', state: 'asking', question: 1, kind: 'convert anyway'}]);
  press(0, 'n');  // meant for no question the worker has open
  assert.equal(host.keyWaiting(), false);
  press(1, 'y');
  await waiting;
  assert.deepEqual(plain(host.takeKey()), {key: 'y', bits: 0});
  host.endKeys();
  press(1, 'n');  // after the question closed
  host.beginKeys();
  assert.equal(host.keyWaiting(), false);
  host.waitForKey();
  press(1, 'y');  // for the first question, not this one
  assert.equal(host.keyWaiting(), false);
  answer({type: 'key', question: 2, key: 'Enter', shift: true, ctrl: false, alt: true});
  assert.deepEqual(plain(host.takeKey()), {key: 'Enter', bits: shiftBit | altBit});
});

// Plays the program's copy through the worker: reads a block at a time,
// answering the page's part as asked, and writes each block turned into its
// complement one byte late, as a copy that carries a lone byte writes behind
// its reads, until it has written upTo bytes. Gives the bytes written, and
// how many had been written when each piece was lent to the page.
function copyThrough(worker, size, upTo = size) {
  const {host, answer, requests, posted} = worker;
  let answered = 0;
  const block = new Uint8Array(8192);
  const written = new Uint8Array(size);
  let writtenCount = 0;
  let held = null;
  const lentAt = [];
  const lent = () => posted.filter((message) => message.type === 'part').length;
  for (;;) {
    const got = host.readSource(block);
    if (got === notInHand) {
      assert.ok(requests().length > answered, 'the copy waits for a piece it has not asked for');
      for (const request of requests().slice(answered)) {
        const count = Math.min(request.size, size - request.start);
        answer({type: 'piece', start: request.start, bytes: sourceBytes(request.start, count)});
        answered += 1;
      }
      continue;
    }
    const out = new Uint8Array((held === null ? 0 : 1) + got);
    if (held !== null) out[0] = held;
    for (let at = 0; at < got; at += 1) out[out.length - got + at] = 255 - block[at];
    held = got === 0 ? null : out[out.length - 1];
    const whole = got === 0 ? out : out.subarray(0, out.length - 1);
    const ready = whole.subarray(0, Math.min(whole.length, upTo - writtenCount));
    const lentBefore = lent();
    assert.equal(host.writeDestination(ready), ready.length);
    written.set(ready, writtenCount);
    writtenCount += ready.length;
    for (let more = lent() - lentBefore; more > 0; more -= 1) lentAt.push(writtenCount);
    if (got === 0 || writtenCount === upTo) return {written: written.subarray(0, writtenCount), lentAt};
  }
}

// The parts that the page made the result of: those lent during the copy,
// then those the close lent.
async function closedParts(worker) {
  const closing = worker.host.close(1);
  const lent = worker.posted.filter((message) => message.type === 'part').map((message) => message.bytes);
  const {parts} = await posting(worker.posted, 'close');
  assert.equal(worker.posted.some((message) => message.type === 'exit'), false);
  return {closing, parts: [...lent, ...parts], closeLent: parts.length};
}

test('a finished copy through several pieces lends the page each piece as it is written through, exactly as written', async () => {
  const size = 2 * pieceSize + 12345;
  const worker = startWorker(size);
  assert.equal(worker.host.openSource('A.v64'), 0);
  assert.equal(worker.host.openDestination('A.z64'), 1);
  const {written, lentAt} = copyThrough(worker, size);
  assert.equal(written.length, size);
  // Each lent by the write that wrote its last byte.
  const ends = [pieceSize, 2 * pieceSize, size];
  assert.equal(lentAt.length, ends.length);
  lentAt.forEach((count, index) => {
    assert.ok(count >= ends[index] && count < ends[index] + 8192, `piece ${index} lent once ${count} bytes were written`);
  });
  // The page makes the result from the lent pieces, and gives them all back
  // with its answer to the close, which had nothing left to lend.
  const {closing, parts, closeLent} = await closedParts(worker);
  assert.equal(closeLent, 0);
  assertSameBytes(new Uint8Array(await new Blob(parts).arrayBuffer()), written, 'the result');
  worker.answer({type: 'closed', made: true, parts});
  assert.equal(await closing, 0);
  worker.host.finish(0);
  const exit = worker.posted.find((message) => message.type === 'exit');
  assert.deepEqual(plain(exit), {type: 'exit', status: 0, result: {name: 'A.z64'},
                                 host: {asked: false, destinationOpened: true, refused: null}});
  assertSameBytes(written, new Uint8Array(sourceBytes(0, size)).map((byte) => 255 - byte), 'what the copy wrote');
  // Its SHA-1 follows, of the bytes that were written, once the browser
  // has had a while to save the result: 16 ms a mebibyte.
  assert.deepEqual(worker.timers.map((timer) => Math.round(timer.delay)), [Math.round(16 * size / mebibyte)]);
  assert.equal(worker.posted.some((message) => message.type === 'digest'), false);
  worker.timers[0].callback();
  const digest = await posting(worker.posted, 'digest');
  assert.equal(Buffer.from(digest.sha1).toString('hex'), createHash('sha1').update(written).digest('hex'));
});

// Catalogues list the checksums of the image in the plain order: a result
// in Doctor V64's order is given those of its source, which dd conv=swab
// makes again here from the result, an odd last byte left where it is.
test('the checksums are of the result, or of its source where the result is in Doctor V64 order', async () => {
  const v64Result = Buffer.concat([Buffer.from([0x37, 0x80, 0x40, 0x12]), randomBytes(3 * 8192 + 1)]);
  const plainResult = Buffer.concat([Buffer.from([0x80, 0x37, 0x12, 0x40]), randomBytes(101)]);
  const swab = (bytes) => spawnSync('dd', ['conv=swab', 'status=none'], {input: bytes, maxBuffer: 1 << 20}).stdout;
  const cases = [
    {what: 'a Doctor V64 result', parts: [v64Result.subarray(0, 16384), v64Result.subarray(16384)], side: swab(v64Result)},
    {what: 'a plain result', parts: [plainResult], side: plainResult},
    {what: 'a result in neither order', parts: [v64Result.subarray(1)], side: v64Result.subarray(1)},
  ];
  for (const {what, parts, side} of cases) {
    const worker = startWorker(0);
    await worker.context.postDigest(parts.map((part) => new Uint8Array(part)));
    const digest = worker.posted.find((message) => message.type === 'digest');
    assert.deepEqual({crc32: digest.crc32, md5: Buffer.from(digest.md5).toString('hex'), sha1: Buffer.from(digest.sha1).toString('hex')},
                     {crc32: zlib.crc32(side), md5: createHash('md5').update(side).digest('hex'),
                      sha1: createHash('sha1').update(side).digest('hex')}, what);
  }
});

test('the close lends what the copy had not written through, after the pieces it had', async () => {
  const size = pieceSize + 100;
  const worker = startWorker(size);
  worker.host.openSource('A.v64');
  worker.host.openDestination('A.z64');
  const {written, lentAt} = copyThrough(worker, size, pieceSize + 50);
  assert.equal(lentAt.length, 1);
  const {closing, parts, closeLent} = await closedParts(worker);
  assert.equal(closeLent, 1);
  assert.deepEqual(parts.map((part) => part.length), [pieceSize, 50]);
  assertSameBytes(new Uint8Array(await new Blob(parts).arrayBuffer()), written, 'the result');
  worker.answer({type: 'closed', made: true, parts});
  assert.equal(await closing, 0);
  worker.host.finish(0);
  worker.timers[0].callback();
  const digest = await posting(worker.posted, 'digest');
  assert.equal(Buffer.from(digest.sha1).toString('hex'), createHash('sha1').update(written).digest('hex'));
});

test('the first piece, read by the page with the start, is handed out without a request; a short one is read again', () => {
  for (const {size, firstSize, asked} of [
    {size: 100, firstSize: 100, asked: []},
    {size: pieceSize + 5, firstSize: pieceSize, asked: [pieceSize]},
    {size: 100, firstSize: 60, asked: [0]},
  ]) {
    const {host, requests} = startWorker(size, [], sourceBytes(0, firstSize));
    assert.equal(host.openSource('A.v64'), 0);
    const block = new Uint8Array(50);
    const got = host.readSource(block);
    if (firstSize === Math.min(size, pieceSize)) {
      assert.equal(got, 50, `the first read of ${size}`);
      assert.deepEqual(block, new Uint8Array(sourceBytes(0, 50)));
    } else {
      assert.equal(got, notInHand);
    }
    assert.deepEqual(requests().map((request) => request.start), asked, `the requests for ${size}`);
  }
});

// A worker with both files open, its source of size bytes in one piece,
// once the copy has read the first count bytes of it.
function workerAfterFirstRead(size, count) {
  const worker = startWorker(size);
  worker.host.openSource('A.v64');
  worker.host.openDestination('A.z64');
  worker.host.readSource(new Uint8Array(count));
  worker.answer({type: 'piece', start: 0, bytes: sourceBytes(0, size)});
  assert.equal(worker.host.readSource(new Uint8Array(count)), Math.min(count, size));
  return worker;
}

test('a write ahead of the reads is a write fault, and leaves the bytes not yet read as they were', () => {
  const worker = workerAfterFirstRead(100, 10);
  assert.equal(worker.host.writeDestination(new Uint8Array(11)), -1);
  assert.equal(worker.host.writeDestination(new Uint8Array(10).fill(255)), 10);
  const rest = new Uint8Array(90);
  assert.equal(worker.host.readSource(rest), 90);
  assert.deepEqual(rest, new Uint8Array(sourceBytes(10, 90)));
});

// The close as the page answers it: whether it made the result.
async function closeAnswered(worker, made) {
  const closing = worker.host.close(1);
  const {parts} = await posting(worker.posted, 'close');
  worker.answer({type: 'closed', made, parts});
  return closing;
}

test('a close whose result the page could not make is a close fault', async () => {
  const worker = workerAfterFirstRead(10, 8192);
  worker.host.writeDestination(new Uint8Array(10));
  assert.equal(await closeAnswered(worker, false), -1);
  worker.host.finish(102);
  assert.deepEqual(plain(worker.posted.find((message) => message.type === 'exit')),
                   {type: 'exit', status: 102, result: null,
                    host: {asked: false, destinationOpened: true, refused: null}});
  assert.deepEqual(worker.timers, [], 'a digest to come');
});

test('a run that does not finish hands the page nothing', async () => {
  for (const status of [1, 100]) {
    const other = workerAfterFirstRead(10, 8192);
    other.host.writeDestination(new Uint8Array(3));
    if (status === 1) assert.equal(await closeAnswered(other, true), 0);
    other.host.finish(status);
    assert.deepEqual(plain(other.posted.find((message) => message.type === 'exit')),
                     {type: 'exit', status, result: null, host: {asked: false, destinationOpened: true, refused: null}});
    assert.deepEqual(other.timers, [], 'a digest to come');
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(other.posted.some((message) => message.type === 'digest'), false);
  }
});

// The page words an ending by what the host saw: which question was asked,
// whether the destination was opened, and an open refused and why.
test('the worker tells the page which question it asks and what the host saw of the run', () => {
  const ending = (run) => {
    const worker = startWorker(10, ['B.z64', 'C.z64']);
    run(worker.host);
    const states = worker.posted.filter((message) => message.type === 'state' && message.state === 'asking');
    const exit = worker.posted.find((message) => message.type === 'exit');
    return plain({kinds: states.map((state) => state.kind), host: exit.host});
  };
  const ask = (host) => {
    host.beginKeys();
    host.waitForKey();
    host.endKeys();
  };
  const cases = [
    {what: 'a source of another name', run: (host) => {
      host.openSource('B.v64');
      host.finish(1);
    }, said: {kinds: [], host: {asked: false, destinationOpened: false, refused: {file: 'source', dosError: 2}}}},
    {what: 'a little-endian image, then its destination among the results, declined', run: (host) => {
      host.openSource('A.v64');
      ask(host);
      host.resultExists('B.z64');
      ask(host);
      host.finish(1);
    }, said: {kinds: ['convert anyway', 'overwrite'], host: {asked: true, destinationOpened: false, refused: null}}},
    {what: 'a pattern matching results, answered yes', run: (host) => {
      host.openSource('A.v64');
      host.resultNameList();
      ask(host);
      host.patternRefused();
      host.finish(1);
    }, said: {kinds: ['overwrite'], host: {asked: true, destinationOpened: false, refused: {file: 'destination', pattern: true}}}},
    {what: 'the destination opened without a question', run: (host) => {
      host.openSource('A.v64');
      host.resultExists('A.z64');
      host.openDestination('A.z64');
      host.finish(101);
    }, said: {kinds: [], host: {asked: false, destinationOpened: true, refused: null}}},
  ];
  for (const {what, run, said} of cases) assert.deepEqual(ending(run), said, what);
});
