// The page's intake under Node: what a choice, a launch or a dropped folder
// becomes (one batch of sources, each in its folder), and what is said of
// archives, folders and files that cannot be read.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');
const fflate = require(path.join(__dirname, '../../../web_libraries/node_modules/fflate'));

const firstReadSize = 8;

function makeIntake({idle = true} = {}) {
  const notes = [];
  const notices = [];
  const batches = [];
  const context = vm.createContext({Blob, File, TextDecoder, TextEncoder, fflate});
  for (const name of ['destination_name.js', 'result_facts.js', 'source_checks.js', 'checksums.js', 'zip_reading.js',
                      'archive_entries.js', 'dropped_folders.js', 'intake.js']) {
    vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
  }
  // Its notes are paragraphs of a stand-in document.
  context.document = {createElement: () => ({textContent: ''})};
  const intake = context.makeIntake({
    archiveNotes: {append: (note) => notes.push(note.textContent)},
    setNotice: (text) => notices.push(text),
    idle: () => idle,
    firstReadSize,
    // Copied into this context's arrays, which deepEqual compares by kind too.
    convertBatch: (sources) => batches.push([...sources].map(({file, first, folder}) => ({
      name: file.name,
      first: first === null ? null : [...new Uint8Array(first)],
      folder,
    }))),
  });
  return {intake, notes, notices, batches};
}

const v64 = (name, path = '') => Object.assign(new File([new Uint8Array([0x37, 0x80, 0x40, 0x12, 1, 2, 3, 4, 5, 6])], name),
                                             {webkitRelativePath: path});

test('a choice is one batch, each file in its folder and each archive opened into its images', async () => {
  const zip = fflate.zipSync({'x/Same.v64': new Uint8Array([0x37, 0x80, 0x40, 0x12]),
                              'y/Same.v64': new Uint8Array([0x37, 0x80, 0x40, 0x12]),
                              'notes.txt': new TextEncoder().encode('hello')});
  const {intake, notes, batches} = makeIntake();
  await intake.convertChosen([v64('A.v64', 'a/A.v64'), new File([zip], 'B.zip')]);
  assert.deepEqual(batches, [[
    // The first starts at once: its first piece is read as it is told from an archive.
    {name: 'A.v64', first: [0x37, 0x80, 0x40, 0x12, 1, 2, 3, 4], folder: 'a/'},
    {name: 'Same.v64', first: null, folder: 'x/'},
    {name: 'Same.v64', first: null, folder: 'y/'},
  ]]);
  assert.deepEqual(notes, ['B.zip: 2 images to convert; left out: notes.txt: not an image.']);
  // A run already under way: the first piece is read as the run starts.
  const waiting = makeIntake({idle: false});
  await waiting.intake.convertChosen([v64('A.v64')]);
  assert.deepEqual(waiting.batches, [[{name: 'A.v64', first: null, folder: ''}]]);
});

test('what cannot be read is said, and converts nothing; the rest is one batch', async () => {
  const gone = {name: 'Gone.v64', size: 10, slice: () => ({arrayBuffer: () => Promise.reject(new Error('gone'))})};
  const {intake, notes, notices, batches} = makeIntake();
  await intake.convertChosen([gone]);
  assert.deepEqual(batches, []);
  assert.match(notes[0], /^Gone\.v64 could not be read:/);
  assert.deepEqual(notices, notes, 'each sentence is on the status line too');

  // A launch: a file, a folder of handles, and a file that cannot be read.
  const launched = makeIntake();
  const fileHandle = (file) => ({kind: 'file', name: file.name, getFile: async () => file});
  const folder = {kind: 'directory', name: 'games', async* values() {
    yield fileHandle(v64('C.v64'));
    yield fileHandle(new File(['plain words'], 'readme.txt'));
  }};
  const unreadable = {kind: 'file', name: 'Locked.v64', getFile: () => Promise.reject(new Error('denied'))};
  await launched.intake.convertLaunched([fileHandle(v64('A.v64')), folder, unreadable]);
  assert.deepEqual(launched.batches.map((batch) => batch.map(({name, folder: where}) => where + name)),
                   [['A.v64', 'games/C.v64']]);
  assert.deepEqual(launched.notes, ['Locked.v64 could not be read: nothing in it was converted.',
                                    'games (a folder): 1 image to convert; left out: games/readme.txt: not an image.']);
});
