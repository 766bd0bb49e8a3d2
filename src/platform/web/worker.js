// The worker that runs one KELVRAM: the page starts a new one for every
// run. It asks the page for the chosen file's bytes, or reads them itself
// where the browser lets it, keeps the destination in them as it is
// written, and carries console bytes, states and keys between the program
// and the page.
'use strict';

// Pieces in hand or asked for ahead of the copy, so that the page reads one
// while the copy works through the other. More reads at once cost more than
// they save with two cores, and save little with many.
const piecesAhead = 2;
// The result's SHA-1 is worked out this many milliseconds a mebibyte after
// the result is handed over, by when the browser has saved it: worked out
// beside the saving, on two cores, it slowed the saving of 64 MiB by about
// 0.15 s in Firefox, which saved it in about half a second.
const digestDelayPerMebibyte = 16;
// Console text and the bar's place are held and posted together when the
// program waits for a key or ends, or with a write this many milliseconds
// after the oldest text held: a message a dot cost the page a layout a dot.
// The first line is held too: posted at once, it was painted in WebKit
// while the copy ran, and the lines after the close came in a message of
// their own before the end's.
const heldOutputSpan = 50;
// A wait for the source posts what is held once it has lasted this long.
// A shorter one, as for the next piece of an image on a local disk, is
// over before a person could tell, and posted as it began, the text had
// WebKit on two cores paint the page while it read the next piece: the
// link came about 5 ms later.
const sourceWaitBeforeShowing = 100;
const sourceHandle = 0;
const destinationHandle = 1;

// The page reads the chosen file, but where the browser lets a worker read
// it, the worker does (sourceFile): a worker started from a file:// page
// cannot read it in every browser (WebKit refuses).
let sourceName = '';
let sourceFile = null;
let sourceSize = 0;
// The source comes from the page in pieces of the size it gives with the
// start; the result is made of the same pieces.
let pieceSize = 0;
let sourceAt = 0;    // bytes handed to the program so far
let pieces = [];     // in hand and not yet read through, in order, each {start, bytes}
// Every piece received, in order: the copy writes each block back over the
// bytes it was read from, so these become the result's parts.
let received = [];
let askedUpTo = 0;   // the end of what has been asked of the page
let piecesAsked = 0;
let sourceFault = false;
let pageAnswered = null;
let sourceWaitTimer = null;
let reads = 0;
let resultNames = new Set();
// The destination is written over the source's pieces, as memory the
// browser has already filled once costs less to write than a fresh buffer
// (about 0.06 s for 64 MiB on two cores).
let destination = null;  // {name, filled, part (the index in received written to), closed}
// Whether the program has looked its destination up, which it does only
// after the question on a little-endian image, and the open it was refused
// ({file: 'source', dosError} or {file: 'destination', pattern: true}).
let destinationLookedUp = false;
let refused = null;
let pageClosed = null;
let heldConsole = [];
let heldProgress = null;
let heldSince = null;  // when the oldest text held was written

// Only presses meant for the open question count: the page tags each with
// the question it saw, so a press meant for an earlier one is dropped.
let question = 0;
let questionKind = null;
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
// Compiled as soon as the worker starts: the page starts the worker for a
// run before the run is chosen.
const programModule = WebAssembly.compile(programBinary());

// A fault met outside any call of the page's reaches the page as the
// worker's error.
function reportLater(fault) {
  setTimeout(() => { throw fault; });
}

function instantiateProgram(imports, receive) {
  programModule.then(async (module) => receive(await WebAssembly.instantiate(module, imports), module))
      .catch(reportLater);
  return {};
}

// The program made, its memory and runtime ready, as soon as the worker
// starts, and its main called once the run's command line comes: in WebKit
// making it after the start took 2 to 3 ms, after the first piece was read.
const program = createKelvram({thisProgram: 'kelvram', noInitialRun: true, instantiateWasm: instantiateProgram});

