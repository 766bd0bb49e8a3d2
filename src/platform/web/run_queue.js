// The runs, one after another: each waits its turn; one whose source the
// page will not convert is refused before anything is read; the others have
// their first bytes read and are begun, and each ends before the next starts.
'use strict';

// steps: {refusal(run) (the sentence that refuses it, or null),
// prepare(run) (a promise of what begin needs), begin(run, prepared) (the
// run in progress, as the page keeps it), refused(run, sentence),
// finished(run, status), idle() (no run left)}.
function makeRunQueue(steps) {
  const waiting = [];
  // {run, started (what begin gave; null while its first bytes are read)}
  let current = null;

  function startNext() {
    if (current !== null) return;
    const run = waiting.shift();
    if (run === undefined) {
      steps.idle();
      return;
    }
    const refusal = steps.refusal(run);
    if (refusal !== null) {
      steps.refused(run, refusal);
      finish(run, 'refused');
      return;
    }
    const starting = {run, started: null};
    current = starting;
    steps.prepare(run).then((prepared) => {
      starting.started = steps.begin(run, prepared);
    });
  }

  function finish(run, status) {
    steps.finished(run, status);
    startNext();
  }

  return {
    add(run) {
      waiting.push(run);
      startNext();
    },
    // Whether a run would start at once.
    idle: () => current === null && waiting.length === 0,
    busy: () => current !== null,
    // The run in progress, as begin gave it: null between runs and while
    // its first bytes are read.
    current: () => current?.started ?? null,
    // The run in progress has ended with this status.
    end(status) {
      const {run} = current;
      current = null;
      finish(run, status);
    },
  };
}
