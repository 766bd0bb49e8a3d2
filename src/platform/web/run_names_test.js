// What a run is called under Node, against a list of results played by the
// test: names of their own in a batch, what the program finds beside its
// destination, and the facts the status line words them by.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const context = vm.createContext({});
for (const name of ['destination_name.js', 'result_facts.js', 'source_checks.js', 'status_line.js', 'worker_messages.js',
                    'run_names.js']) {
  vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
}
const plain = (value) => JSON.parse(JSON.stringify(value));

const v64Start = new Uint8Array([0x37, 0x80, 0x40, 0x12]);
const file = (name) => ({name, size: 8});
// The list's results: name -> {base, madeIn, state}.
function listOf(entries) {
  const map = new Map(Object.entries(entries).map(([name, {base, madeIn, state}]) =>
    [name, {base, madeIn, item: {dataset: {state}}}]));
  return {get: (name) => map.get(name), entries: () => map.entries()};
}

test('a batch gives each result a name of its own, and asks only of the names other batches left', () => {
  const earlier = {size: 3};
  const batch = {size: 3, left: 3, names: new Set()};
  const results = listOf({'x/Same.z64': {base: 'Same.z64', madeIn: earlier, state: 'offered'},
                          'y/Other.z64': {base: 'Other.z64', madeIn: earlier, state: 'held'},
                          'x/Mine.z64': {base: 'Mine.z64', madeIn: batch, state: 'held'}});
  const named = (source, folder, folderNames = []) => plain(context.runNames(
      {file: file(source), batch, again: null, folder}, v64Start, {results, writingTo: null, folderNames}));
  const first = named('Same.v64', 'x/');
  assert.deepEqual(first.args, ['Same.v64', 'Same.z64']);
  assert.deepEqual(first.resultNames, ['Same.z64'], 'the earlier batch\'s result of the name is asked about');
  assert.deepEqual([first.names.destination, first.names.replaces, first.names.earlier, first.names.toAll],
                   ['x/Same.z64', true, 'offered', true]);
  batch.left = 1;
  const second = named('Same.v64', 'x/', ['Kept.z64']);
  assert.deepEqual(second.args, ['Same.v64', 'Same (1).z64'], 'numbered beside its batch\'s own');
  assert.deepEqual(second.resultNames, ['Same.z64', 'Kept.z64'], 'and the chosen folder\'s names');
  assert.deepEqual([second.names.replaces, second.names.toAll], [false, false]);
  // A pattern is no name of its own: it is never numbered, nor answered as one.
  const pattern = named('G*.v64', 'x/');
  assert.deepEqual([pattern.names.destination, pattern.names.answeredAsOne], ['x/G*.z64', false]);
});

test('a result converted again keeps its place; the help screen names nothing', () => {
  const results = listOf({'x/A.z64': {base: 'A.z64', madeIn: null, state: 'offered'}});
  const again = plain(context.runNames({file: file('A.v64'), batch: null, again: 'x/A.z64', folder: 'x/'}, v64Start,
                                       {results, writingTo: {name: 'out'}, folderNames: ['A.z64']}));
  assert.deepEqual(again.resultNames, ['A.z64'], 'only the chosen folder\'s');
  assert.deepEqual([again.names.destination, again.names.folder, again.names.inFolder], ['x/A.z64', 'out', true]);
  // Of another order now, it is another result.
  const plainStart = new Uint8Array([0x80, 0x37, 0x12, 0x40]);
  const other = plain(context.runNames({file: file('A.v64'), batch: null, again: 'x/A.z64', folder: 'x/'}, plainStart,
                                       {results, writingTo: null, folderNames: []}));
  assert.equal(other.names.destination, 'x/A.v64');
  assert.deepEqual(plain(context.runNames({file: null, batch: null, again: null, folder: ''}, new Uint8Array(0),
                                          {results, writingTo: null, folderNames: []})),
                   {names: {source: null, destination: null, replaces: false}, args: [], resultNames: []});
});
