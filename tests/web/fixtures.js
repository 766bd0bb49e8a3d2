// Fixtures the page tests make for themselves: random images in a temporary
// folder, the expected bytes by dd conv=swab, and a static web server.
import {spawnSync} from 'node:child_process';
import {randomFillSync} from 'node:crypto';
import {existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';

export function temporaryFolder(prefix) {
  const folder = mkdtempSync(path.join(tmpdir(), prefix));
  return {folder, remove: () => rmSync(folder, {recursive: true, force: true})};
}

// The first four bytes of each byte order the page names results by.
export const orderStarts = {
  plain: [0x80, 0x37, 0x12, 0x40],
  v64: [0x37, 0x80, 0x40, 0x12],
  little: [0x40, 0x12, 0x37, 0x80],
};

// Random bytes. With an order, they begin as an image in it does, with its
// title (none unless given) at 0x20 in the plain order, padded with spaces
// (a Doctor V64 image holds it swapped). Without an order, they never begin as
// an image in any of them would.
export function writeRandomImage(file, size, {order = null, title = ''} = {}) {
  const bytes = Buffer.alloc(size);
  randomFillSync(bytes);
  // Made whole even for a smaller image, which holds as much of it as fits.
  const header = randomFillSync(Buffer.alloc(0x34));
  if (order !== null) {
    header.set(order === 'v64' ? orderStarts.plain : orderStarts[order]);
    header.write(title.padEnd(20), 0x20, 'latin1');
    if (order === 'v64') header.swap16();
  } else if (Object.values(orderStarts).some((start) => header.subarray(0, 4).equals(Buffer.from(start)))) {
    header[0] = 0;
  }
  header.copy(bytes, 0, 0, Math.min(size, header.length));
  writeFileSync(file, bytes);
  return file;
}

// What the conversion must give, made by dd, not by anything of ours.
export function swappedByDd(file) {
  const dd = spawnSync('dd', [`if=${file}`, 'conv=swab', 'bs=1M', 'status=none'], {
    maxBuffer: 1 << 30,
  });
  if (dd.status !== 0) throw new Error(`dd failed: ${dd.stderr}`);
  return dd.stdout;
}

export function readBytes(file) { return readFileSync(file); }

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static web server on an ephemeral port of the loopback, serving folder
// as a static host does: a folder's address gives its index.html, every
// answer is dated by its file (Last-Modified, and 304 to a request that has
// it already), and with cacheFor (seconds) the browser may keep each
// answer that long without asking again (Cache-Control: max-age). Every
// request it answers is logged in requests, as "GET /path?query".
export async function startStaticServer(folder, {cacheFor = null} = {}) {
  const {createServer} = await import('node:http');
  const requests = [];
  const server = createServer((incoming, answer) => {
    requests.push(`${incoming.method} ${incoming.url}`);
    const address = new URL(incoming.url, 'http://server');
    let file = path.join(folder, decodeURIComponent(address.pathname));
    if (!file.startsWith(path.join(folder, path.sep)) || !existsSync(file)) {
      answer.writeHead(404).end();
      return;
    }
    if (statSync(file).isDirectory()) {
      if (!address.pathname.endsWith('/')) {
        answer.writeHead(301, {Location: `${address.pathname}/${address.search}`}).end();
        return;
      }
      file = path.join(file, 'index.html');
    }
    // Dated in whole seconds, as HTTP dates are.
    const modified = new Date(Math.floor(statSync(file).mtimeMs / 1000) * 1000);
    const headers = {'Last-Modified': modified.toUTCString()};
    if (cacheFor !== null) headers['Cache-Control'] = `max-age=${cacheFor}`;
    const since = Date.parse(incoming.headers['if-modified-since'] ?? '');
    if (since >= modified.getTime()) {
      answer.writeHead(304, headers).end();
      return;
    }
    headers['Content-Type'] = contentTypes[path.extname(file)] ?? 'application/octet-stream';
    answer.writeHead(200, headers).end(incoming.method === 'HEAD' ? undefined : readFileSync(file));
  });
  // Its connections are ended with it, so that stopping never waits on a
  // browser's kept-alive one.
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    // Once stopped, stopping again does nothing.
    stop: () => new Promise((resolve) => {
      if (!server.listening) {
        resolve();
        return;
      }
      server.close(() => resolve());
      for (const socket of sockets) socket.destroy();
    }),
  };
}

