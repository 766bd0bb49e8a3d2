// The page's side of a run's worker under Node, the worker played by the
// test: what the session posts to it, and what it makes of its messages.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const context = vm.createContext({Blob});
for (const name of ['worker_messages.js', 'result_facts.js', 'worker_session.js']) {
  vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
}
const {startWorkerSession, makeWorkerSupply} = context;

// A worker that records what it is posted and is told what it posts.
function fakeWorker() {
  const worker = {
    posted: [],
    terminated: 0,
    postMessage(message, transfer) {
      worker.posted.push({message, transfer});
    },
    terminate() {
      worker.terminated += 1;
    },
    send(data) {
      worker.onmessage({data});
    },
    // Gives whether the session kept the error from the console.
    fail() {
      let prevented = false;
      worker.onerror({preventDefault: () => { prevented = true; }});
      return prevented;
    },
  };
  return worker;
}

// A chosen file whose reads finish when the test says: reads[n] is the
// nth read asked, {start, end, finish(), fault()}.
function heldFile(size) {
  const reads = [];
  return {
    reads,
    file: {
      name: 'A.v64',
      size,
      slice(start, end) {
        return {
          arrayBuffer: () => new Promise((resolve, reject) => {
            const bytes = new Uint8Array(end - start).map((_, at) => (start + at) % 251);
            reads.push({start, end, finish: () => resolve(bytes.buffer), fault: () => reject(new Error('gone'))});
          }),
        };
      },
    },
  };
}

function recorder() {
  const heard = [];
  const note = (name) => (...values) => heard.push([name, ...values]);
  return {heard, events: {console: note('console'), state: note('state'), progress: note('progress'),
                          exit: note('exit'), fault: note('fault')}};
}

function start(file, events, more = {}) {
  const worker = fakeWorker();
  const first = new Uint8Array([1, 2, 3]).buffer;
  const session = startWorkerSession(worker, {args: ['A.v64', 'A.z64'], file, pieceSize: 8, workerReads: false,
                                              resultNames: ['B.z64'], first, ...more}, events);
  return {worker, session, first};
}

const settled = () => new Promise((resolve) => setImmediate(resolve));

test('the worker is started with the run, and with the first piece unless it reads the file itself', () => {
  const {file} = heldFile(10);
  const {worker, first} = start(file, recorder().events);
  assert.deepEqual(worker.posted.map(({message}) => ({...message})), [{type: 'start', args: ['A.v64', 'A.z64'],
    sourceName: 'A.v64', sourceSize: 10, sourceFile: null, pieceSize: 8, resultNames: ['B.z64'], first}]);
  assert.deepEqual([...worker.posted[0].transfer], [first]);
  const itself = start(file, recorder().events, {workerReads: true}).worker.posted[0].message;
  assert.equal(itself.sourceFile, file);
  assert.equal(itself.first.byteLength, 0);
  const help = start(null, recorder().events, {args: [], first: new ArrayBuffer(0)}).worker.posted[0].message;
  assert.deepEqual([help.sourceName, help.sourceSize], ['', 0]);
});

test('pieces are answered in the order asked, however their reads finish, and one unread as a fault', async () => {
  const {file, reads} = heldFile(20);
  const {worker} = start(file, recorder().events);
  for (const at of [0, 8, 16]) worker.send({type: 'read', start: at, size: 8});
  reads[1].finish();
  reads[2].fault();
  await settled();
  assert.equal(worker.posted.length, 1, 'a piece answered before the one asked first');
  reads[0].finish();
  await settled();
  const answers = worker.posted.slice(1).map(({message}) => ({...message, bytes: message.bytes && [...new Uint8Array(message.bytes)]}));
  assert.deepEqual(answers, [
    {type: 'piece', start: 0, bytes: [0, 1, 2, 3, 4, 5, 6, 7]},
    {type: 'piece', start: 8, bytes: [8, 9, 10, 11, 12, 13, 14, 15]},
    {type: 'piece', start: 16, fault: true, bytes: undefined},
  ]);
  assert.deepEqual(reads.map(({start: from, end}) => [from, end]), [[0, 8], [8, 16], [16, 24]]);
});

