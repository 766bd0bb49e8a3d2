// The page: each chosen or dropped file, and the Help button, becomes one
// run of the program in a worker of its own, one run after another. The
// page reads the file for it, shows what the program writes, passes keys
// to its question, says on the status line what a question or an ending
// means, and offers what a finished run wrote as a download.
//
// For tests and scripts: document.body.dataset.state is "idle", "running"
// or "asking" (a question waits for a key); when a run ends, #console's
// data-exit-status holds its exit status, body's data-runs counts the runs
// ended so far, and #console's data-bells the bells rung in the last run.
'use strict';

const consoleColumns = 80;
const workerSource = document.getElementById('kelvram-worker').textContent;
const workerUrl = URL.createObjectURL(new Blob([workerSource], {type: 'text/javascript'}));

const chooser = document.getElementById('source');
const dropZone = document.getElementById('drop-zone');
const pane = document.getElementById('console');
const progress = document.getElementById('progress');
const keyButtons = {
  y: document.getElementById('key-y'),
  n: document.getElementById('key-n'),
  Enter: document.getElementById('key-enter'),
};
const helpButton = document.getElementById('help');
const resultList = document.getElementById('results');
const notice = document.getElementById('notice');
// The console's lines for a screen reader, each once it is finished: the
// pane itself is redrawn at every write, which is no way to be read aloud.
const spoken = document.getElementById('console-lines');
const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');

const waiting = [];        // runs not yet started: {file}
let current = null;        // the run in progress, or {} while its first bytes are read
const results = new Map();  // destination name -> {item, link, facts, title, sha1}
let runsEnded = 0;
let audio = null;

function setState(state) {
  document.body.dataset.state = state;
  for (const button of Object.values(keyButtons)) button.disabled = state !== 'asking';
}

// Browsers let a page make sound only after the user has done something.
function wakeAudio() {
  if (audio === null && typeof AudioContext === 'function') audio = new AudioContext();
  if (audio !== null && audio.state === 'suspended') audio.resume();
}

// The bell's flash is a class held for a while, not a CSS animation: the
// browser services a running animation every frame, even one that steps,
// and repaints the console with it. On two cores that cost about 0.08 s
// of CPU a run in Chromium and 0.13 s in Firefox.
const bellFlashSpan = 300;  // milliseconds
let bellFlashEnd = null;

function endBellFlash() {
  clearTimeout(bellFlashEnd);
  pane.classList.remove('bell');
}

function ringBell() {
  if (!reducedMotion.matches) {
    clearTimeout(bellFlashEnd);
    pane.classList.add('bell');
    bellFlashEnd = setTimeout(endBellFlash, bellFlashSpan);
  }
  if (audio === null || audio.state !== 'running') return;
  const tone = audio.createOscillator();
  const volume = audio.createGain();
  tone.frequency.value = 880;
  volume.gain.value = 0.1;
  tone.connect(volume).connect(audio.destination);
  tone.start();
  tone.stop(audio.currentTime + 0.15);
}

function setNotice(text) {
  if (notice.textContent !== text) notice.textContent = text;
}

// Lines of spaces say nothing, and are left out.
function speak(lines) {
  const said = lines.filter((line) => line.trim() !== '').map((line) => {
    const element = document.createElement('div');
    element.textContent = line;
    return element;
  });
  if (said.length > 0) spoken.append(...said);
}

function noticeQuestion() {
  const {screen, names} = current;
  const text = questionNotice(screen.beforeCursor(), screen.underCursor(), names);
  if (text !== null) setNotice(text);
}

function show(bytes) {
  const bells = current.screen.write(current.decoder.decode(bytes, {stream: true}));
  pane.textContent = current.screen.text();
  pane.scrollTop = pane.scrollHeight;
  speak(current.screen.takeFinished());
  if (document.body.dataset.state === 'asking') noticeQuestion();
  if (bells > 0) {
    pane.dataset.bells = String(Number(pane.dataset.bells) + bells);
    ringBell();
  }
}

function resultEntry(name) {
  let entry = results.get(name);
  if (entry !== undefined) {
    URL.revokeObjectURL(entry.link.href);
    return entry;
  }
  const item = document.createElement('li');
  const link = document.createElement('a');
  link.download = name;
  link.textContent = name;
  const [facts, title, sha1, saved] = [0, 1, 2, 3].map(() => document.createElement('p'));
  saved.textContent = 'Saved to this browser\'s downloads.';
  item.append(link, facts, title, sha1, saved);
  resultList.append(item);
  entry = {item, link, facts, title, sha1};
  results.set(name, entry);
  return entry;
}

