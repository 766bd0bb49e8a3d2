// The run queue under Node, its steps played by the test: runs one after
// another, a refused one ended before anything is read.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const context = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(__dirname, 'run_queue.js'), 'utf8'), context);

// The queue with steps that note each call; a run is its name, and one
// named "huge" is refused. prepare's promises are settled by the test.
function queue() {
  const calls = [];
  const preparing = [];
  const runs = context.makeRunQueue({
    refusal: (run) => (run === 'huge' ? 'too large' : null),
    prepare: (run) => {
      calls.push(['prepare', run]);
      return new Promise((resolve) => preparing.push(() => resolve(`${run}'s first bytes`)));
    },
    begin: (run, prepared) => {
      calls.push(['begin', run, prepared]);
      return {run};
    },
    refused: (run, sentence) => calls.push(['refused', run, sentence]),
    finished: (run, status) => calls.push(['finished', run, status]),
    idle: () => calls.push(['idle']),
  });
  return {runs, calls, preparing};
}

const settled = () => new Promise((resolve) => setImmediate(resolve));

test('runs start one after another, each begun once its first bytes are read', async () => {
  const {runs, calls, preparing} = queue();
  assert.equal(runs.idle(), true);
  runs.add('A');
  runs.add('B');
  assert.deepEqual(calls, [['prepare', 'A']], 'B waits its turn');
  assert.equal(runs.idle(), false);
  assert.equal(runs.busy(), true);
  assert.equal(runs.current(), null, 'no run in progress while its first bytes are read');
  preparing[0]();
  await settled();
  assert.equal(runs.current().run, 'A');
  runs.end('0');
  assert.deepEqual(calls.slice(1), [['begin', 'A', 'A\'s first bytes'], ['finished', 'A', '0'], ['prepare', 'B']]);
  preparing[1]();
  await settled();
  runs.end('1');
  assert.deepEqual(calls.slice(-2), [['finished', 'B', '1'], ['idle']]);
  assert.equal(runs.current(), null);
  assert.equal(runs.idle(), true);
});

test('a refused run is ended before anything is read, and the next goes on', async () => {
  const {runs, calls, preparing} = queue();
  runs.add('A');
  runs.add('huge');
  runs.add('C');
  preparing[0]();
  await settled();
  runs.end('0');
  assert.deepEqual(calls.slice(3), [['refused', 'huge', 'too large'], ['finished', 'huge', 'refused'], ['prepare', 'C']]);
});
