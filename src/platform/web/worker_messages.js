// What the page and a run's worker say to each other, and the numbers they
// share with the program's web host. Both the page and the worker hold this
// script; worker_messages_test.js holds the numbers to the C++ side.
'use strict';

// The worker to the page.
const toPage = Object.freeze({
  console: 'console',    // {bytes}: what the program wrote
  state: 'state',        // {state (runStates), question, kind (questionKinds)}
  read: 'read',          // {start, size}: a piece of the source wanted
  progress: 'progress',  // {done, total}: the bar's place
  part: 'part',          // {bytes}: a piece of the result, written through
  close: 'close',        // {parts}: the rest of the result, to be made
  exit: 'exit',          // {status, result ({name} or null), host (hostSaw)}
  digest: 'digest',      // {crc32, md5, sha1}: the result's checksums
});

// The page to the worker.
const toWorker = Object.freeze({
  start: 'start',    // {args, sourceName, sourceSize, sourceFile, pieceSize, resultNames, first}
  piece: 'piece',    // {start, bytes} or {start, fault}
  closed: 'closed',  // {made, parts}: the result made, or not, and its pieces back
  key: 'key',        // {question, key, shift, ctrl, alt}
});

const runStates = Object.freeze({running: 'running', asking: 'asking'});

// The program asks whether to convert a little-endian image anyway before
// it looks its destination up, and whether to overwrite after: the worker
// tells them apart by whether the destination was looked up yet.
const questionKinds = Object.freeze({convertAnyway: 'convert anyway', overwrite: 'overwrite'});

// The numbers of the program's own that cross into JavaScript.
const programNumbers = Object.freeze({
  // The copy writes a dot every so many blocks (blocks_per_dot).
  readsPerDot: 50,
  // A read's answer when the bytes are still on their way from the page
  // (not_in_hand), and any fault's, which the host tells by its sign.
  notInHand: -2,
  fault: -1,
  // The DOS error for a source of another name than the chosen file's.
  fileNotFound: 2,
  // A press's modifiers, as bits (host_keys.cc).
  shiftBit: 1,
  ctrlBit: 2,
  altBit: 4,
});

// The exit statuses the page words (exit_status.h).
const exitStatuses = Object.freeze({success: 0, failure: 1, readFault: 100, writeFault: 101, closeFault: 102});