// What a result holds, once it is offered, so that the download starts as
// soon as it would without them: the title from its first bytes, and the
// SHA-1 from the run's worker, which is ended once it has posted it.
function describe(entry, {size, start}, order, worker) {
  const {item, link} = entry;
  const href = link.href;
  // A yes to a later question may have replaced it by then.
  const stillShown = () => link.href === href;
  item.dataset.size = String(size);
  item.dataset.order = order;
  delete item.dataset.title;
  delete item.dataset.sha1;
  entry.facts.textContent = `${sizeInWords(size)}, ${orderInWords(order)}.`;
  entry.title.hidden = true;
  entry.sha1.textContent = 'SHA-1: working it out\u2026';
  const title = titleOf(start, order);
  if (title !== '') {
    item.dataset.title = title;
    entry.title.textContent = `Title: ${title}`;
    entry.title.hidden = false;
  }
  worker.onmessage = (event) => {
    if (event.data.type !== 'digest') return;
    worker.terminate();
    if (!stillShown()) return;
    if (event.data.sha1 === null) {
      entry.sha1.textContent = 'SHA-1: not available, as the page is not in a secure context.';
      return;
    }
    item.dataset.sha1 = hexOf(event.data.sha1);
    entry.sha1.textContent = `SHA-1: ${item.dataset.sha1}`;
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    if (stillShown()) entry.sha1.textContent = `SHA-1: could not be worked out (${event.message}).`;
  };
}

function offer(name, result, order, worker) {
  const entry = resultEntry(name);
  entry.link.href = URL.createObjectURL(result.blob);
  entry.link.click();
  describe(entry, result, order, worker);
}

function lastLineOf(text) {
  return text.split('\n').filter((line) => line.trim() !== '').at(-1) ?? '';
}

function endRun(status, result) {
  speak(current.screen.takeFinished(true));
  if (status !== 'error') setNotice(endNotice(lastLineOf(current.screen.text()), String(status), current.names));
  if (result !== null) {
    progress.value = progress.max;
    offer(result.name, current.result, current.order, current.worker);
  } else {
    current.worker.terminate();
  }
  pane.dataset.exitStatus = String(status);
  runsEnded += 1;
  document.body.dataset.runs = String(runsEnded);
  current = null;
  startNext();
}

function startNext() {
  if (current !== null) return;
  const run = waiting.shift();
  if (run === undefined) {
    setState('idle');
    setTimeout(makeSpareWorker, spareWorkerDelay);
    return;
  }
  current = {};
  setState('running');
  const first = run.file === null ? Promise.resolve(new ArrayBuffer(0)) : run.file.slice(0, firstPieceSize).arrayBuffer();
  first.then((bytes) => begin(run, bytes), () => begin(run, new ArrayBuffer(0)));
}

// The run's first piece, read as it starts: its first bytes name the result,
// and the worker, started once it is read, has it in hand when it opens the
// source. Of the worker's piece size, or the worker reads it again.
const firstPieceSize = 64 << 20;

