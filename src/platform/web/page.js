// The page: each chosen or dropped file, and the Help button, becomes one
// run of the program in a worker of its own, one run after another. The
// page reads the file for it, shows what the program writes, passes keys
// to its question, says on the status line what a question or an ending
// means, and offers what a finished run wrote as a download.
//
// The files of one choice or drop are a batch, whose results each have a
// name of its own, in the folders their sources came from; only a result
// of another batch is asked about. A batch of one is handed to the browser
// at once. The results of a batch of several are held until
// it is done, then handed over with one click as one .zip ("Save all"):
// Chromium lets a page start one download by itself, and blocks the rest
// until the person allows them. Once handed over, a result's bytes are let
// go, and its link converts its source again. Where the browser lets a page
// write into a folder, and the person chose one, each result is written
// into it as it is made instead, and let go once it is written.
//
// This script wires the page's rooms to its elements: the runs' queue
// (run_queue.js) and names (run_names.js), a run's worker
// (worker_session.js), the console (console_view.js, bell.js), the
// question's status line (question_view.js), the results
// (results_list.js) and what comes in (intake.js).
//
// For tests and scripts: document.body.dataset.state is "idle", "running"
// or "asking" (a question waits for a key); when a run ends, #console's
// data-exit-status holds its exit status, body's data-runs counts the runs
// ended so far, and #console's data-bells the bells rung in the last run.
'use strict';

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
const saveAllArea = document.getElementById('save-all');
const clearButton = document.getElementById('clear');
const archiveNotes = document.getElementById('archive-notes');
const notice = document.getElementById('notice');
const folderButton = document.getElementById('choose-folder');
const folderButtonText = folderButton.textContent;
// The answers for the rest of a batch's questions of a name it has already.
const allButtons = {y: document.getElementById('key-yes-all'), n: document.getElementById('key-no-all')};
// The console's lines for a screen reader, each once it is finished: the
// pane itself is redrawn at every write, which is no way to be read aloud.
const spoken = document.getElementById('console-lines');
const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');

const bell = makeBell({pane, reducedMotion,
                       makeAudio: () => (typeof AudioContext === 'function' ? new AudioContext() : null)});
const consoleView = makeConsoleView({pane, spoken, bell});
const questionView = makeQuestionView({notice, allButtons});
// The folder results are written into, once one is chosen.
let folder = null;
const results = makeResultsList({
  list: resultList,
  saveAllArea,
  setNotice,
  convertAgain(file, name) {
    bell.wake();
    convertFile(file, null, name, null, folderOfPath(name));
  },
});
let runsEnded = 0;

function setState(state) {
  document.body.dataset.state = state;
  for (const button of Object.values(keyButtons)) button.disabled = state !== 'asking';
  if (state !== 'asking') questionView.showAllButtons(false);
  clearButton.disabled = state !== 'idle' || results.size() === 0;
}

function setNotice(text) {
  if (notice.textContent !== text) notice.textContent = text;
}

function noticeQuestion() {
  const current = runs.current();
  questionView.show(current.question, current.names, consoleView.screen());
}

function show(bytes) {
  consoleView.show(bytes);
  if (document.body.dataset.state === 'asking') noticeQuestion();
}

// A batch's results held until it is done: {left (runs not yet ended),
// size (its runs), announced (its first line read out), writes (its
// results' writes into a folder), names (its results' names, each its
// own), standing (the key of "Yes to all" or "No to all", once given)}.
function makeBatch(size) {
  return {left: size, size, announced: false, writes: [], names: new Set(), standing: null};
}

// status is the run's exit status, or "error" for a worker that stopped;
// host what the worker's host saw of the run.
function endRun(status, result, host) {
  consoleView.end();
  const current = runs.current();
  const {run} = current;
  const offered = run.batch === null || run.batch.size === 1;
  if (status !== exitStatuses.success) consoleView.unquiet();
  // A batch's run that went as it should says nothing: the batch's end
  // says it for all of them, and the list for each.
  if (status !== 'error' && !consoleView.quiet()) {
    setNotice(endNotice(status, host, {...current.names, offered}));
  }
  if (result !== null) {
    progress.value = progress.max;
    results.offer(current.names.destination, current.session.result(),
                  {run, names: current.names, order: current.order, session: current.session, writingTo: current.folder});
  }
  runs.end(String(status));
}