function joined(parts) {
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// What the copy wrote, in the pieces it wrote over from the one at index
// from on: all of the source's pieces once the copy is through.
function resultParts(from = 0) {
  return received.slice(from).filter((piece) => piece.start < destination.filled)
      .map((piece) => piece.bytes.subarray(0, destination.filled - piece.start));
}

// A piece of the result, lent to the page once the copy has written it
// through: the copy neither reads nor writes it again. The pieces before
// destination.part are those lent.
function lend(piece) {
  postMessage({type: toPage.part, bytes: piece.bytes}, [piece.bytes.buffer]);
}

function postHeld() {
  if (heldConsole.length > 0) {
    const bytes = joined(heldConsole);
    heldConsole = [];
    postMessage({type: toPage.console, bytes}, [bytes.buffer]);
  }
  if (heldProgress !== null) postMessage({type: toPage.progress, ...heldProgress});
  heldProgress = null;
  heldSince = null;
}

function askForPieces() {
  if (sourceFile !== null) return;
  // In hand or on the way, never more: the image does not pile up here.
  while (piecesAsked + pieces.length < piecesAhead && askedUpTo < sourceSize) {
    postMessage({type: toPage.read, start: askedUpTo, size: pieceSize});
    askedUpTo += pieceSize;
    piecesAsked += 1;
  }
}

// The source's pieces read here up to end, when the worker reads the file
// itself: each only as the copy comes to it, as the read blocks the worker
// and so the copy anyway.
function readOwnPieces(end) {
  while (sourceFile !== null && !sourceFault && askedUpTo < end) {
    let bytes = null;
    try {
      bytes = new FileReaderSync().readAsArrayBuffer(sourceFile.slice(askedUpTo, askedUpTo + pieceSize));
    } catch {
      // A file changed or removed since it was chosen: the program says so.
    }
    takePiece(askedUpTo, bytes);
    askedUpTo += pieceSize;
  }
}

// A piece of the source from start, null if it could not be read. A piece
// that comes back short is of a file that changed since it was chosen.
// Nothing after a fault is kept, so the pieces in hand always follow on
// from one another.
function takePiece(start, bytes) {
  if (bytes === null || bytes.byteLength !== Math.min(pieceSize, sourceSize - start)) sourceFault = true;
  if (sourceFault) return;
  const piece = {start, bytes: new Uint8Array(bytes)};
  pieces.push(piece);
  received.push(piece);
}

function inHand(from, to) {
  if (from === to) return true;
  if (pieces.length === 0) return false;
  const last = pieces[pieces.length - 1];
  return pieces[0].start <= from && last.start + last.bytes.length >= to;
}

function wake() {
  clearTimeout(sourceWaitTimer);
  sourceWaitTimer = null;
  if (pageAnswered === null) return;
  const resolve = pageAnswered;
  pageAnswered = null;
  resolve();
}

// The checksums that catalogues list, worked out here from the result's
// bytes, still in hand, after the result is handed over: read back from its
// Blob by the page, the whole result went through the browser once more
// while the browser saved it. They are of the side in the plain order: of
// the source, its words exchanged back, where the result begins as Doctor
// V64 does (the page's Blob is a copy of its own), else of the result.
// SHA-1 only in a secure context, which crypto.subtle needs.
async function postDigest(parts) {
  const bytes = parts.length === 1 ? parts[0] : joined(parts);
  if (bytes[0] === 0x37 && bytes[1] === 0x80 && bytes[2] === 0x40 && bytes[3] === 0x12) {
    for (let at = 0; at + 1 < bytes.length; at += 2) {
      const first = bytes[at];
      bytes[at] = bytes[at + 1];
      bytes[at + 1] = first;
    }
  }
  let sha1 = null;
  if (globalThis.crypto?.subtle) sha1 = await crypto.subtle.digest('SHA-1', bytes);
  postMessage({type: toPage.digest, crc32: crc32(bytes), md5: md5(bytes), sha1});
}

self.kelvramHost = {
  writeConsole(bytes) {
    heldConsole.push(bytes);
    heldSince ??= performance.now();
    if (performance.now() - heldSince >= heldOutputSpan) postHeld();
  },

  beginKeys() {
    question += 1;
    questionKind = destinationLookedUp ? questionKinds.overwrite : questionKinds.convertAnyway;
    questionOpen = true;
    questionAnnounced = false;
    presses = [];
  },
  endKeys() {
    questionOpen = false;
    presses = [];
    postHeld();
    postMessage({type: toPage.state, state: runStates.running});
  },
  keyWaiting() {
    return presses.length > 0;
  },
  waitForKey() {
    if (presses.length > 0) return Promise.resolve();
    // What the last key changed is shown before the next is waited for. Told
    // once the prompt is out, so that the page never asks for a key the
    // program cannot yet show.
    postHeld();
    if (!questionAnnounced) {
      questionAnnounced = true;
      postMessage({type: toPage.state, state: runStates.asking, question, kind: questionKind});
    }
    return new Promise((resolve) => { pressArrived = resolve; });
  },
  // The press's key name and its modifiers as the host's bits.
  takeKey() {
    const {key, shift, ctrl, alt} = presses.shift();
    const bits = (shift ? programNumbers.shiftBit : 0) | (ctrl ? programNumbers.ctrlBit : 0) |
                 (alt ? programNumbers.altBit : 0);
    return {key, bits};
  },

  openSource(path) {
    if (path !== sourceName) {
      refused = {file: 'source', dosError: programNumbers.fileNotFound};
      return -programNumbers.fileNotFound;
    }
    // Asked for now, so that the first bytes come with the first piece.
    askForPieces();
    return sourceHandle;
  },
  openDestination(path) {
    destination = {name: path, filled: 0, part: 0, closed: false};
    return destinationHandle;
  },
  // The host makes no file of a name pattern, which names no one result.
  patternRefused() {
    refused = {file: 'destination', pattern: true};
  },
  readSource(view) {
    const end = Math.min(sourceAt + view.length, sourceSize);
    readOwnPieces(end);
    if (!inHand(sourceAt, end)) {
      if (sourceFault) return programNumbers.fault;
      askForPieces();
      return programNumbers.notInHand;
    }
    let filled = 0;
    while (sourceAt < end) {
      const piece = pieces[0];
      const from = sourceAt - piece.start;
      const count = Math.min(end - sourceAt, piece.bytes.length - from);
      view.set(piece.bytes.subarray(from, from + count), filled);
      filled += count;
      sourceAt += count;
      if (sourceAt === piece.start + piece.bytes.length) pieces.shift();
    }
    askForPieces();
    reads += 1;
    if (reads % programNumbers.readsPerDot === 0) heldProgress = {done: sourceAt, total: sourceSize};
    return filled;
  },
  // The first bytes, from the first piece, before the copy starts.
  readSourceStart(view) {
    const end = Math.min(view.length, sourceSize);
    readOwnPieces(end);
    if (!inHand(0, end)) return sourceFault ? programNumbers.fault : programNumbers.notInHand;
    if (end > 0) view.set(pieces[0].bytes.subarray(0, end));
    return end;
  },
  waitForSource() {
    if (heldSince !== null || heldProgress !== null) sourceWaitTimer = setTimeout(postHeld, sourceWaitBeforeShowing);
    return new Promise((resolve) => { pageAnswered = resolve; });
  },
  writeDestination(view) {
    // Ahead of the reads, it would write over bytes not yet read.
    if (destination.filled + view.length > sourceAt) return programNumbers.fault;
    for (let written = 0; written < view.length;) {
      const piece = received[destination.part];
      const from = destination.filled - piece.start;
      const count = Math.min(view.length - written, piece.bytes.length - from);
      piece.bytes.set(view.subarray(written, written + count), from);
      destination.filled += count;
      written += count;
      if (from + count === piece.bytes.length) {
        destination.part += 1;
        lend(piece);
      }
    }
    return view.length;
  },
  // The page makes the result's Blob from the pieces, lent to it for that:
  // a Blob made here reached WebKit's page only once WebKit had taken in all
  // of its bytes, about 65 ms after it was made for 64 MiB. The close lends
  // what was not lent yet, and waits for the page's answer.
  close(handle) {
    if (handle !== destinationHandle) return 0;
    const parts = resultParts(destination.part);
    postMessage({type: toPage.close, parts}, parts.map((part) => part.buffer));
    return new Promise((resolve) => { pageClosed = resolve; });
  },
  resultExists(path) {
    destinationLookedUp = true;
    return resultNames.has(path);
  },
  resultNameList() {
    destinationLookedUp = true;
    return [...resultNames];
  },

  finish(status) {
    postHeld();
    const finished = status === 0 && destination !== null && destination.closed;
    // What the host saw, for the page to word the ending by.
    const host = {asked: question > 0, destinationOpened: destination !== null, refused};
    postMessage({type: toPage.exit, status, result: finished ? {name: destination.name} : null, host});
    if (finished) {
      const delay = digestDelayPerMebibyte * destination.filled / (1 << 20);
      setTimeout(() => postDigest(resultParts()).catch(reportLater), delay);
    }
  },
};

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === toWorker.start) {
    sourceName = message.sourceName;
    sourceSize = message.sourceSize;
    sourceFile = message.sourceFile;
    pieceSize = message.pieceSize;
    resultNames = new Set(message.resultNames);
    // The first piece, read by the page to name the result, unless it is
    // not the whole piece the copy would ask for.
    if (message.first.byteLength > 0 && message.first.byteLength === Math.min(pieceSize, sourceSize)) {
      askedUpTo = pieceSize;
      const piece = {start: 0, bytes: new Uint8Array(message.first)};
      pieces.push(piece);
      received.push(piece);
    }
    program.then((made) => made.callMain(message.args)).catch(reportLater);
  } else if (message.type === toWorker.piece) {
    piecesAsked -= 1;
    takePiece(message.start, message.fault ? null : message.bytes);
    wake();
  } else if (message.type === toWorker.closed) {
    // The pieces come back, all of them, for the checksums.
    message.parts.forEach((part, index) => { received[index].bytes = new Uint8Array(part.buffer); });
    destination.closed = message.made;
    pageClosed(message.made ? 0 : -1);
  } else if (message.type === toWorker.key) {
    if (!questionOpen || message.question !== question) return;
    presses.push(message);
    if (pressArrived !== null) {
      const resolve = pressArrived;
      pressArrived = null;
      resolve();
    }
  }
};
