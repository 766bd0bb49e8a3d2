// The console pane and the bell under Node, with stand-ins for the pane,
// the screen reader's lines, the browser's frames, timers and audio.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

function makePage({reducedMotion = false, audioState = 'suspended', withAudio = true} = {}) {
  const timers = [];
  const frames = [];
  const tones = [];
  const classes = new Set();
  const pane = {textContent: '', dataset: {}, scrollTop: 0, scrollHeight: 500,
                classList: {add: (name) => classes.add(name), remove: (name) => classes.delete(name)}};
  const spoken = {
    lines: [],
    append(...elements) {
      spoken.lines.push(...elements.map((element) => element.textContent));
    },
    replaceChildren(...elements) {
      spoken.lines = [];
      spoken.append(...elements);
    },
  };
  const audio = {
    state: audioState,
    currentTime: 2,
    destination: 'speakers',
    resume() {
      audio.state = 'running';
    },
    createOscillator: () => {
      const tone = {frequency: {}, connect: (next) => next, start: () => tones.push(tone), stop: (at) => { tone.stop = at; }};
      return tone;
    },
    createGain: () => ({gain: {}, connect: (next) => next}),
  };
  const context = vm.createContext({
    TextDecoder,
    document: {createElement: () => ({textContent: ''})},
    requestAnimationFrame: (callback) => frames.push(callback),
    // A timer's id is its place in timers, counted from 1.
    setTimeout: (callback, delay) => timers.push({callback, delay, cleared: false}),
    clearTimeout: (id) => {
      if (id !== null) timers[id - 1].cleared = true;
    },
  });
  for (const name of ['console_screen.js', 'spoken_lines.js', 'bell.js', 'console_view.js']) {
    vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
  }
  const bell = context.makeBell({pane, reducedMotion: {matches: reducedMotion}, makeAudio: () => (withAudio ? audio : null)});
  const view = context.makeConsoleView({pane, spoken, bell});
  return {view, bell, pane, spoken, timers, frames, tones, classes, audio};
}

const bytes = (text) => new TextEncoder().encode(text);

test('the pane shows the screen, scrolled to its end once a frame, and counts and rings its bells', () => {
  const {view, pane, spoken, frames, classes, timers} = makePage();
  view.begin({quiet: false, help: false, firstLine: null, keep: false});
  view.show(bytes('\nSource opened...\nWorking ...'));
  view.show(bytes('.'));
  assert.equal(pane.textContent, '\nSource opened...\nWorking ....');
  assert.equal(frames.length, 1, 'one scroll a frame');
  frames[0]();
  assert.equal(pane.scrollTop, 500);
  assert.deepEqual(spoken.lines, ['Source opened...'], 'only finished lines that say something');
  view.show(bytes('\nFinished!\x07\x07\n'));
  assert.equal(pane.dataset.bells, '2');
  assert.deepEqual([...classes], ['bell']);
  assert.deepEqual(timers.map(({delay, cleared}) => [delay, cleared]), [[300, false]], 'one flash a write');
  view.show(bytes('\x07'));
  assert.deepEqual(timers.map(({delay, cleared}) => [delay, cleared]), [[300, true], [300, false]], 'flashed anew');
  timers[1].callback();
  assert.deepEqual([...classes], [], 'the flash ends');
  view.end();
  assert.deepEqual(spoken.lines, ['Source opened...', 'Working ....', 'Finished!']);
  // The next run's pane starts empty, its bells from none.
  view.begin({quiet: false, help: false, firstLine: null, keep: false});
  assert.deepEqual([pane.textContent, pane.dataset.bells, spoken.lines], ['', '0', []]);
});

test('a run of a batch of several keeps its lines to itself until it asks or fails', () => {
  const {view, spoken} = makePage();
  view.begin({quiet: true, help: false, firstLine: 'A batch of 2 files.', keep: true});
  view.show(bytes('\nSource opened...\n'));
  assert.deepEqual(spoken.lines, ['A batch of 2 files.']);
  assert.equal(view.quiet(), true);
  view.unquiet();
  assert.deepEqual(spoken.lines, ['A batch of 2 files.', 'Source opened...']);
  assert.equal(view.quiet(), false);
  // The batch's next run keeps what was read out before it.
  view.begin({quiet: true, help: false, firstLine: null, keep: true});
  view.show(bytes('Destination opened\n'));
  view.end();
  assert.deepEqual(spoken.lines, ['A batch of 2 files.', 'Source opened...']);
});

test('the bell sounds only once the page was woken, and flashes only without reduced motion', () => {
  const asleep = makePage();
  asleep.view.begin({quiet: false, help: false, firstLine: null, keep: false});
  asleep.bell.ring();
  assert.deepEqual(asleep.tones, []);
  asleep.bell.wake();
  assert.equal(asleep.audio.state, 'running', 'resumed');
  asleep.bell.ring();
  assert.deepEqual(asleep.tones.map((tone) => [tone.frequency.value, tone.stop]), [[880, 2.15]]);

  const still = makePage({reducedMotion: true});
  still.bell.ring();
  assert.deepEqual([[...still.classes], still.timers.length], [[], 0]);

  const mute = makePage({withAudio: false});
  mute.bell.wake();
  mute.bell.ring();
  assert.deepEqual(mute.tones, []);
});
