// What the page tells of a source before and after its run: a file too
// large for the browser to hold is refused before anything is read or
// offered, and one that begins as no cartridge image does is converted all
// the same (as the tool converts anything), with a word that it is none.
'use strict';

// The page holds a source and its result in memory: 1 GiB, sixteen times
// the largest cartridge, is as much as it takes. Beyond about 2 GiB the
// browsers fail at it (a Blob or an array too large) in ways they do not
// report, and a phone gives out long before.
const largestSource = 1 << 30;

// Null when the page converts the file, else the sentence that says why not.
function sourceRefusal(name, size) {
  if (size <= largestSource) return null;
  return `${name} is ${sizeInWords(size)}: more than this page converts in a browser's memory, which is 1 GiB ` +
      '(sixteen times the largest cartridge). Nothing was converted or offered.';
}

// Whether the source's first four bytes begin an image in any byte order.
function looksLikeImage(sourceStart) {
  return orderOfStart(sourceStart) !== 'other';
}

// size is the source's: an empty one gives an empty result, which the
// program makes as it makes any other.
function notImageWords(sourceName, size) {
  if (size === 0) return `${sourceName} is empty, so its result is an empty file too: there was no word to swap.`;
  return `${sourceName} does not look like a cartridge image: it begins as no image in any byte order does, ` +
      'so its result holds no image either, only its bytes swapped.';
}
