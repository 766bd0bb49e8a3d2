// A batch's results as one .zip, made with fflate (bundled into the page):
// stored, not deflated, as images do not shrink and storing keeps it as
// fast as copying. The members are read one at a time from their Blobs,
// and the archive gathered into Blobs as it grows, so that no more than a
// few MiB of it is ever held as script memory.
'use strict';

// fflate writes no ZIP64 records: an archive, and any member, stays
// below 4 GiB.
const zipSizeLimit = 0xffffffff;
const zipGatherSize = 16 << 20;

function batchZipName(batchNumber) {
  return `kelvram-batch-${batchNumber}.zip`;
}

// Whether members ([{name, blob}]) fit one archive, with their headers.
function fitsOneZip(members) {
  const overhead = (name) => 30 + 16 + 46 + 2 * new TextEncoder().encode(name).length;
  return members.reduce((sum, {name, blob}) => sum + blob.size + overhead(name), 22) <= zipSizeLimit;
}

// The archive of members, in their order; memberTaken(index) is called
// once a member is in the archive's own Blobs.
async function storedZip(zipLibrary, members, memberTaken) {
  const gathered = [];
  let pending = [];
  let pendingSize = 0;
  let fault = null;
  const gather = () => {
    if (pending.length > 0) gathered.push(new Blob(pending));
    pending = [];
    pendingSize = 0;
  };
  const zip = new zipLibrary.Zip((error, chunk) => {
    if (error) {
      fault = error;
      return;
    }
    pending.push(chunk);
    pendingSize += chunk.length;
  });
  for (const [index, {name, blob}] of members.entries()) {
    const member = new zipLibrary.ZipPassThrough(name);
    zip.add(member);
    const reader = blob.stream().getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      member.push(value);
      if (pendingSize >= zipGatherSize) gather();
    }
    member.push(new Uint8Array(0), true);
    gather();
    if (fault !== null) throw fault;
    memberTaken(index);
  }
  zip.end();
  if (fault !== null) throw fault;
  gather();
  return new Blob(gathered, {type: 'application/zip'});
}
