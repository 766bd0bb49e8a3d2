// The destination of a chosen file, named by what it will hold: the run
// exchanges the bytes of every word, so a source that begins 37 80 40 12
// (Doctor V64) gives a result in the plain order, NAME.z64, and one that
// begins 80 37 12 40 (plain) gives NAME.v64. Any other result keeps the
// source's whole name with a suffix that claims no order, so it never
// takes the place of a result that holds a real one. A leading dot starts
// a name, not an extension.
'use strict';

const neutralSuffix = '.swapped';

// The byte order an image's first four bytes show: 'plain', 'v64',
// 'little' (the little-endian .N64) or 'other'.
function orderOfStart(bytes) {
  if (bytes.length < 4) return 'other';
  const word = ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
  if (word === 0x80371240) return 'plain';
  if (word === 0x37804012) return 'v64';
  if (word === 0x40123780) return 'little';
  return 'other';
}

// The order of the result of a source that begins with these bytes.
function resultOrder(sourceStart) {
  const swapped = {plain: 'v64', v64: 'plain'};
  return swapped[orderOfStart(sourceStart)] ?? 'other';
}

function destinationName(sourceName, sourceStart) {
  const order = resultOrder(sourceStart);
  if (order === 'other') return sourceName + neutralSuffix;
  const dot = sourceName.lastIndexOf('.');
  const stem = dot > 0 ? sourceName.slice(0, dot) : sourceName;
  return stem + (order === 'plain' ? '.z64' : '.v64');
}

// The folder part of a path ("x/y/" of "x/y/Same.v64"), empty for a bare name.
function folderOfPath(path) {
  return path.slice(0, path.lastIndexOf('/') + 1);
}

// The last part of a path, the name a download of it alone takes.
function leafOfPath(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

// A result's name within its batch: in its source's folder, and numbered
// as browsers number downloads ("Mario (1).z64") when the batch has that
// name already (taken, a Set of whole paths).
function nameOfItsOwn(folder, name, taken) {
  if (!taken.has(folder + name)) return folder + name;
  const dot = name.lastIndexOf('.');
  const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  for (let number = 1; ; number++) {
    const numbered = `${folder}${stem} (${number})${extension}`;
    if (!taken.has(numbered)) return numbered;
  }
}