// A proxy that every request of a browser goes through: it logs each one,
// passes on those for the origins in passOn, and refuses the rest.
export async function startLoggingProxy() {
  const {createServer, request: forward} = await import('node:http');
  const requests = [];
  const passOn = new Set();
  const proxy = createServer((incoming, answer) => {
    requests.push(incoming.url);
    const target = URL.canParse(incoming.url) ? new URL(incoming.url) : null;
    if (target === null || !passOn.has(target.origin)) {
      answer.writeHead(404).end();
      return;
    }
    const onward = forward(target, {method: incoming.method, headers: incoming.headers}, (reply) => {
      answer.writeHead(reply.statusCode, reply.headers);
      reply.pipe(answer);
    });
    // A server that has gone is a failed request, not the proxy's end.
    onward.on('error', () => answer.headersSent ? answer.destroy() : answer.writeHead(502).end());
    incoming.pipe(onward);
  });
  // https comes as CONNECT: logged, and refused.
  proxy.on('connect', (incoming, socket) => {
    requests.push(`CONNECT ${incoming.url}`);
    socket.destroy();
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${proxy.address().port}`,
    requests,
    passOn,
    stop: () => new Promise((resolve) => proxy.close(resolve)),
  };
}

// The members of a .zip, read by Python's zipfile (not the library the page
// writes them with), each CRC-32 checked: [{name, stored, bytes}].
export function zipMembers(bytes) {
  const script = [
    'import base64, io, json, sys, zipfile',
    'z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))',
    'assert z.testzip() is None',
    'print(json.dumps([{"name": i.filename, "stored": i.compress_type == zipfile.ZIP_STORED,',
    '                   "data": base64.b64encode(z.read(i)).decode()} for i in z.infolist()]))',
  ].join('\n');
  const read = spawnSync('python3', ['-c', script], {input: bytes, encoding: 'utf8', maxBuffer: 1 << 30});
  if (read.status !== 0) throw new Error(`not a sound .zip: ${read.stderr}`);
  return JSON.parse(read.stdout).map(({name, stored, data}) => ({name, stored, bytes: Buffer.from(data, 'base64')}));
}

// Writes a .zip with Python's zipfile: entries are {name, file} (its bytes,
// deflated), {name, folder: true}, or {name, zeros} (that many zero bytes,
// deflated, written a MiB at a time). An entry with flip: N has the Nth of
// its packed bytes inverted once the archive is written, as damage in
// storage would; one with stated: N has both its headers say that it is
// the file's first N bytes (their size and CRC-32), which it expands past.
export function writeZip(zipFile, entries) {
  const script = [
    'import json, struct, sys, zipfile, zlib',
    'entries = json.loads(sys.stdin.read())',
    'with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:',
    '  for e in entries:',
    '    if e.get("folder"): z.writestr(zipfile.ZipInfo(e["name"]), b"")',
    '    elif "zeros" in e:',
    '      with z.open(e["name"], "w", force_zip64=True) as w:',
    '        for _ in range(e["zeros"] >> 20): w.write(bytes(1 << 20))',
    '    else: z.write(e["file"], e["name"])',
    'with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], "r+b") as f:',
    '  for e in [e for e in entries if "flip" in e]:',
    '    at = z.getinfo(e["name"]).header_offset',
    '    f.seek(at + 26)',
    '    name_length, extra_length = struct.unpack("<HH", f.read(4))',
    '    f.seek(at + 30 + name_length + extra_length + e["flip"])',
    '    byte = f.read(1)[0]',
    '    f.seek(-1, 1)',
    '    f.write(bytes([byte ^ 0xff]))',
    '  for e in [e for e in entries if "stated" in e]:',
    '    info = z.getinfo(e["name"])',
    '    with open(e["file"], "rb") as source: crc = zlib.crc32(source.read(e["stated"]))',
    '    fields = struct.pack("<III", crc, info.compress_size, e["stated"])',
    '    f.seek(info.header_offset + 14)',
    '    f.write(fields)',
    '    at = z.start_dir',
    '    while True:',
    '      f.seek(at)',
    '      header = f.read(46)',
    '      name_length, extra_length, comment_length = struct.unpack("<HHH", header[28:34])',
    '      if f.read(name_length).decode() == e["name"]: break',
    '      at += 46 + name_length + extra_length + comment_length',
    '    f.seek(at + 16)',
    '    f.write(fields)',
  ].join('\n');
  const made = spawnSync('python3', ['-c', script, zipFile], {input: JSON.stringify(entries), encoding: 'utf8'});
  if (made.status !== 0) throw new Error(`the .zip was not made: ${made.stderr}`);
  return zipFile;
}
