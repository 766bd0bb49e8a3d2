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
