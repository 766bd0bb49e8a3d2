// The worker that runs one KELVRAM: the page starts a new one for every
// run. It asks the page for the chosen file's bytes, gathers the destination
// as it is written, and carries console bytes, states and keys between the
// program and the page.
'use strict';

// The source comes from the page, and the destination is gathered, in
// pieces this big: a call to the browser a block would pace the copy.
const pieceSize = 4 << 20;
// Pieces in hand or asked for ahead of the copy, so the page reads while it
// copies; the browser reads several at once faster than one after another.
const piecesAhead = 4;
// The copy writes a dot every so many reads; the progress bar moves with it.
const readsPerDot = 50;
const sourceHandle = 0;
const destinationHandle = 1;
const fileNotFound = 2;
// The bytes are on their way from the page: wait for them, then ask again.
const notInHand = -2;
const readFault = -1;

// The page reads the chosen file: a worker started from a file:// page
// cannot read it in every browser (WebKit refuses).
let sourceName = '';
let sourceSize = 0;
let sourceAt = 0;    // bytes handed to the program so far
let pieces = [];     // in hand, in order, each {start, bytes}
let askedUpTo = 0;   // the end of what has been asked of the page
let piecesAsked = 0;
let sourceFault = false;
let firstBytes = null;  // asked for apart: {bytes} or {fault}
let firstBytesAsked = false;
let pageAnswered = null;
let reads = 0;
let resultNames = new Set();
let destination = null;  // {name, parts, buffer, filled, blob}
// Pieces of the source the copy is done with: the destination is gathered in
// them, as fresh memory costs more to fill than memory already used.
let spentPieces = [];

// Only presses meant for the open question count: the page tags each with
// the question it saw, so a press meant for an earlier one is dropped.
let question = 0;
let questionOpen = false;
let questionAnnounced = false;
let presses = [];
let pressArrived = null;

// The program's wasm, which the page holds in hexadecimal: handed over
// as bytes, it is not fetched, not even from a data: address.
function programBinary() {
  const bytes = new Uint8Array(kelvramWasmHex.length / 2);
  for (let at = 0; at < bytes.length; at += 1) bytes[at] = parseInt(kelvramWasmHex.substr(at * 2, 2), 16);
  return bytes;
}

function askForPieces() {
  // In hand or on the way, never more: the image does not pile up here.
  while (piecesAsked + pieces.length < piecesAhead && askedUpTo < sourceSize) {
    postMessage({type: 'read', purpose: 'copy', start: askedUpTo, size: pieceSize});
    askedUpTo += pieceSize;
    piecesAsked += 1;
  }
}

function inHand(from, to) {
  if (from === to) return true;
  if (pieces.length === 0) return false;
  const last = pieces[pieces.length - 1];
  return pieces[0].start <= from && last.start + last.bytes.length >= to;
}

function freshBuffer() {
  return spentPieces.length > 0 ? spentPieces.pop() : new Uint8Array(pieceSize);
}

function wake() {
  if (pageAnswered === null) return;
  const resolve = pageAnswered;
  pageAnswered = null;
  resolve();
}

