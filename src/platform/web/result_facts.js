// What the page says of a result: its size, its byte order in words, the
// title in its header, which sits at 0x20 to 0x33 in the plain order, and
// the checksums of the side in the plain order.
'use strict';

const titleStart = 0x20;
const titleEnd = 0x34;

function sizeInWords(size) {
  const bytes = `${size.toLocaleString('en-US')} ${size === 1 ? 'byte' : 'bytes'}`;
  const mib = 1 << 20;
  if (size < mib) return bytes;
  // One decimal always, so that sizes side by side read alike.
  return `${(size / mib).toFixed(1)} MiB (${bytes})`;
}

function orderInWords(order) {
  if (order === 'plain') return 'plain byte order (begins 80 37 12 40)';
  if (order === 'v64') return 'Doctor V64 byte order (begins 37 80 40 12)';
  return 'neither plain nor Doctor V64 byte order';
}

// The title from the result's first 0x34 bytes, trimmed of the spaces and
// NULs that pad it; empty when the result holds neither order or is too
// short to hold one; null when the bytes there are no text (control
// characters, or bytes Shift JIS does not decode), which would otherwise
// be shown as boxes and question marks. Titles are ASCII or Shift JIS.
function titleOf(start, order) {
  if (order === 'other' || start.length < titleEnd) return '';
  const title = start.slice(titleStart, titleEnd);
  if (order === 'v64') {
    for (let at = 0; at + 1 < title.length; at += 2) [title[at], title[at + 1]] = [title[at + 1], title[at]];
  }
  const text = new TextDecoder('shift_jis').decode(title).replace(/^[\s\0]+|[\s\0]+$/g, '');
  return /[\0-\x1f\x7f\ufffd]/.test(text) ? null : text;
}

function hexOf(buffer) {
  return [...new Uint8Array(buffer)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Catalogues of cartridge images list the checksums of the image in the
// plain order (.z64): of the result where it is in that order, of the
// source where the result is in Doctor V64's, as the worker works them out.
function checksumsHeading(order, sourceName) {
  if (order === 'plain') return 'Checksums of this result, in plain byte order, as catalogues list them:';
  if (order === 'v64') return `Checksums of its source, ${sourceName}, in plain byte order, as catalogues list them:`;
  return 'Checksums of this result (neither it nor its source is in plain byte order):';
}

// The lines of the worker's digest message: CRC-32, MD5, SHA-1 (null
// outside a secure context).
function checksumLines({crc32, md5, sha1}) {
  return [
    `CRC-32: ${crc32.toString(16).padStart(8, '0')}`,
    `MD5: ${hexOf(md5)}`,
    sha1 === null ? 'SHA-1: not available, as the page is not in a secure context.' : `SHA-1: ${hexOf(sha1)}`,
  ];
}