// status is the run's exit status, or "refused" for a source the page
// did not convert.
function finishRun(run, status) {
  pane.dataset.exitStatus = status;
  runsEnded += 1;
  document.body.dataset.runs = String(runsEnded);
  // What the batch's end says follows what its last run's end said.
  if (run.batch !== null) {
    run.batch.left -= 1;
    if (run.batch.left === 0) results.endBatch(run.batch);
  }
}

// A source too large for the browser: said before anything is read, and
// nothing offered.
function refuse(run, sentence) {
  consoleView.clear();
  progress.value = 0;
  setNotice(sentence);
}

// A run about to begin: its first piece and, where its result goes into a
// folder, the names there.
function prepare(run) {
  setState('running');
  let first = Promise.resolve(run.first ?? new ArrayBuffer(0));
  if (run.file !== null && run.first === null) first = run.file.slice(0, firstReadSize).arrayBuffer();
  // The folder's names are looked up as the run starts, as the program
  // looks for its destination: one there already is asked about.
  const writingTo = run.file === null ? null : folder;
  const inFolder = writingTo === null ? Promise.resolve([]) : namesInFolder(writingTo, run.folder);
  return Promise.all([first.catch(() => new ArrayBuffer(0)), inFolder])
      .then(([bytes, folderNames]) => ({first: bytes, writingTo, folderNames}));
}

// The run's first piece, read as it starts (or as its file was told from an
// archive, when the run starts then): its first bytes name the result,
// and the worker, started once it is read, has it in hand when it opens the
// source. Of the worker's piece size, or the worker reads it again. Where
// the worker reads the file itself, only the bytes that name the result.
const pieceSize = pieceSizeFor(navigator.userAgent);
const workerReads = workerReadsSourceFor(navigator.userAgent);
const firstReadSize = workerReads ? 4 : pieceSize;

// Starts the run, its source's first piece in hand (empty when it could
// not be read). writingTo is the folder its result goes into (null for
// none), and folderNames the names there.
function begin(run, {first, writingTo, folderNames}) {
  const start = new Uint8Array(first);
  const {names, args, resultNames} = runNames(run, start, {results, writingTo, folderNames});
  const current = {
    run,
    names,
    folder: writingTo,
    order: resultOrder(start),
    session: null,
    // The open question: {number (the worker's), kind (questionKinds), row
    // (the cursor's as it was asked)}.
    question: null,
  };
  // A batch of several is read out as one line as it starts.
  const ofSeveral = run.batch !== null && run.batch.size > 1;
  const firstLine = ofSeveral && !run.batch.announced ? batchStartLine(run.batch.size) : null;
  if (ofSeveral) run.batch.announced = true;
  consoleView.begin({quiet: ofSeveral, help: names.destination === null, firstLine, keep: ofSeveral});
  delete pane.dataset.exitStatus;
  setNotice('');
  progress.max = run.file !== null && run.file.size > 0 ? run.file.size : 1;
  progress.value = 0;
  setState('running');
  const session = startWorkerSession(workers.take(), {args, file: run.file, pieceSize, workerReads, resultNames, first}, {
    console: show,
    state(message) {
      if (message.state === runStates.asking) {
        current.question = {number: message.question, kind: message.kind, row: consoleView.screen().cursorRow()};
        consoleView.unquiet();
      }
      setState(message.state);
      if (message.state === runStates.asking) {
        noticeQuestion();
        answerAsBatch();
      } else {
        setNotice('');
      }
    },
    progress(message) {
      progress.max = Math.max(message.total, 1);
      progress.value = message.done;
    },
    exit: (message) => endRun(message.status, message.result, message.host),
    fault() {
      setNotice('The program stopped unexpectedly, and nothing was offered. Reloading the page may help.');
      endRun('error', null, null);
    },
  });
  current.session = session;
  return current;
}

const workers = makeWorkerSupply(() => new Worker(workerUrl));

function makeSpareWorker() {
  if (!runs.busy()) workers.makeSpare();
}