self.kelvramHost = {
  writeConsole(bytes) {
    postMessage({type: 'console', bytes}, [bytes.buffer]);
  },

  beginKeys() {
    question += 1;
    questionOpen = true;
    questionAnnounced = false;
    presses = [];
  },
  endKeys() {
    questionOpen = false;
    presses = [];
    postMessage({type: 'state', state: 'running'});
  },
  keyWaiting() {
    return presses.length > 0;
  },
  waitForKey() {
    if (presses.length > 0) return Promise.resolve();
    // Told once the prompt is out, so that the page never asks for a key
    // the program cannot yet show.
    if (!questionAnnounced) {
      questionAnnounced = true;
      postMessage({type: 'state', state: 'asking', question});
    }
    return new Promise((resolve) => { pressArrived = resolve; });
  },
  takeKey() {
    return presses.shift();
  },

  openSource(path) {
    if (path !== sourceName) return -fileNotFound;
    return sourceHandle;
  },
  openDestination(path) {
    destination = {name: path, parts: [], buffer: freshBuffer(), filled: 0, blob: null};
    return destinationHandle;
  },
  readSource(view) {
    const end = Math.min(sourceAt + view.length, sourceSize);
    if (!inHand(sourceAt, end)) {
      if (sourceFault) return readFault;
      askForPieces();
      return notInHand;
    }
    let filled = 0;
    while (sourceAt < end) {
      const piece = pieces[0];
      const from = sourceAt - piece.start;
      const count = Math.min(end - sourceAt, piece.bytes.length - from);
      view.set(piece.bytes.subarray(from, from + count), filled);
      filled += count;
      sourceAt += count;
      if (sourceAt === piece.start + piece.bytes.length) {
        pieces.shift();
        if (piece.bytes.length === pieceSize) spentPieces.push(piece.bytes);
      }
    }
    askForPieces();
    reads += 1;
    if (reads % readsPerDot === 0) postMessage({type: 'progress', done: sourceAt, total: sourceSize});
    return filled;
  },
  readSourceStart(view) {
    if (firstBytes === null) {
      if (!firstBytesAsked) postMessage({type: 'read', purpose: 'start', start: 0, size: view.length});
      firstBytesAsked = true;
      return notInHand;
    }
    if (firstBytes.fault) return readFault;
    view.set(firstBytes.bytes.subarray(0, view.length));
    return Math.min(firstBytes.bytes.length, view.length);
  },
  waitForSource() {
    return new Promise((resolve) => { pageAnswered = resolve; });
  },
  writeDestination(view) {
    for (let at = 0; at < view.length;) {
      const count = Math.min(view.length - at, pieceSize - destination.filled);
      destination.buffer.set(view.subarray(at, at + count), destination.filled);
      destination.filled += count;
      at += count;
      if (destination.filled === pieceSize) {
        destination.parts.push(destination.buffer);
        destination.buffer = freshBuffer();
        destination.filled = 0;
      }
    }
    return view.length;
  },
  close(handle) {
    if (handle !== destinationHandle) return 0;
    try {
      destination.parts.push(destination.buffer.subarray(0, destination.filled));
      destination.blob = new Blob(destination.parts, {type: 'application/octet-stream'});
    } catch (fault) {
      return -1;
    }
    destination.parts = [];
    destination.buffer = null;
    return 0;
  },
  resultExists(path) {
    return resultNames.has(path);
  },
  resultNameList() {
    return [...resultNames];
  },

  finish(status) {
    const finished = status === 0 && destination !== null && destination.blob !== null;
    postMessage({type: 'exit', status, result: finished ? {name: destination.name, blob: destination.blob} : null});
  },
};

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    sourceName = message.sourceName;
    sourceSize = message.sourceSize;
    resultNames = new Set(message.resultNames);
    const [program, ...words] = message.args;
    createKelvram({thisProgram: program, arguments: words, wasmBinary: programBinary()});
  } else if (message.type === 'piece') {
    if (message.purpose === 'start') {
      firstBytes = message.fault ? {fault: true} : {bytes: new Uint8Array(message.bytes)};
    } else {
      piecesAsked -= 1;
      // A piece that comes back short is of a file that changed since it
      // was chosen. Nothing after a fault is kept, so the pieces in hand
      // always follow on from one another.
      const expected = Math.min(pieceSize, sourceSize - message.start);
      if (message.fault || message.bytes.byteLength !== expected) sourceFault = true;
      if (!sourceFault) pieces.push({start: message.start, bytes: new Uint8Array(message.bytes)});
    }
    wake();
  } else if (message.type === 'key') {
    if (!questionOpen || message.question !== question) return;
    presses.push(message);
    if (pressArrived !== null) {
      const resolve = pressArrived;
      pressArrived = null;
      resolve();
    }
  }
};
