// The size of the pieces a run's source is read in: the result is made of
// the same pieces, each lent to the page as soon as the copy has written it
// through, so that the page makes its part of the result while the copy
// works through the next. A call to the browser a block would pace the
// copy, and each piece costs the browser a read of its own.
'use strict';

const mebibyte = 1 << 20;

// Two pieces for the largest cartridge, 64 MiB: WebKit, whose Blobs take
// about as long to make as their bytes to read, gives the result's link
// sooner so, and Chromium takes as long either way. Firefox takes a result
// of two parts into its main process at more CPU, and is slower on two
// cores: there the largest cartridge is one piece. Smaller pieces were
// slower in both (bench/page_benchmark.js; the figures in bench/README.md).
// A browser taken for another converts as exactly, only slower.
function pieceSizeFor(userAgent) {
  return isGecko(userAgent) ? 64 * mebibyte : 32 * mebibyte;
}

// Whether the worker reads the chosen file itself, with FileReaderSync:
// Firefox reads it faster that way than the page does, and the result's
// link comes sooner. WebKit refuses a worker's read of a file chosen in a
// page opened from disk, and Chromium, whose pieces the page reads while
// the copy works, gave the link later with it (bench/README.md).
function workerReadsSourceFor(userAgent) {
  return isGecko(userAgent);
}

// Gecko names itself "Gecko/" and a date or version; WebKit and Chromium
// say "like Gecko", as Firefox on iOS, which is WebKit, does.
function isGecko(userAgent) {
  return /\bGecko\/\d/.test(userAgent);
}
