// The worker's side of the source: the chosen file in pieces, asked of the
// page ahead of the copy (or read here where the browser lets a worker read
// it), and handed to the program a block at a time.
'use strict';

// Pieces in hand or asked for ahead of the copy, so that the page reads one
// while the copy works through the other. More reads at once cost more than
// they save with two cores, and save little with many.
const piecesAhead = 2;
// A wait for the source posts what is held once it has lasted this long.
// A shorter one, as for the next piece of an image on a local disk, is
// over before a person could tell, and posted as it began, the text had
// WebKit on two cores paint the page while it read the next piece, and
// the link came later (bench/README.md).
const sourceWaitBeforeShowing = 100;

// start is the page's start message; output the held output, whose bar
// moves with the dots.
function makeSource(start, output) {
  // The page reads the chosen file, but where the browser lets a worker read
  // it, the worker does (sourceFile): a worker started from a file:// page
  // cannot read it in every browser (WebKit refuses).
  const {sourceName, sourceSize, sourceFile, pieceSize} = start;
  // The source comes from the page in pieces of the size it gives with the
  // start; the result is made of the same pieces.
  let sourceAt = 0;    // bytes handed to the program so far
  const pieces = [];   // in hand and not yet read through, in order, each {start, bytes}
  // Every piece received, in order: the copy writes each block back over the
  // bytes it was read from, so these become the result's parts.
  const received = [];
  let askedUpTo = 0;   // the end of what has been asked of the page
  let piecesAsked = 0;
  let sourceFault = false;
  let pageAnswered = null;
  let sourceWaitTimer = null;
  let reads = 0;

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
  function takePiece(from, bytes) {
    if (bytes === null || bytes.byteLength !== Math.min(pieceSize, sourceSize - from)) sourceFault = true;
    if (sourceFault) return;
    const piece = {start: from, bytes: new Uint8Array(bytes)};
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

  // The first piece, read by the page to name the result, unless it is not
  // the whole piece the copy would ask for.
  if (start.first.byteLength > 0 && start.first.byteLength === Math.min(pieceSize, sourceSize)) {
    askedUpTo = pieceSize;
    const piece = {start: 0, bytes: new Uint8Array(start.first)};
    pieces.push(piece);
    received.push(piece);
  }

  return {
    // Every piece received, in order, which the result is written over.
    received,
    // The bytes handed to the program so far.
    at: () => sourceAt,
    // Whether path names the source; asked for now, so that the first bytes
    // come with the first piece.
    open(path) {
      if (path !== sourceName) return false;
      askForPieces();
      return true;
    },
    read(view) {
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
      if (reads % programNumbers.readsPerDot === 0) output.progress(sourceAt, sourceSize);
      return filled;
    },
    // The first bytes, from the first piece, before the copy starts.
    readStart(view) {
      const end = Math.min(view.length, sourceSize);
      readOwnPieces(end);
      if (!inHand(0, end)) return sourceFault ? programNumbers.fault : programNumbers.notInHand;
      if (end > 0) view.set(pieces[0].bytes.subarray(0, end));
      return end;
    },
    wait() {
      if (output.holds()) sourceWaitTimer = setTimeout(output.post, sourceWaitBeforeShowing);
      return new Promise((resolve) => { pageAnswered = resolve; });
    },
    // A piece message from the page.
    receive(message) {
      piecesAsked -= 1;
      takePiece(message.start, message.fault ? null : message.bytes);
      wake();
    },
  };
}
