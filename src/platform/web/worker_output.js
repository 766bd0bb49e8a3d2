// The worker's held output: the program's console text and the progress
// bar's place, posted to the page together.
'use strict';

// Console text and the bar's place are held and posted together when the
// program waits for a key or ends, or with a write this many milliseconds
// after the oldest text held: a message a dot cost the page a layout a dot.
// The first line is held too: posted at once, it was painted in WebKit
// while the copy ran, and the lines after the close came in a message of
// their own before the end's.
const heldOutputSpan = 50;

function joined(parts) {
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

function makeHeldOutput() {
  let heldConsole = [];
  let heldProgress = null;
  let heldSince = null;  // when the oldest text held was written

  function post() {
    if (heldConsole.length > 0) {
      const bytes = joined(heldConsole);
      heldConsole = [];
      postMessage({type: toPage.console, bytes}, [bytes.buffer]);
    }
    if (heldProgress !== null) postMessage({type: toPage.progress, ...heldProgress});
    heldProgress = null;
    heldSince = null;
  }

  return {
    write(bytes) {
      heldConsole.push(bytes);
      heldSince ??= performance.now();
      if (performance.now() - heldSince >= heldOutputSpan) post();
    },
    progress(done, total) {
      heldProgress = {done, total};
    },
    // Whether anything waits to be posted.
    holds: () => heldSince !== null || heldProgress !== null,
    post,
  };
}