test('the result is made of the lent parts and the close\'s, once the reads under way are answered, and every ' +
     'piece goes back', async () => {
  const {file, reads} = heldFile(200);
  const {worker, session} = start(file, recorder().events);
  const pieces = [100, 60, 40].map((size, index) => new Uint8Array(size).fill(index + 1));
  worker.send({type: 'part', bytes: pieces[0]});
  worker.send({type: 'read', start: 100, size: 100});
  worker.send({type: 'part', bytes: pieces[1]});
  worker.send({type: 'close', parts: [pieces[2]]});
  await settled();
  assert.deepEqual(worker.posted.map(({message}) => message.type), ['start'], 'closed while a read was under way');
  reads[0].finish();
  await settled();
  await settled();
  const {message, transfer} = worker.posted.at(-1);
  assert.deepEqual([message.type, message.made], ['closed', true]);
  assert.deepEqual([...message.parts], pieces);
  assert.deepEqual([...transfer], pieces.map((piece) => piece.buffer));
  const result = session.result();
  assert.equal(result.size, 200);
  const expected = Buffer.concat([Buffer.alloc(100, 1), Buffer.alloc(60, 2), Buffer.alloc(40, 3)]);
  assert.deepEqual(Buffer.from(await result.blob.arrayBuffer()), expected);
  assert.equal(result.blob.type, 'application/octet-stream');
  assert.deepEqual([...result.start], [...expected.subarray(0, 0x34)], 'the first bytes, for the title');
});

test('the run\'s messages reach the page until it ends; a result\'s worker stays for its checksums, then is ended',
     async () => {
  const {heard, events} = recorder();
  const {worker, session} = start(heldFile(10).file, events);
  const bytes = new Uint8Array([0x41]);
  worker.send({type: 'console', bytes});
  worker.send({type: 'state', state: 'asking', question: 1, kind: 'overwrite'});
  worker.send({type: 'progress', done: 5, total: 10});
  worker.send({type: 'digest', crc32: 0});  // none before the run has ended with a result
  const exit = {type: 'exit', status: 0, result: {name: 'A.z64'}, host: {}};
  worker.send(exit);
  worker.send({type: 'console', bytes});  // after the end
  assert.deepEqual(heard.map(([name]) => name), ['console', 'state', 'progress', 'exit']);
  assert.equal(heard[0][1], bytes);
  assert.equal(heard[3][1], exit);
  assert.equal(worker.terminated, 0, 'ended before its checksums');
  const digested = [];
  session.whenDigested((digest) => digested.push(digest), () => digested.push('failed'));
  const digest = {type: 'digest', crc32: 1, md5: new Uint8Array(16), sha1: null};
  worker.send(digest);
  assert.deepEqual(digested, [digest]);
  assert.equal(worker.terminated, 1);

  const declined = start(heldFile(10).file, events).worker;
  declined.send({type: 'exit', status: 1, result: null, host: {}});
  assert.equal(declined.terminated, 1, 'a run without a result keeps no worker');
});

test('a worker that fails ends the run, or after it only its checksums', () => {
  const {heard, events} = recorder();
  const {worker} = start(heldFile(10).file, events);
  assert.equal(worker.fail(), true);
  assert.deepEqual(heard, [['fault']]);
  assert.equal(worker.terminated, 1);
  worker.send({type: 'exit', status: 0, result: null, host: {}});
  assert.deepEqual(heard, [['fault']], 'nothing after the fault');

  const finished = start(heldFile(10).file, recorder().events);
  finished.worker.send({type: 'exit', status: 0, result: {name: 'A.z64'}, host: {}});
  const digested = [];
  finished.session.whenDigested(() => digested.push('digested'), () => digested.push('failed'));
  finished.worker.fail();
  assert.deepEqual(digested, ['failed']);
  assert.equal(finished.worker.terminated, 1);
});

test('a press goes to the worker tagged with its question', () => {
  const {worker, session} = start(heldFile(10).file, recorder().events);
  session.press(2, 'y', {shift: true, ctrl: false, alt: false});
  assert.deepEqual({...worker.posted.at(-1).message}, {type: 'key', question: 2, key: 'y', shift: true, ctrl: false, alt: false});
});

test('a spare worker is made once and taken first; without one, a run makes its own', () => {
  let made = 0;
  const supply = makeWorkerSupply(() => ({number: ++made}));
  supply.makeSpare();
  supply.makeSpare();
  assert.equal(made, 1);
  assert.equal(supply.take().number, 1);
  assert.equal(supply.take().number, 2, 'the spare is taken once');
  assert.equal(made, 2);
});
