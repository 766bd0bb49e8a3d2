// A batch's results as one .zip, made with fflate (bundled into the page):
// stored, not deflated, as images do not shrink and storing keeps it as
// fast as copying. fflate works out each member's CRC-32 and writes every
// header, but the archive is a Blob of those headers and the members' own
// Blobs, which the browser composes without copying their bytes: an
// archive of copies held the batch twice over at the click. Each member is
// still read once, a piece at a time, for its CRC-32.
'use strict';

// fflate writes no ZIP64 records: an archive, and any member, stays
// below 4 GiB.
const zipSizeLimit = 0xffffffff;

function batchZipName(batchNumber) {
  return `kelvram-batch-${batchNumber}.zip`;
}

// Whether members ([{name, blob}]) fit one archive, with their headers.
function fitsOneZip(members) {
  const overhead = (name) => 30 + 16 + 46 + 2 * new TextEncoder().encode(name).length;
  return members.reduce((sum, {name, blob}) => sum + blob.size + overhead(name), 22) <= zipSizeLimit;
}

// A stored member whose bytes fflate counts and hands on, each piece
// marked as the member's own, so that the archive takes the member's Blob
// in their place.
function markedPassThrough(zipLibrary, name, memberPieces) {
  const member = new zipLibrary.ZipPassThrough(name);
  member.process = function process(chunk, final) {
    memberPieces.add(chunk);
    this.ondata(null, chunk, final);
  };
  return member;
}

// The archive of members, in their order.
async function storedZip(zipLibrary, members) {
  const parts = [];
  const memberPieces = new WeakSet();
  let placing = null;  // the Blob of the member being added, until it is placed
  let fault = null;
  const zip = new zipLibrary.Zip((error, chunk) => {
    if (error) {
      fault = error;
    } else if (!memberPieces.has(chunk)) {
      parts.push(chunk);
    } else if (placing !== null) {
      parts.push(placing);
      placing = null;
    }
  });
  for (const {name, blob} of members) {
    const member = markedPassThrough(zipLibrary, name, memberPieces);
    placing = blob;
    zip.add(member);
    const reader = blob.stream().getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      member.push(value);
    }
    member.push(new Uint8Array(0), true);
    if (fault !== null) throw fault;
    if (placing !== null) throw new Error(`${name} was not placed in the archive`);
  }
  zip.end();
  if (fault !== null) throw fault;
  return new Blob(parts, {type: 'application/zip'});
}
