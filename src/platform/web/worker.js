// The worker that runs one KELVRAM: the page starts a new one for every
// run. It asks the page for the chosen file's bytes, or reads them itself
// where the browser lets it (worker_source.js), keeps the destination in
// them as it is written (worker_result.js), and carries console bytes,
// states (worker_output.js) and keys (worker_presses.js) between the
// program and the page.
'use strict';

const sourceHandle = 0;
const destinationHandle = 1;

const output = makeHeldOutput();
const presses = makePresses(output);
// Made once the page starts the run.
let source = null;
let result = null;
let resultNames = new Set();
// Whether the program has looked its destination up, which it does only
// after the question on a little-endian image, and the open it was refused
// ({file: 'source', dosError} or {file: 'destination', pattern: true}).
let destinationLookedUp = false;
let refused = null;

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
// starts, and its main called once the run's command line comes: made
// after the start, it delayed the copy in WebKit (bench/README.md).
const program = createKelvram({thisProgram: 'kelvram', noInitialRun: true, instantiateWasm: instantiateProgram});

self.kelvramHost = {
  writeConsole: output.write,

  beginKeys() {
    presses.begin(destinationLookedUp ? questionKinds.overwrite : questionKinds.convertAnyway);
  },
  endKeys: presses.end,
  keyWaiting: presses.waiting,
  waitForKey: presses.wait,
  takeKey: presses.take,

  openSource(path) {
    if (source.open(path)) return sourceHandle;
    refused = {file: 'source', dosError: programNumbers.fileNotFound};
    return -programNumbers.fileNotFound;
  },
  openDestination(path) {
    result.open(path);
    return destinationHandle;
  },
  // The host makes no file of a name pattern, which names no one result.
  patternRefused() {
    refused = {file: 'destination', pattern: true};
  },
  readSource: (view) => source.read(view),
  readSourceStart: (view) => source.readStart(view),
  waitForSource: () => source.wait(),
  writeDestination: (view) => result.write(view),
  close(handle) {
    return handle === destinationHandle ? result.close() : 0;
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
    output.post();
    const name = result.finishedName(status);
    // What the host saw, for the page to word the ending by.
    const host = {asked: presses.asked(), destinationOpened: result.opened(), refused};
    postMessage({type: toPage.exit, status, result: name === null ? null : {name}, host});
    if (name !== null) result.digestLater();
  },
};

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === toWorker.start) {
    source = makeSource(message, output);
    result = makeResult(source);
    resultNames = new Set(message.resultNames);
    program.then((made) => made.callMain(message.args)).catch(reportLater);
  } else if (message.type === toWorker.piece) {
    source.receive(message);
  } else if (message.type === toWorker.closed) {
    result.receive(message);
  } else if (message.type === toWorker.key) {
    presses.receive(message);
  }
};
