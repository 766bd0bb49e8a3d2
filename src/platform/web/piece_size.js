// The size of the pieces a run's source is read in: the result is made of
// the same pieces, each lent to the page as soon as the copy has written it
// through, so that the page makes its part of the result while the copy
// works through the next. A call to the browser a block would pace the
// copy, and each piece costs the browser a read of its own.
'use strict';

const mebibyte = 1 << 20;

// Two pieces for the largest cartridge, 64 MiB. WebKit, whose Blobs take
// about as long to make as their bytes to read, gave the result's link
// about 20 ms sooner than with one piece on six cores, and 0 to 5 ms
// sooner on two; Chromium took as long either way. Firefox took a result of two parts
// into its main process at about 0.1 s more CPU, and on two cores took 3
// to 6 % longer: there the largest cartridge is one piece. In pieces of
// 16 MiB, WebKit was no faster, and Firefox on two cores 0.1 s slower.
// A browser taken for another converts as exactly, only slower.
function pieceSizeFor(userAgent) {
  return isGecko(userAgent) ? 64 * mebibyte : 32 * mebibyte;
}

// Whether the worker reads the chosen file itself, with FileReaderSync:
// Firefox read 64 MiB that way in 42 to 95 ms, where the page's own read
// took 74 to 115, and the result's link came about 30 ms sooner. WebKit
// refuses a worker's read of a file chosen in a page opened from disk, and
// Chromium, whose pieces the page reads while the copy works, gave the
// link about 8 ms later with it.
function workerReadsSourceFor(userAgent) {
  return isGecko(userAgent);
}

// Gecko names itself "Gecko/" and a date or version; WebKit and Chromium
// say "like Gecko", as Firefox on iOS, which is WebKit, does.
function isGecko(userAgent) {
  return /\bGecko\/\d/.test(userAgent);
}
