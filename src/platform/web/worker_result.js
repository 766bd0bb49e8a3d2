// The worker's side of the result: the destination written back over the
// source's pieces, each lent to the page once written through, the close
// that has the page make the result, and the result's checksums.
'use strict';

// The result's SHA-1 is worked out this many milliseconds a mebibyte after
// the result is handed over, by when the browser has saved it: worked out
// beside the saving, on two cores, it slowed the saving of 64 MiB by about
// 0.15 s in Firefox, which saved it in about half a second.
const digestDelayPerMebibyte = 16;

// The checksums that catalogues list, worked out here from the result's
// bytes, still in hand, after the result is handed over: read back from its
// Blob by the page, the whole result went through the browser once more
// while the browser saved it. They are of the side in the plain order: of
// the source, its words exchanged back, where the result begins as Doctor
// V64 does (the page's Blob is a copy of its own), else of the result.
// SHA-1 only in a secure context, which crypto.subtle needs.
async function postDigest(parts) {
  const bytes = parts.length === 1 ? parts[0] : joined(parts);
  if (bytes[0] === 0x37 && bytes[1] === 0x80 && bytes[2] === 0x40 && bytes[3] === 0x12) {
    for (let at = 0; at + 1 < bytes.length; at += 2) {
      const first = bytes[at];
      bytes[at] = bytes[at + 1];
      bytes[at + 1] = first;
    }
  }
  let sha1 = null;
  if (globalThis.crypto?.subtle) sha1 = await crypto.subtle.digest('SHA-1', bytes);
  postMessage({type: toPage.digest, crc32: crc32(bytes), md5: md5(bytes), sha1});
}

// source is worker_source.js's, whose pieces the result is written over:
// memory the browser has already filled once costs less to write than a
// fresh buffer (about 0.06 s for 64 MiB on two cores).
function makeResult(source) {
  const {received} = source;
  let destination = null;  // {name, filled, part (the index in received written to), closed}
  let pageClosed = null;

  // What the copy wrote, in the pieces it wrote over from the one at index
  // from on: all of the source's pieces once the copy is through.
  function resultParts(from = 0) {
    return received.slice(from).filter((piece) => piece.start < destination.filled)
        .map((piece) => piece.bytes.subarray(0, destination.filled - piece.start));
  }

  // A piece of the result, lent to the page once the copy has written it
  // through: the copy neither reads nor writes it again. The pieces before
  // destination.part are those lent.
  function lend(piece) {
    postMessage({type: toPage.part, bytes: piece.bytes}, [piece.bytes.buffer]);
  }

  return {
    open(path) {
      destination = {name: path, filled: 0, part: 0, closed: false};
    },
    opened: () => destination !== null,
    write(view) {
      // Ahead of the reads, it would write over bytes not yet read.
      if (destination.filled + view.length > source.at()) return programNumbers.fault;
      for (let written = 0; written < view.length;) {
        const piece = received[destination.part];
        const from = destination.filled - piece.start;
        const count = Math.min(view.length - written, piece.bytes.length - from);
        piece.bytes.set(view.subarray(written, written + count), from);
        destination.filled += count;
        written += count;
        if (from + count === piece.bytes.length) {
          destination.part += 1;
          lend(piece);
        }
      }
      return view.length;
    },
    // The page makes the result's Blob from the pieces, lent to it for that:
    // a Blob made here reached WebKit's page only once WebKit had taken in
    // all of its bytes, late for a large result (bench/README.md). The close
    // lends what was not lent yet, and waits for the page's answer.
    close() {
      const parts = resultParts(destination.part);
      postMessage({type: toPage.close, parts}, parts.map((part) => part.buffer));
      return new Promise((resolve) => { pageClosed = resolve; });
    },
    // The page's answer to the close.
    receive(message) {
      // The pieces come back, all of them, for the checksums.
      message.parts.forEach((part, index) => { received[index].bytes = new Uint8Array(part.buffer); });
      destination.closed = message.made;
      pageClosed(message.made ? 0 : programNumbers.fault);
    },
    // The result's name once the run made it, else null.
    finishedName(status) {
      const made = status === exitStatuses.success && destination !== null && destination.closed;
      return made ? destination.name : null;
    },
    // Its checksums, posted a while after it was handed over.
    digestLater() {
      const delay = digestDelayPerMebibyte * destination.filled / (1 << 20);
      setTimeout(() => postDigest(resultParts()).catch(reportLater), delay);
    },
  };
}
