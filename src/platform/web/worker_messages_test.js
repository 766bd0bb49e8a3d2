// The numbers worker_messages.js shares with the program, held to the C++
// source they come from, and the page's and worker's scripts held to its
// list of messages.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const root = path.join(__dirname, '../../..');
const context = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(__dirname, 'worker_messages.js'), 'utf8'), context);
const shared = vm.runInContext('({toPage, toWorker, programNumbers, exitStatuses})', context);

// The value of a constexpr int of this name in the C++ file.
function cxxConstant(file, name) {
  const text = fs.readFileSync(path.join(root, file), 'utf8');
  const found = [...text.matchAll(new RegExp(`constexpr (?:int|Status) ${name} = (-?\\d+);`, 'g'))];
  assert.equal(found.length, 1, `${name} in ${file}`);
  return Number(found[0][1]);
}

test('the numbers crossing into JavaScript are the program\'s', () => {
  const pairs = [
    ['readsPerDot', 'src/convert/swap_copy.h', 'blocks_per_dot'],
    ['notInHand', 'src/platform/web/host_files.cc', 'not_in_hand'],
    ['fileNotFound', 'src/platform/error_status.h', 'file_not_found'],
    ['shiftBit', 'src/platform/web/host_keys.cc', 'shift_bit'],
    ['ctrlBit', 'src/platform/web/host_keys.cc', 'ctrl_bit'],
    ['altBit', 'src/platform/web/host_keys.cc', 'alt_bit'],
  ];
  for (const [ours, file, theirs] of pairs) assert.equal(shared.programNumbers[ours], cxxConstant(file, theirs), ours);
  const statuses = {success: 'success', failure: 'failure', readFault: 'read_fault', writeFault: 'write_fault',
                    closeFault: 'close_fault'};
  for (const [ours, theirs] of Object.entries(statuses)) {
    assert.equal(shared.exitStatuses[ours], cxxConstant('src/platform/exit_status.h', theirs), ours);
  }
  // A fault is told from a count by its sign alone, and from the bytes
  // still on their way.
  assert.ok(shared.programNumbers.fault < 0 && shared.programNumbers.fault !== shared.programNumbers.notInHand);
});

// A message type written out as a string in a script is one the list may
// not know: each script names them through toPage and toWorker.
test('the page and the worker name their messages from the one list', () => {
  const page = fs.readFileSync(path.join(root, 'cmake/web_page.cmake'), 'utf8');
  const scripts = [...new Set([...page.matchAll(/\/src\/platform\/web\/([a-z_]+\.js)\b/g)].map((match) => match[1]))]
      .filter((name) => name !== 'worker_messages.js');
  assert.ok(scripts.includes('page.js') && scripts.includes('worker.js'));
  const names = [...Object.values(shared.toPage), ...Object.values(shared.toWorker)];
  for (const name of scripts) {
    const text = fs.readFileSync(path.join(__dirname, name), 'utf8');
    const literal = text.match(/\btype(?: ===|:) '[a-z]+'/);
    assert.equal(literal, null, `${name} names a message type by its string`);
    const used = [...text.matchAll(/\bto(Page|Worker)\.([a-z]+)\b/g)];
    for (const [whole, side, type] of used) {
      assert.equal(shared[`to${side}`][type], type, `${name}: ${whole}`);
    }
  }
  assert.equal(new Set(names).size, names.length, 'a name used both ways');
});
