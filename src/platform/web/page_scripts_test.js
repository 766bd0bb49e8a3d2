// The page's scripts that need no browser, run under Node: each is loaded
// as the page loads it, as a plain script, into a context of its own.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

function load(name) {
  const context = vm.createContext({});
  vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
  return context;
}

const {makeConsoleScreen} = load('console_screen.js');
const {destinationName} = load('destination_name.js');

const eighty = 'x'.repeat(80);

test('the screen shows text as an 80-column console does', () => {
  const cases = [
    {what: 'plain lines', writes: ['\nSource opened...\n'], shown: '\nSource opened...\n'},
    {what: 'a write split in two', writes: ['Work', 'ing ', '.'], shown: 'Working .'},
    {
      what: 'the question: letter, backspace, then the answer over the letter',
      writes: ['Overwrite [Y/N]? ', 'N\b', 'Y\b', ' \b', 'Y\b', 'Yes\n'],
      shown: 'Overwrite [Y/N]? Yes\n',
    },
    {what: 'a blank letter is drawn', writes: ['? ', ' \b'], shown: '?  '},
    {what: 'backspace erases nothing', writes: ['ABC\b\b'], shown: 'ABC'},
    {what: 'backspace stops at the first column', writes: ['\b\bA'], shown: 'A'},
    {what: 'carriage return goes back over the line', writes: ['ABC\rx'], shown: 'xBC'},
    {what: 'the bell is never drawn', writes: ['Finished!\x07\n'], shown: 'Finished!\n'},
    {what: 'the 81st character wraps', writes: [eighty + 'Y'], shown: eighty + '\nY'},
    {what: 'a line end after a full line leaves a blank one', writes: [eighty + '\n'], shown: eighty + '\n\n'},
    {what: 'after a wrap, backspace stays on the new line', writes: [eighty + '\bZ'], shown: eighty + '\nZ'},
    {what: 'one column for a character beyond 16 bits', writes: ['\u{1F600}'.repeat(81)],
     shown: '\u{1F600}'.repeat(80) + '\n\u{1F600}'},
  ];
  for (const c of cases) {
    const screen = makeConsoleScreen(80);
    for (const text of c.writes) screen.write(text);
    assert.equal(screen.text(), c.shown, c.what);
  }
});

test('the screen counts the bells it is given', () => {
  const screen = makeConsoleScreen(80);
  assert.equal(screen.write('Finished!\x07\n'), 1);
  assert.equal(screen.write('\x07x\x07'), 2);
  assert.equal(screen.write('no bell'), 0);
});

test('a Doctor V64 image gets .z64, any other name .v64 in place of its extension', () => {
  const cases = [
    ['GAME.v64', 'GAME.z64'],
    ['GAME.V64', 'GAME.z64'],
    ['GAME.z64', 'GAME.v64'],
    ['GAME.n64', 'GAME.v64'],
    ['GAME.bin', 'GAME.v64'],
    ['GAME', 'GAME.v64'],
    ['GAME.', 'GAME.v64'],
    ['my.game.v64', 'my.game.z64'],
    ['GAME.v64.bin', 'GAME.v64.v64'],
    ['.v64', '.v64.v64'],
    ['My Game (U).v64', 'My Game (U).z64'],
  ];
  for (const [source, destination] of cases) assert.equal(destinationName(source), destination, source);
});
