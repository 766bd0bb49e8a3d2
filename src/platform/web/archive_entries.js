// A chosen or dropped .zip opens into its entries, each read and checked
// (zip_reading.js): each entry that is an image, by its first four bytes or
// by its name, is converted as a file of that name would be; an archive
// inside is opened in turn; every other entry is named as left out, a
// damaged one as damaged. Refused, each with a sentence: an entry far
// larger than any cartridge, an archive that would expand past what the
// page converts, encrypted entries, and archives of other kinds.
'use strict';

// Four times the largest cartridge, 64 MiB.
const largestEntry = 256 << 20;
// The chosen archive and the archives inside it, as collections are passed
// on, are opened to this depth: deeper nesting is no collection's.
const deepestArchive = 4;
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

// Opens one archive of the tree into opened ({images, leftOut, budget}, the
// budget what the whole tree may still expand to). Null, or why none of it
// was taken: {unreadable: true} or {expanded} (what it would expand to).
function openArchive(zipLibrary, opened, prefix, bytes, depth) {
  const entries = zipDirectory(bytes);
  if (entries === null) return {unreadable: true};
  const wanted = [];
  for (const entry of entries) {
    const path = prefix + entry.path;
    if (entry.path.endsWith('/')) continue;
    const {leftOut} = opened;
    if (entry.flags & 1) leftOut.push(`${path}: encrypted, which this page does not open`);
    else if (entry.method !== 0 && entry.method !== 8) leftOut.push(`${path}: packed in a way this page does not open`);
    else if (entry.size > largestEntry) leftOut.push(`${path}: ${sizeInWords(entry.size)}, far larger than any cartridge`);
    else wanted.push(entry);
  }
  // Counted from the headers before anything is inflated, so that an
  // archive that would expand too far is refused before any of it is.
  const expanded = wanted.reduce((sum, entry) => sum + entry.size, 0);
  if (expanded > opened.budget) return {expanded};
  opened.budget -= expanded;
  for (const entry of wanted) {
    const path = prefix + entry.path;
    const checked = checkedEntry(zipLibrary, bytes, entry);
    if (checked.damage !== undefined) {
      opened.leftOut.push(`${path}: damaged (${checked.damage})`);
      continue;
    }
    const name = path.slice(path.lastIndexOf('/') + 1);
    const kind = archiveKind(name, checked.bytes);
    if (kind === 'zip' && depth === deepestArchive) {
      opened.leftOut.push(`${path}: an archive inside ${deepestArchive} others, deeper than this page opens`);
    } else if (kind === 'zip') {
      const inner = openArchive(zipLibrary, opened, `${path}/`, checked.bytes, depth + 1);
      if (inner?.unreadable) opened.leftOut.push(`${path}: not readable as a .zip archive`);
      else if (inner !== null) {
        opened.leftOut.push(`${path}: would expand to ${sizeInWords(inner.expanded)}, more than is left of the 1 GiB ` +
            'this page converts from one archive');
      }
    } else if (kind === 'other') {
      opened.leftOut.push(`${path}: an archive of a kind this page does not open (only .zip)`);
    } else if (looksLikeImage(checked.bytes) || imageNames.test(name)) {
      opened.images.push({name, path, bytes: checked.bytes});
    } else {
      opened.leftOut.push(`${path}: not an image`);
    }
  }
  return null;
}

// What the archive gives: {images: [{name, path, bytes}], leftOut: [sentences],
// refusal (a sentence for the whole archive, or null)}. An archive inside
// it is opened too, and what the whole tree expands to is held within the
// 1 GiB the page converts from one source.
function archiveEntries(zipLibrary, archiveName, bytes) {
  const opened = {images: [], leftOut: [], budget: largestSource};
  const refused = openArchive(zipLibrary, opened, '', bytes, 1);
  if (refused === null) return {images: opened.images, leftOut: opened.leftOut, refusal: null};
  const refusal = refused.unreadable ? `${archiveName} could not be read as a .zip archive: nothing in it was converted.`
      : `${archiveName} would expand to ${sizeInWords(refused.expanded)}, more than this page converts in a ` +
        'browser\'s memory (1 GiB): nothing in it was converted.';
  return {images: [], leftOut: [], refusal};
}

// What the page says of an archive it opened.
function archiveSummary(archiveName, imageCount, leftOut) {
  const images = imageCount === 0 ? 'no images' : imageCount === 1 ? '1 image' : `${imageCount} images`;
  const left = leftOut.length === 0 ? '' : `; left out: ${leftOut.join('; ')}`;
  return `${archiveName}: ${images} to convert${left}.`;
}
