// Results written into a folder the person chose, where the browser lets a
// page write into one (showDirectoryPicker, in Chromium), each as it is
// made, so that the page need not hold it. A file of the folder is written
// through a writable stream: until the stream is closed, the browser keeps
// what is written apart from the file (in Chromium's private file system
// for a page, a file of its own beside it, ending .crswap), so a write
// that fails leaves the file as it was. A new name is an empty file from
// the moment it is asked for.
'use strict';

// Only where the browser has the picker: elsewhere the page offers
// downloads alone.
function folderPickerOffered(scope) {
  return typeof scope.showDirectoryPicker === 'function';
}

const readWrite = {mode: 'readwrite'};

// Asks for a folder, and for leave to write into it; called from a click,
// as the picker and the permission's question need one. Gives {folder,
// sentence}: folder null unless it may be written into.
async function chooseFolder(picker) {
  let folder;
  try {
    folder = await picker(readWrite);
  } catch (error) {
    return {folder: null, sentence: error?.name === 'AbortError' ?
        'No folder was chosen: results are handed to the browser as downloads, as before.' :
        'The browser did not open a folder: results are handed to it as downloads, as before.'};
  }
  let permission;
  try {
    permission = await folder.queryPermission(readWrite);
    if (permission !== 'granted') permission = await folder.requestPermission(readWrite);
  } catch {
    permission = 'denied';
  }
  if (permission !== 'granted') {
    return {folder: null, sentence: `This page was not allowed to write into ${folder.name}: results are handed to ` +
        'the browser as downloads, as before.'};
  }
  return {folder, sentence: `Each result from now on is written into the folder ${folder.name} as it is made, under ` +
      'its own name; a name the folder has already is asked about first.'};
}

// The folder under folder at path ("x/y/", a batch's own folders); made
// when create is true, else null when it is not there.
async function folderAt(folder, path, create) {
  let at = folder;
  for (const part of path.split('/').filter((each) => each !== '')) {
    try {
      at = await at.getDirectoryHandle(part, {create});
    } catch (error) {
      if (!create && error?.name === 'NotFoundError') return null;
      throw error;
    }
  }
  return at;
}

// The names in the folder at path under folder, files and folders alike,
// as the program's search for its destination sees them; none when it
// cannot be read, and the write then says why.
async function namesInFolder(folder, path = '') {
  const names = [];
  try {
    const inside = await folderAt(folder, path, false);
    if (inside === null) return [];
    for await (const name of inside.keys()) names.push(name);
  } catch {
    return [];
  }
  return names;
}

// Why a write failed, by the kind of error the browser gave, never its text.
function folderFaultReason(error) {
  const reasons = {
    NotAllowedError: 'this page is no longer allowed to write there',
    TypeMismatchError: 'the folder holds a folder of that name',
    NotFoundError: 'the folder is no longer there',
    QuotaExceededError: 'there is no room for it',
    NoModificationAllowedError: 'the file is in use',
  };
  return reasons[error?.name] ?? 'the browser refused to write it';
}

// Writes blob into folder as path (a name, or "x/Same.z64" into the
// folder x, made when it is not there); existed tells whether the folder
// had that name before. Gives {written: true} once the stream's close has
// resolved, else {written: false, reason, left}: left what the folder
// holds under that name now (its file as it was, or nothing, as the file
// the write made empty is removed again).
async function writeIntoFolder(folder, path, blob, existed) {
  const name = leafOfPath(path);
  let inside = null;
  let made = false;
  let writable = null;
  try {
    inside = await folderAt(folder, folderOfPath(path), true);
    const file = await inside.getFileHandle(name, {create: true});
    made = !existed;
    writable = await file.createWritable();
    await writable.write(blob);
    const closing = writable;
    writable = null;
    await closing.close();
    return {written: true};
  } catch (error) {
    if (writable !== null) await writable.abort().catch(() => {});
    const nothing = 'nothing is left there under that name';
    let left = existed ? 'what the folder held under that name stays as it was' : nothing;
    if (made) {
      left = await inside.removeEntry(name).then(() => nothing, (gone) => (gone?.name === 'NotFoundError' ? nothing :
          'an empty file of that name may be left there'));
    }
    // A file where a folder of the batch's goes is not the folder of the
    // result's own name that the same error means for the file.
    const reason = inside === null && error?.name === 'TypeMismatchError' ?
        'the folder holds a file where a folder of its batch goes' : folderFaultReason(error);
    return {written: false, reason, left};
  }
}

// What the status line and the result say of a write into the folder.
function folderWrittenNotice(name, folderName) {
  return `${name} is converted and written into the folder ${folderName}.`;
}

function folderUnwrittenNotice(name, folderName, {reason, left}) {
  return `${name} is converted, but could not be written into the folder ${folderName}: ${reason}, and ${left}. ` +
      'This page holds it: its link hands it to the browser as a download.';
}

function folderBatchNotice(written, unwritten, folderName) {
  let kept = '';
  if (unwritten === 1) kept = ' 1 could not be written: it is said so under Results and held in this page for its link.';
  if (unwritten > 1) {
    kept = ` ${unwritten} could not be written, each said so under Results and held in this page for its link.`;
  }
  const results = written === 1 ? '1 of its results is' : `${written} of its results are`;
  return `The batch is done: ${results} written into the folder ${folderName}.${kept}`;
}

function folderStateText(state, source, folderName) {
  if (state === 'writing') return `Being written into the folder ${folderName}\u2026`;
  return `Written into the folder ${folderName}; this page no longer holds it: its link converts ${source} again.`;
}