// Starts the run, its source's first piece in hand (empty when it could
// not be read): its first bytes say what the result will hold, and so its
// name.
function begin(run, first) {
  const start = new Uint8Array(first);
  const args = ['kelvram'];
  let names = {source: null, destination: null, replaces: false};
  if (run.file !== null) {
    names = {source: run.file.name, destination: destinationName(run.file.name, start)};
    names.replaces = results.has(names.destination);
    args.push(names.source, names.destination);
  }
  current = {
    names,
    order: resultOrder(start),
    worker: takeWorker(),
    screen: makeConsoleScreen(consoleColumns),
    decoder: new TextDecoder(),
    question: 0,
    reading: Promise.resolve(),  // the worker's reads, answered in order
    result: null,  // {blob, size, start (its first bytes)}, once the worker closed it
  };
  pane.textContent = '';
  pane.dataset.bells = '0';
  endBellFlash();
  delete pane.dataset.exitStatus;
  setNotice('');
  spoken.replaceChildren();
  progress.max = run.file !== null && run.file.size > 0 ? run.file.size : 1;
  progress.value = 0;
  setState('running');
  const worker = current.worker;
  worker.onmessage = (event) => {
    if (current === null || current.worker !== worker) return;
    const message = event.data;
    if (message.type === 'console') {
      show(message.bytes);
    } else if (message.type === 'state') {
      if (message.state === 'asking') current.question = message.question;
      setState(message.state);
      if (message.state === 'asking') noticeQuestion();
      else setNotice('');
    } else if (message.type === 'read') {
      readForWorker(run.file, message);
    } else if (message.type === 'progress') {
      progress.max = Math.max(message.total, 1);
      progress.value = message.done;
    } else if (message.type === 'close') {
      closeForWorker(message.parts);
    } else if (message.type === 'exit') {
      endRun(message.status, message.result);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (current === null || current.worker !== worker) return;
    setNotice('The program stopped unexpectedly: ' + event.message);
    endRun('error', null);
  };
  worker.postMessage({
    type: 'start',
    args,
    sourceName: run.file === null ? '' : run.file.name,
    sourceSize: run.file === null ? 0 : run.file.size,
    resultNames: [...results.keys()],
    first,
  }, [first]);
}

// A worker made while the page is idle, its program compiled before the
// next run is chosen. Made only then, and a while after a run, as the
// browser is still saving the run's result: on two cores, a worker made at
// once slows that down.
const spareWorkerDelay = 1000;
let spareWorker = null;

function makeSpareWorker() {
  if (spareWorker === null && current === null) spareWorker = new Worker(workerUrl);
}

function takeWorker() {
  const worker = spareWorker ?? new Worker(workerUrl);
  spareWorker = null;
  return worker;
}

// The page reads the file for the worker: a worker started from a file://
// page cannot read it in every browser. A file changed or removed since it
// was chosen can no longer be read, which the program reports.
function readForWorker(file, request) {
  const worker = current.worker;
  const answer = {type: 'piece', start: request.start};
  // Read at once, several at a time, and answered in order.
  const reading = file.slice(request.start, request.start + request.size).arrayBuffer();
  current.reading = current.reading
      .then(() => reading)
      .then((bytes) => worker.postMessage({...answer, bytes}, [bytes]),
            () => worker.postMessage({...answer, fault: true}));
}

// The result's Blob is made here, from the pieces the worker lends for it
// and gets back: made in the worker, it reached WebKit's page only once
// WebKit had taken in all of its bytes, and so did a slice of it made here
// and its size. The size, and the first bytes for the title, are read from
// the pieces instead.
function closeForWorker(parts) {
  let made = true;
  try {
    const blob = new Blob(parts, {type: 'application/octet-stream'});
    const size = parts.reduce((sum, part) => sum + part.length, 0);
    current.result = {blob, size, start: parts.length > 0 ? parts[0].slice(0, titleEnd) : new Uint8Array(0)};
  } catch {
    made = false;
  }
  current.worker.postMessage({type: 'closed', made, parts}, parts.map((part) => part.buffer));
}

// The one way a file enters a run, however it came (chosen, dropped or
// handed over by the system).
function convertFile(file) {
  waiting.push({file});
  startNext();
}

function press(key, modifiers) {
  if (current === null || document.body.dataset.state !== 'asking') return false;
  current.worker.postMessage({type: 'key', question: current.question, key, ...modifiers});
  return true;
}

chooser.addEventListener('change', () => {
  wakeAudio();
  const files = [...chooser.files];
  // Cleared, so that choosing the same file again converts it again.
  chooser.value = '';
  for (const file of files) convertFile(file);
});

// A drop anywhere on the page is taken, so that the browser never opens
// the file in the tab instead.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('over');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) dropZone.classList.remove('over');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('over');
  wakeAudio();
  for (const file of event.dataTransfer.files) convertFile(file);
});

helpButton.addEventListener('click', () => {
  wakeAudio();
  waiting.push({file: null});
  startNext();
});

// Leaving or reloading the page in the middle of a run or a question
// would lose it, and the results with it: the browser asks first.
window.addEventListener('beforeunload', (event) => {
  if (document.body.dataset.state === 'idle') return;
  event.preventDefault();
  event.returnValue = '';
});

const plainPress = {shift: false, ctrl: false, alt: false};
for (const [key, button] of Object.entries(keyButtons)) {
  button.addEventListener('click', () => press(key, plainPress));
}

document.addEventListener('keydown', (event) => {
  if (event.isComposing) return;
  const modifiers = {shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey};
  if (!questionTakes(event.key, {...modifiers, meta: event.metaKey, altGraph: event.getModifierState('AltGraph')})) {
    return;
  }
  // Space presses a focused button, as it does anywhere: a key button
  // answers for itself here, as Firefox gave it no click in the page tests;
  // any other is left to the browser. Enter settles the question wherever
  // the focus is, after a clicked Y too.
  let key = event.key;
  if (key === ' ' && event.target instanceof Element && event.target.matches('button, input')) {
    const button = Object.entries(keyButtons).find(([, each]) => each === event.target);
    if (button === undefined) return;
    key = button[0];
  }
  if (press(key, key === event.key ? modifiers : plainPress)) event.preventDefault();
});

document.body.dataset.runs = '0';
setState('idle');
makeSpareWorker();
