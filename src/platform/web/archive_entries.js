// A chosen or dropped .zip opens into its entries, read with fflate (bundled
// into the page): each entry that is an image, by its first four bytes or
// by its name, is converted as a file of that name would be; every other
// entry is named as left out. Refused, each with a sentence: an entry far
// larger than any cartridge, an archive that would expand past what the
// page converts, encrypted entries, and archives of other kinds.
'use strict';

// Four times the largest cartridge, 64 MiB.
const largestEntry = 256 << 20;
const imageNames = /\.(v64|z64|n64|bin)$/i;

// 'zip', 'other' (an archive the page does not open) or null (no archive),
// by the name and the first four bytes.
function archiveKind(name, start) {
  const magic = [...start.subarray(0, 4)].map((byte) => byte.toString(16).padStart(2, '0')).join(' ');
  if (magic === '50 4b 03 04' || magic === '50 4b 05 06' || /\.zip$/i.test(name)) return 'zip';
  if (/\.(7z|rar)$/i.test(name) || magic === '37 7a bc af' || magic === '52 61 72 21') return 'other';
  return null;
}

function otherArchiveRefusal(name) {
  return `${name} is an archive of a kind this page does not open (only .zip): nothing in it was converted. ` +
      'Unpack it first, then choose what it holds.';
}

// The names of the encrypted entries, from the archive's central directory.
function encryptedNames(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xffff); at--) {
    if (view.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) return [];
  const names = [];
  let at = view.getUint32(end + 16, true);
  for (let entry = 0; entry < view.getUint16(end + 10, true) && at + 46 <= bytes.length; entry++) {
    const nameLength = view.getUint16(at + 28, true);
    if (view.getUint16(at + 8, true) & 1) names.push(new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength)));
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return names;
}

// What the archive gives: {images: [{name, path, bytes}], leftOut: [sentences],
// refusal (a sentence for the whole archive, or null)}.
function archiveEntries(zipLibrary, archiveName, bytes) {
  const refused = (sentence) => ({images: [], leftOut: [], refusal: sentence});
  const encrypted = encryptedNames(bytes);
  const leftOut = encrypted.map((name) => `${name}: encrypted, which this page does not open`);
  // Listed first, nothing inflated, so that an archive that would expand
  // too far is refused before any of it is.
  const listed = [];
  let unpacked;
  try {
    zipLibrary.unzipSync(bytes, {filter: (entry) => listed.push(entry) < 0});
    const kept = listed.filter((entry) => !entry.name.endsWith('/') && !encrypted.includes(entry.name));
    for (const entry of kept.filter((each) => each.originalSize > largestEntry)) {
      leftOut.push(`${entry.name}: ${sizeInWords(entry.originalSize)}, far larger than any cartridge`);
    }
    const wanted = kept.filter((entry) => entry.originalSize <= largestEntry);
    const expanded = wanted.reduce((sum, entry) => sum + entry.originalSize, 0);
    if (expanded > largestSource) {
      return refused(`${archiveName} would expand to ${sizeInWords(expanded)}, more than this page converts in a ` +
          'browser\'s memory (1 GiB): nothing in it was converted.');
    }
    const names = new Set(wanted.map((entry) => entry.name));
    unpacked = zipLibrary.unzipSync(bytes, {filter: (entry) => names.has(entry.name)});
  } catch {
    return refused(`${archiveName} could not be read as a .zip archive: nothing in it was converted.`);
  }
  const images = [];
  for (const [path, entryBytes] of Object.entries(unpacked)) {
    const name = path.slice(path.lastIndexOf('/') + 1);
    if (looksLikeImage(entryBytes) || imageNames.test(name)) images.push({name, path, bytes: entryBytes});
    else leftOut.push(`${path}: not an image`);
  }
  return {images, leftOut, refusal: null};
}

// What the page says of an archive it opened.
function archiveSummary(archiveName, imageCount, leftOut) {
  const images = imageCount === 1 ? '1 image' : `${imageCount} images`;
  const left = leftOut.length === 0 ? '' : `; left out: ${leftOut.join('; ')}`;
  return `${archiveName}: ${images} to convert${left}.`;
}
