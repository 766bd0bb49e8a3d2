// The checksums that catalogues of cartridge images list, CRC-32 and MD5,
// worked out here (the browser's crypto.subtle has SHA-1 but neither of
// these); CRC-32 is a .zip's own check too. Run in the page and in the
// worker.
'use strict';

// Four tables of 256, so that the loop takes four bytes at a time: twice as
// fast as one byte at a time.
const crcTables = (() => {
  const tables = new Int32Array(4 * 256);
  for (let byte = 0; byte < 256; byte++) {
    let crc = byte;
    for (let bit = 0; bit < 8; bit++) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
    tables[byte] = crc;
  }
  for (let byte = 0; byte < 256; byte++) {
    for (let table = 1; table < 4; table++) {
      const before = tables[(table - 1) * 256 + byte];
      tables[table * 256 + byte] = (before >>> 8) ^ tables[before & 0xff];
    }
  }
  return tables;
})();

function crc32(bytes) {
  let crc = -1;
  const whole = bytes.length & ~3;
  let at = 0;
  for (; at < whole; at += 4) {
    crc ^= bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
    crc = crcTables[768 + (crc & 0xff)] ^ crcTables[512 + ((crc >>> 8) & 0xff)] ^
          crcTables[256 + ((crc >>> 16) & 0xff)] ^ crcTables[crc >>> 24];
  }
  for (; at < bytes.length; at++) crc = crcTables[(crc ^ bytes[at]) & 0xff] ^ (crc >>> 8);
  return (crc ^ -1) >>> 0;
}

// MD5's rotations, four a round, and its 64 constants, the integer parts
// of |sin(i + 1)| times 2^32.
const md5Rotations = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];
const md5Constants = Int32Array.from({length: 64}, (_, index) => Math.floor(Math.abs(Math.sin(index + 1)) * 2 ** 32));

// The MD5 of the bytes, as its 16 bytes.
function md5(bytes) {
  const state = new Int32Array([0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476]);
  const words = new Int32Array(16);
  const digestBlock = (block, start) => {
    for (let index = 0; index < 16; index++) {
      const at = start + 4 * index;
      words[index] = block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24;
    }
    let [a, b, c, d] = state;
    // One step: the round's mix of b, c and d, the word it takes, then the
    // four registers moved round. A loop a round, so that none branches.
    const step = (index, mixed, word) => {
      const sum = (a + mixed + md5Constants[index] + words[word]) | 0;
      const rotation = md5Rotations[(index >> 4) * 4 + (index & 3)];
      a = d;
      d = c;
      c = b;
      b = (b + ((sum << rotation) | (sum >>> (32 - rotation)))) | 0;
    };
    for (let index = 0; index < 16; index++) step(index, (b & c) | (~b & d), index);
    for (let index = 16; index < 32; index++) step(index, (d & b) | (~d & c), (5 * index + 1) & 15);
    for (let index = 32; index < 48; index++) step(index, b ^ c ^ d, (3 * index + 5) & 15);
    for (let index = 48; index < 64; index++) step(index, c ^ (b | ~d), (7 * index) & 15);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  };
  const whole = bytes.length - bytes.length % 64;
  for (let at = 0; at < whole; at += 64) digestBlock(bytes, at);
  // The last bytes, then 0x80, zeros, and the length in bits, to a block's end.
  const tail = new Uint8Array(bytes.length % 64 < 56 ? 64 : 128);
  tail.set(bytes.subarray(whole));
  tail[bytes.length % 64] = 0x80;
  const tailView = new DataView(tail.buffer);
  tailView.setUint32(tail.length - 8, (bytes.length * 8) >>> 0, true);
  tailView.setUint32(tail.length - 4, Math.floor(bytes.length / 2 ** 29), true);
  for (let at = 0; at < tail.length; at += 64) digestBlock(tail, at);
  return new Uint8Array(state.buffer);
}
