// The worker that runs one KELVRAM: the page starts a new one for every
// run. It holds the chosen file and the destination being written, and
// carries console bytes, states and keys between the program and the page.
'use strict';

// The source is fetched, and the destination gathered, in pieces this big:
// a read a block would pace the copy by the browser's calls.
const pieceSize = 4 << 20;
// The copy writes a dot every so many reads; the progress bar moves with it.
const readsPerDot = 50;
const sourceHandle = 0;
const destinationHandle = 1;
const fileNotFound = 2;

const reader = new FileReaderSync();
let source = null;  // the chosen File
let sourceName = '';
let sourceAt = 0;   // bytes handed to the program so far
let piece = new Uint8Array(0);
let pieceStart = 0;
let reads = 0;
let resultNames = new Set();
let destination = null;  // {name, parts, buffer, filled, blob}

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

function readPiece(start) {
  return new Uint8Array(reader.readAsArrayBuffer(source.slice(start, start + pieceSize)));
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
    if (source === null || path !== sourceName) return -fileNotFound;
    sourceAt = 0;
    piece = new Uint8Array(0);
    pieceStart = 0;
    return sourceHandle;
  },
  createDestination(path) {
    destination = {name: path, parts: [], buffer: new Uint8Array(pieceSize), filled: 0, blob: null};
    return destinationHandle;
  },
  readSource(view) {
    let filled = 0;
    while (filled < view.length) {
      if (sourceAt >= pieceStart + piece.length) {
        if (sourceAt >= source.size) break;
        try {
          piece = readPiece(sourceAt);
        } catch (fault) {
          return -1;  // changed or removed since it was chosen
        }
        pieceStart = sourceAt;
        if (piece.length === 0) break;
      }
      const from = sourceAt - pieceStart;
      const count = Math.min(view.length - filled, piece.length - from);
      view.set(piece.subarray(from, from + count), filled);
      filled += count;
      sourceAt += count;
    }
    reads += 1;
    if (reads % readsPerDot === 0) postMessage({type: 'progress', done: sourceAt, total: source.size});
    return filled;
  },
  readSourceStart(view) {
    try {
      const start = new Uint8Array(reader.readAsArrayBuffer(source.slice(0, view.length)));
      view.set(start);
      return start.length;
    } catch (fault) {
      return -1;
    }
  },
  writeDestination(view) {
    for (let at = 0; at < view.length;) {
      const count = Math.min(view.length - at, pieceSize - destination.filled);
      destination.buffer.set(view.subarray(at, at + count), destination.filled);
      destination.filled += count;
      at += count;
      if (destination.filled === pieceSize) {
        destination.parts.push(destination.buffer);
        destination.buffer = new Uint8Array(pieceSize);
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

  finish(status) {
    const finished = status === 0 && destination !== null && destination.blob !== null;
    postMessage({type: 'exit', status, result: finished ? {name: destination.name, blob: destination.blob} : null});
  },
};

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    source = message.file;
    sourceName = message.file === null ? '' : message.file.name;
    resultNames = new Set(message.resultNames);
    const [program, ...words] = message.args;
    createKelvram({thisProgram: program, arguments: words, wasmBinary: programBinary()});
  } else if (message.type === 'key') {
    if (!questionOpen || message.question !== question) return;
    presses.push(message);
    if (pressArrived !== null) {
      const wake = pressArrived;
      pressArrived = null;
      wake();
    }
  }
};
