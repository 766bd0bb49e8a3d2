// The site's maskable icon: a launcher may cut it to any shape that keeps
// the middle circle of 80% of its width, so every pixel outside that circle
// is the background, and the logo is drawn inside it.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');

// An 8-bit RGB PNG without interlacing, its rows unfiltered: {size, pixel(x, y)}.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  const chunks = [];
  let header = null;
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') header = data;
    if (kind === 'IDAT') chunks.push(data);
    at += 12 + length;
  }
  const size = header.readUInt32BE(0);
  assert.equal(header.readUInt32BE(4), size, 'square');
  assert.deepEqual([...header.subarray(8, 13)], [8, 2, 0, 0, 0], '8-bit RGB, not interlaced');
  const rows = zlib.inflateSync(Buffer.concat(chunks));
  const stride = 1 + 3 * size;
  for (let y = 0; y < size; y += 1) assert.equal(rows[y * stride], 0, `row ${y} unfiltered`);
  const pixel = (x, y) => [...rows.subarray(y * stride + 1 + 3 * x, y * stride + 4 + 3 * x)];
  return {size, pixel};
}

test('the maskable icon keeps its logo inside the circle every mask keeps', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, 'manifest.webmanifest'), 'utf8'));
  const maskable = manifest.icons.filter((icon) => icon.purpose === 'maskable');
  assert.deepEqual(maskable.map(({sizes, type}) => [sizes, type]), [['512x512', 'image/png']]);
  const {size, pixel} = readPng(path.join(__dirname, maskable[0].src));
  assert.equal(size, 512);
  const background = manifest.background_color.match(/[0-9a-f]{2}/gi).map((hex) => parseInt(hex, 16));
  const safe = 0.4 * size;
  let inside = 0;
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      const drawn = pixel(x, y).some((value, channel) => value !== background[channel]);
      if (Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) > safe) {
        if (drawn) assert.fail(`a stroke at (${x}, ${y}), outside the safe circle`);
      } else if (drawn) {
        inside += 1;
      }
    }
  }
  assert.ok(inside > size, 'the logo is drawn');
});
