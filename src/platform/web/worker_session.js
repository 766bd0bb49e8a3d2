// A run's worker over its whole life: started with the run's command line,
// it is handed the source's pieces as it asks for them, makes the result
// from the pieces it lends, takes the question's presses, and, once the run
// has ended with a result, gives the result's checksums and is ended.
'use strict';

const resultType = 'application/octet-stream';

// A worker made while the page is idle, its program compiled before the
// next run is chosen. Made only then, and a while after a run, as the
// browser is still saving the run's result: on two cores, a worker made at
// once slows that down.
const spareWorkerDelay = 1000;

// makeWorker(): a new Worker of the program.
function makeWorkerSupply(makeWorker) {
  let spare = null;
  return {
    makeSpare() {
      spare ??= makeWorker();
    },
    // The spare, or a new one where there is none.
    take() {
      const worker = spare ?? makeWorker();
      spare = null;
      return worker;
    },
  };
}

// worker: a Worker, its program compiled or on the way. start: {args,
// file (null for the help screen), pieceSize, workerReads (the worker reads
// the file itself), resultNames, first (the first piece, when the page
// reads the file)}. events: {console(bytes), state(message),
// progress(message), exit(message), fault()}, each called only until the
// run has ended.
function startWorkerSession(worker, start, events) {
  const {file} = start;
  let running = true;
  let reading = Promise.resolve();  // the worker's reads, answered in order
  const lent = [];  // the pieces the worker lent before its close
  let partBlobs = [];  // the result's parts made from them, null once one could not be made
  let result = null;  // {blob, size, start (its first bytes)}, once the worker closed it
  let digestHandlers = null;  // {digested, failed} once the run has ended with a result

  // The page reads the file for the worker: a worker started from a file://
  // page cannot read it in every browser. A file changed or removed since it
  // was chosen can no longer be read, which the program reports.
  function read(request) {
    const answer = {type: toWorker.piece, start: request.start};
    // Read at once, several at a time, and answered in order.
    const bytesRead = file.slice(request.start, request.start + request.size).arrayBuffer();
    // A read that fails before those ahead of it are answered is answered
    // in its turn, not reported as a rejection nobody handles.
    bytesRead.catch(() => {});
    reading = reading
        .then(() => bytesRead)
        .then((bytes) => worker.postMessage({...answer, bytes}, [bytes]),
              () => worker.postMessage({...answer, fault: true}));
  }

  // The result's Blob is made here, from the pieces the worker lends for it
  // and gets back: made in the worker, it reached WebKit's page only once
  // WebKit had taken in all of its bytes, and so did a slice of it made here
  // and its size. The size, and the first bytes for the title, are read from
  // the pieces instead. A piece the copy has written through is lent at once
  // and its part made while the copy goes on with the next (WebKit takes
  // about as long to make a Blob as to read its bytes), but only once no read
  // is under way: a Blob made while the next piece streams in costs WebKit
  // more CPU in the threads that carry bytes between its processes, and on
  // two cores the link came later (bench/README.md).
  function makePart(bytes) {
    lent.push(bytes);
    reading.then(() => {
      if (partBlobs === null) return;
      try {
        partBlobs.push(new Blob([bytes], {type: resultType}));
      } catch {
        partBlobs = null;
      }
    });
  }

  // The close lends the pieces not lent yet; all of them go back with the
  // answer, which says whether the result was made. It waits for the reads
  // under way, as the parts lent before it do: a copy that stopped short can
  // close with the next piece still being read.
  function close(closing) {
    reading.then(() => {
      const parts = [...lent, ...closing];
      let made = partBlobs !== null;
      if (made) {
        try {
          const blob = new Blob([...partBlobs, ...closing], {type: resultType});
          const size = parts.reduce((sum, part) => sum + part.length, 0);
          result = {blob, size, start: parts.length > 0 ? parts[0].slice(0, titleEnd) : new Uint8Array(0)};
        } catch {
          made = false;
        }
      }
      worker.postMessage({type: toWorker.closed, made, parts}, parts.map((part) => part.buffer));
    });
  }

  function end() {
    running = false;
    worker.terminate();
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === toPage.digest) {
      if (digestHandlers === null) return;
      end();
      digestHandlers.digested(message);
      return;
    }
    if (!running) return;
    if (message.type === toPage.read) {
      read(message);
    } else if (message.type === toPage.part) {
      makePart(message.bytes);
    } else if (message.type === toPage.close) {
      close(message.parts);
    } else if (message.type === toPage.exit) {
      // Kept for the checksums only when there is a result to work them out of.
      running = false;
      if (message.result === null) end();
      events.exit(message);
    } else if (message.type === toPage.console) {
      events.console(message.bytes);
    } else if (message.type === toPage.state) {
      events.state(message);
    } else if (message.type === toPage.progress) {
      events.progress(message);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (running) {
      end();
      events.fault();
    } else if (digestHandlers !== null) {
      end();
      digestHandlers.failed();
    }
  };

  // Where the worker reads the file itself, the first bytes only named the result.
  const handed = start.workerReads ? new ArrayBuffer(0) : start.first;
  worker.postMessage({
    type: toWorker.start,
    args: start.args,
    sourceName: file === null ? '' : file.name,
    sourceSize: file === null ? 0 : file.size,
    sourceFile: start.workerReads ? file : null,
    pieceSize: start.pieceSize,
    resultNames: start.resultNames,
    first: handed,
  }, [handed]);

  return {
    // A press for the open question, which the worker numbered.
    press(question, key, modifiers) {
      worker.postMessage({type: toWorker.key, question, key, ...modifiers});
    },
    // The result made at the close, once the run has ended with one.
    result() {
      return result;
    },
    // After a run with a result: digested(message) with its checksums, or
    // failed() if the worker could not work them out; either ends it.
    whenDigested(digested, failed) {
      digestHandlers = {digested, failed};
    },
  };
}
