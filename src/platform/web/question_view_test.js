// The status line while a question waits, under Node: what a screen reader
// is given again as keys are typed, and when the question counts as settled.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

function makeView() {
  const context = vm.createContext({document: {createElement: (tag) => ({nodeName: tag.toUpperCase(), textContent: ''})}});
  for (const name of ['worker_messages.js', 'destination_name.js', 'result_facts.js', 'source_checks.js', 'status_line.js',
                      'question_view.js']) {
    vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
  }
  const notice = {
    childNodes: [],
    replaceChildren(...nodes) {
      notice.childNodes = nodes;
    },
  };
  const allButtons = {y: {hidden: true}, n: {hidden: true}};
  return {view: context.makeQuestionView({notice, allButtons}), notice, allButtons};
}

const screenAt = (row, letter) => ({cursorRow: () => row, underCursor: () => letter});
const names = {source: 'GAME.v64', destination: 'GAME.z64', replaces: true, earlier: 'held', toAll: true};

test('while keys are typed only the sentence on the keys changes; once the cursor leaves the line, nothing', () => {
  const {view, notice, allButtons} = makeView();
  const question = {kind: 'overwrite', row: 3};
  view.show(question, names, screenAt(3, ' '));
  const [about, space, keys] = notice.childNodes;
  assert.match(about.textContent, /^GAME\.z64 is already among this page's results\./);
  assert.equal(space, ' ');
  assert.equal(keys.textContent, 'The letter is blank: type Y or N, then press Enter.');
  assert.deepEqual([allButtons.y.hidden, allButtons.n.hidden], [false, false]);
  view.show(question, names, screenAt(3, 'y'));
  assert.equal(notice.childNodes[0], about, 'what it is about is not given again');
  assert.equal(keys.textContent, 'Enter answers yes.');
  view.show(question, names, screenAt(4, ' '));
  assert.equal(keys.textContent, 'Enter answers yes.', 'settled: as it was');
});

test('"Yes to all" and "No to all" are offered only for a batch\'s question of a name it has already', () => {
  const cases = [
    {kind: 'overwrite', names, shown: true},
    {kind: 'overwrite', names: {...names, toAll: false}, shown: false},
    {kind: 'convert anyway', names, shown: false},
  ];
  for (const {kind, names: given, shown} of cases) {
    const {view, allButtons} = makeView();
    view.show({kind, row: 0}, given, screenAt(0, 'N'));
    assert.equal(allButtons.y.hidden, !shown, `${kind} ${given.toAll}`);
  }
});
