// A .zip read and checked entry by entry: its central directory lists the
// entries; each entry's local header must agree with the directory, and its
// bytes, stored or inflated (with fflate), must have the size and CRC-32
// (checksums.js) that its headers give. Inflating stops where an entry passes its size, so
// that headers which understate an entry never make the page hold more.
'use strict';

// Packed bytes given to the inflater at a time. Deflate expands a byte at
// most about 1032 times, so one push holds at most about 33 MiB past an
// entry's size. Pushes of 16 KiB took 1.5 times as long for 64 MiB.
const inflatePush = 32 << 10;
const saturated = 0xffffffff;

// The header's 32-bit values, each saturated one replaced, in order, by the
// next 64-bit value of the zip64 field among the extra fields.
function widened(view, extraStart, extraEnd, values) {
  let field = null;
  let fieldEnd = 0;
  for (let at = extraStart; at + 4 <= extraEnd; at += 4 + view.getUint16(at + 2, true)) {
    if (view.getUint16(at, true) === 1) {
      field = at + 4;
      fieldEnd = field + view.getUint16(at + 2, true);
      break;
    }
  }
  return values.map((value) => {
    if (value !== saturated || field === null || field + 8 > fieldEnd) return value;
    field += 8;
    return Number(view.getBigUint64(field - 8, true));
  });
}

// Names are UTF-8 where the entry's flag says so; older archivers wrote
// their code page, of which Latin-1 reads the letters most often met.
function entryName(bytes, flags) {
  return new TextDecoder(flags & 0x800 ? 'utf-8' : 'latin1').decode(bytes);
}

// The entries as the central directory lists them, each {path, flags,
// method, crc, size, packedSize, localAt}; null when there is no directory
// to read. The end record is found from the end, past any comment.
function zipDirectory(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  try {
    let end = -1;
    for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xffff); at--) {
      if (view.getUint32(at, true) === 0x06054b50) {
        end = at;
        break;
      }
    }
    if (end < 0) return null;
    let count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    if ((count === 0xffff || at === saturated) && end >= 20 && view.getUint32(end - 20, true) === 0x07064b50) {
      const record = Number(view.getBigUint64(end - 12, true));
      if (view.getUint32(record, true) !== 0x06064b50) return null;
      count = Number(view.getBigUint64(record + 32, true));
      at = Number(view.getBigUint64(record + 48, true));
    }
    const entries = [];
    for (let index = 0; index < count; index++) {
      if (view.getUint32(at, true) !== 0x02014b50) return null;
      const flags = view.getUint16(at + 8, true);
      const nameEnd = at + 46 + view.getUint16(at + 28, true);
      const extraEnd = nameEnd + view.getUint16(at + 30, true);
      if (extraEnd > bytes.length) return null;
      const [size, packedSize, localAt] = widened(view, nameEnd, extraEnd,
          [view.getUint32(at + 24, true), view.getUint32(at + 20, true), view.getUint32(at + 42, true)]);
      entries.push({path: entryName(bytes.subarray(at + 46, nameEnd), flags), flags,
                    method: view.getUint16(at + 10, true), crc: view.getUint32(at + 16, true), size, packedSize, localAt});
      at = extraEnd + view.getUint16(at + 32, true);
    }
    return entries;
  } catch (error) {
    if (error instanceof RangeError) return null;
    throw error;
  }
}

// The entry's deflated bytes inflated into the size its headers give, and
// no further: {bytes} or {damage}.
function inflatedEntry(zipLibrary, packed, size) {
  const bytes = new Uint8Array(size);
  let filled = 0;
  let past = false;
  const inflater = new zipLibrary.Inflate((chunk) => {
    if (filled + chunk.length > size) past = true;
    if (past) return;
    bytes.set(chunk, filled);
    filled += chunk.length;
  });
  try {
    for (let at = 0; at < packed.length && !past; at += inflatePush) {
      inflater.push(packed.subarray(at, at + inflatePush), at + inflatePush >= packed.length);
    }
  } catch {
    return {damage: 'its deflated data is broken or cut short'};
  }
  if (past) return {damage: `it expands past the ${sizeInWords(size)} its headers give`};
  if (filled < size) return {damage: `it expands to less than the ${sizeInWords(size)} its headers give`};
  return {bytes};
}

// An entry of the directory (stored or deflated), read and checked: {bytes},
// or {damage} in words that say what is wrong with it.
function checkedEntry(zipLibrary, archive, entry) {
  const view = new DataView(archive.buffer, archive.byteOffset, archive.byteLength);
  const at = entry.localAt;
  if (at + 30 > archive.length || view.getUint32(at, true) !== 0x04034b50) return {damage: 'its local header is missing'};
  const nameEnd = at + 30 + view.getUint16(at + 26, true);
  const dataStart = nameEnd + view.getUint16(at + 28, true);
  if (dataStart > archive.length) return {damage: 'its data is cut short'};
  const [size, packedSize] = widened(view, nameEnd, dataStart, [view.getUint32(at + 22, true), view.getUint32(at + 18, true)]);
  // With flag 8 the local header's CRC and sizes follow the data instead.
  const deferred = (view.getUint16(at + 6, true) & 8) !== 0;
  if (view.getUint16(at + 8, true) !== entry.method ||
      !deferred && (view.getUint32(at + 14, true) !== entry.crc || size !== entry.size || packedSize !== entry.packedSize)) {
    return {damage: 'its local header and the archive\'s directory disagree'};
  }
  if (dataStart + entry.packedSize > archive.length) return {damage: 'its data is cut short'};
  const packed = archive.subarray(dataStart, dataStart + entry.packedSize);
  let read = {bytes: packed};
  if (entry.method === 8) read = inflatedEntry(zipLibrary, packed, entry.size);
  else if (packed.length !== entry.size) return {damage: 'its stored bytes and its size disagree'};
  if (read.damage !== undefined) return read;
  if (crc32(read.bytes) !== entry.crc) return {damage: 'its bytes do not match its CRC-32'};
  return read;
}