// Runs are {file, batch, again, first, folder}: batch the run's, again the
// result a click converts anew, first the source's first piece when it is
// in hand already, folder the folder its source came from ("x/" of an
// archive's "x/Same.v64", or empty), which its result keeps.
const runs = makeRunQueue({
  refusal: (run) => (run.file === null ? null : sourceRefusal(run.file.name, run.file.size)),
  prepare,
  begin,
  refused: refuse,
  finished: finishRun,
  idle() {
    setState('idle');
    setTimeout(makeSpareWorker, spareWorkerDelay);
  },
});

// The one way a file enters a run, however it came (chosen, dropped or
// handed over by the system). batch is the run's (null for one converted
// again; a batch of its own when none is given, as for a file the system
// hands over), again the result's name when a click converts it again.
function convertFile(file, batch = makeBatch(1), again = null, first = null, folder = '') {
  runs.add({file, batch, again, first, folder});
}

// What is chosen, dropped or launched, each a batch. The site's script
// hands its launches to pageIntake.
const pageIntake = makeIntake({
  archiveNotes,
  setNotice,
  idle: runs.idle,
  firstReadSize,
  convertBatch(sources) {
    const batch = makeBatch(sources.length);
    for (const {file, first, folder: path} of sources) convertFile(file, batch, null, first, path);
  },
});

function press(key, modifiers) {
  const current = runs.current();
  if (current === null || document.body.dataset.state !== 'asking') return false;
  current.session.press(current.question.number, key, modifiers);
  return true;
}

const plainPress = {shift: false, ctrl: false, alt: false};

function answer(key) {
  press(key, plainPress);
  press('Enter', plainPress);
}

// A question of a name the results have already, in a batch told "Yes to
// all" or "No to all": answered so, its letter shown as if typed.
function answerAsBatch() {
  const current = runs.current();
  const standing = current.run.batch?.standing ?? null;
  if (standing === null || !current.names.answeredAsOne || current.question.kind !== questionKinds.overwrite) return;
  answer(standing);
}

chooser.addEventListener('change', () => {
  bell.wake();
  const files = [...chooser.files];
  // Cleared, so that choosing the same file again converts it again.
  chooser.value = '';
  pageIntake.convertChosen(files);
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
  bell.wake();
  pageIntake.convertDrop(event.dataTransfer);
});

helpButton.addEventListener('click', () => {
  bell.wake();
  runs.add({file: null, batch: null, again: null, first: null, folder: ''});
});

// The picker and the permission's question need the click itself; a
// second click goes back to downloads.
folderButton.hidden = !folderPickerOffered(window);
folderButton.addEventListener('click', () => {
  bell.wake();
  if (folder !== null) {
    setNotice(`Results are no longer written into ${folder.name}: they are handed to the browser as downloads.`);
    folder = null;
    folderButton.textContent = folderButtonText;
    return;
  }
  chooseFolder((options) => window.showDirectoryPicker(options)).then(({folder: chosen, sentence}) => {
    folder = chosen;
    if (chosen !== null) folderButton.textContent = `Stop writing into ${chosen.name}`;
    setNotice(sentence);
  });
});

clearButton.addEventListener('click', () => {
  results.clear();
  archiveNotes.replaceChildren();
  setNotice('The list is cleared: this page holds no result.');
  setState(document.body.dataset.state);
});

// Leaving or reloading the page in the middle of a run or a question
// would lose it, and held results with them: the browser asks first.
window.addEventListener('beforeunload', (event) => {
  if (document.body.dataset.state === 'idle' && !results.holdsAny()) return;
  event.preventDefault();
  event.returnValue = '';
});

for (const [key, button] of Object.entries(keyButtons)) {
  button.addEventListener('click', () => press(key, plainPress));
}
// "Yes to all" or "No to all": this question and the batch's later ones
// of a name the results have already.
function answerAll(key) {
  const current = runs.current();
  if (current === null || document.body.dataset.state !== 'asking' || !current.names.toAll) return;
  current.run.batch.standing = key;
  answer(key);
}
for (const [key, button] of Object.entries(allButtons)) button.addEventListener('click', () => answerAll(key));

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
  // Enter and Space press "Yes to all" or "No to all" when it has the
  // focus, as Space does a key button.
  const all = Object.entries(allButtons).find(([, each]) => each === event.target);
  if (all !== undefined && (key === 'Enter' || key === ' ')) {
    event.preventDefault();
    answerAll(all[0]);
    return;
  }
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
