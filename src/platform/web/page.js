// The page: each chosen or dropped file, and the Help button, becomes one
// run of the program in a worker of its own, one run after another. The
// page reads the file for it, shows what the program writes, passes keys
// to its question, and offers what a finished run wrote as a download.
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

const waiting = [];        // runs not yet started: {args, file}
let current = null;        // the run in progress
const results = new Map();  // destination name -> its link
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

pane.addEventListener('animationend', () => pane.classList.remove('bell'));

function ringBell() {
  pane.classList.add('bell');
  if (audio === null || audio.state !== 'running') return;
  const tone = audio.createOscillator();
  const volume = audio.createGain();
  tone.frequency.value = 880;
  volume.gain.value = 0.1;
  tone.connect(volume).connect(audio.destination);
  tone.start();
  tone.stop(audio.currentTime + 0.15);
}

function show(bytes) {
  const bells = current.screen.write(current.decoder.decode(bytes, {stream: true}));
  pane.textContent = current.screen.text();
  pane.scrollTop = pane.scrollHeight;
  if (bells > 0) {
    pane.dataset.bells = String(Number(pane.dataset.bells) + bells);
    ringBell();
  }
}

function offer(result) {
  const url = URL.createObjectURL(result.blob);
  let link = results.get(result.name);
  if (link === undefined) {
    link = document.createElement('a');
    link.download = result.name;
    link.textContent = result.name;
    const item = document.createElement('li');
    item.append(link);
    resultList.append(item);
    results.set(result.name, link);
  } else {
    URL.revokeObjectURL(link.href);
  }
  link.href = url;
  link.click();
}

function endRun(status, result) {
  current.worker.terminate();
  if (result !== null) {
    progress.value = progress.max;
    offer(result);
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
  current = {
    worker: takeWorker(),
    screen: makeConsoleScreen(consoleColumns),
    decoder: new TextDecoder(),
    question: 0,
    reading: Promise.resolve(),  // the worker's reads, answered in order
  };
  pane.textContent = '';
  pane.dataset.bells = '0';
  delete pane.dataset.exitStatus;
  notice.textContent = '';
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
    } else if (message.type === 'read') {
      readForWorker(run.file, message);
    } else if (message.type === 'progress') {
      progress.max = Math.max(message.total, 1);
      progress.value = message.done;
    } else if (message.type === 'exit') {
      endRun(message.status, message.result);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (current === null || current.worker !== worker) return;
    notice.textContent = 'The program stopped unexpectedly: ' + event.message;
    endRun('error', null);
  };
  worker.postMessage({
    type: 'start',
    args: run.args,
    sourceName: run.file === null ? '' : run.file.name,
    sourceSize: run.file === null ? 0 : run.file.size,
    resultNames: [...results.keys()],
  });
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

function convert(files) {
  for (const file of files) waiting.push({args: ['kelvram', file.name, destinationName(file.name)], file});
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
  convert(files);
});

dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('over');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('over'));
dropZone.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('over');
  wakeAudio();
  convert([...event.dataTransfer.files]);
});

helpButton.addEventListener('click', () => {
  wakeAudio();
  waiting.push({args: ['kelvram'], file: null});
  startNext();
});

for (const [key, button] of Object.entries(keyButtons)) {
  button.addEventListener('click', () => press(key, {shift: false, ctrl: false, alt: false}));
}

document.addEventListener('keydown', (event) => {
  if (event.metaKey || event.isComposing) return;
  // A focused key button answers for itself, as buttons do.
  const onKeyButton = Object.values(keyButtons).includes(event.target);
  if (onKeyButton && (event.key === 'Enter' || event.key === ' ')) return;
  if (press(event.key, {shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey})) event.preventDefault();
});

document.body.dataset.runs = '0';
setState('idle');
makeSpareWorker();
