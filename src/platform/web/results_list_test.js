// The page's list of results under Node, in a document of stand-in
// elements: what it hands to the browser, what it holds, and what it shows.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');
const fflate = require(path.join(__dirname, '../../../web_libraries/node_modules/fflate'));

// What the browser was handed: {name, blob}, one a download.
function fakeDocument() {
  const downloads = [];
  const blobs = new Map();
  let urls = 0;
  class Element {
    constructor(tag) {
      Object.assign(this, {tag, children: [], dataset: {}, textContent: '', hidden: false, disabled: false,
                           listeners: [], parent: null, href: ''});
    }
    append(...nodes) {
      for (const node of nodes) {
        if (node instanceof Element) node.parent = this;
        this.children.push(node);
      }
    }
    replaceChildren(...nodes) {
      this.children = [];
      this.append(...nodes);
    }
    remove() {
      this.parent.children = this.parent.children.filter((child) => child !== this);
    }
    addEventListener(type, listener) {
      if (type === 'click') this.listeners.push(listener);
    }
    click() {
      const event = {defaultPrevented: false, preventDefault() { this.defaultPrevented = true; }};
      for (const listener of this.listeners) listener(event);
      if (this.tag === 'a' && !event.defaultPrevented) downloads.push({name: this.download, blob: blobs.get(this.href)});
    }
  }
  const URL = {
    createObjectURL(blob) {
      urls += 1;
      blobs.set(`blob:${urls}`, blob);
      return `blob:${urls}`;
    },
    revokeObjectURL(href) {
      blobs.delete(href);
    },
  };
  const document = {createElement: (tag) => new Element(tag), body: new Element('body')};
  return {document, URL, downloads, blobs, Element};
}

function makeList() {
  const dom = fakeDocument();
  const context = vm.createContext({document: dom.document, URL: dom.URL, Blob, fflate, TextDecoder, TextEncoder});
  for (const name of ['destination_name.js', 'result_facts.js', 'source_checks.js', 'saving_words.js', 'batch_zip.js',
                      'folder_saving.js', 'results_list.js']) {
    vm.runInContext(fs.readFileSync(path.join(__dirname, name), 'utf8'), context, {filename: name});
  }
  const notices = [];
  const again = [];
  const list = dom.document.createElement('ul');
  const saveAllArea = dom.document.createElement('div');
  const results = context.makeResultsList({list, saveAllArea, setNotice: (text) => notices.push(text),
                                           convertAgain: (file, name) => again.push([file, name])});
  return {results, dom, notices, again, list, saveAllArea};
}

// A run's result of these bytes, its worker session a stand-in whose
// checksums the test gives.
function offered(results, name, bytes, batch) {
  const session = {whenDigested(digested, failed) { Object.assign(session, {digested, failed}); }};
  const file = {name: `${name}.v64`, size: bytes.length};
  const blob = new Blob([bytes]);
  results.offer(name, {blob, size: bytes.length, start: bytes.slice(0, 0x34)}, {
    run: {file, batch},
    names: {base: name, image: true, destination: name, source: file.name, size: bytes.length},
    order: 'other',
    session,
    writingTo: null,
  });
  return {session, file, blob};
}

const batchOf = (size) => ({left: 0, size, writes: []});
const settled = () => new Promise((resolve) => setImmediate(resolve));

test('a batch of one is handed over at once, its bytes let go, and its link converts it again', async () => {
  const {results, dom, notices, again, list} = makeList();
  const bytes = new Uint8Array([1, 2, 3, 4]);
  const batch = batchOf(1);
  const {file} = offered(results, 'x/A.z64', bytes, batch);
  results.endBatch(batch);
  assert.equal(dom.downloads.length, 1);
  assert.equal(dom.downloads[0].name, 'A.z64', 'a download takes the leaf of its name');
  assert.deepEqual(new Uint8Array(await dom.downloads[0].blob.arrayBuffer()), bytes);
  assert.equal(list.children[0].dataset.state, 'offered');
  assert.equal(results.holdsAny(), false);
  assert.deepEqual(notices, []);
  list.children[0].children[0].click();
  assert.equal(dom.downloads.length, 1, 'nothing handed over twice');
  assert.deepEqual(again, [[file, 'x/A.z64']]);
});

test('a batch of several is held until its "Save all", which hands over one archive of them all', async () => {
  const {results, dom, notices, list, saveAllArea} = makeList();
  const batch = batchOf(2);
  offered(results, 'x/Same.z64', new Uint8Array([1, 2]), batch);
  offered(results, 'y/Same.z64', new Uint8Array([3, 4, 5]), batch);
  assert.deepEqual(list.children.map((item) => item.dataset.state), ['held', 'held']);
  assert.equal(results.holdsAny(), true);
  results.endBatch(batch);
  assert.deepEqual(dom.downloads, [], 'a download the browser would block');
  const [button] = saveAllArea.children;
  assert.equal(button.textContent, 'Save all as kelvram-batch-1.zip');
  assert.match(notices.at(-1), /^The batch is done: its 2 results are held in this page\./);
  button.click();
  assert.equal(button.disabled, true);
  for (let turn = 0; turn < 20 && dom.downloads.length === 0; turn += 1) await settled();
  assert.deepEqual(dom.downloads.map((download) => download.name), ['kelvram-batch-1.zip']);
  const members = fflate.unzipSync(new Uint8Array(await dom.downloads[0].blob.arrayBuffer()));
  assert.deepEqual(Object.fromEntries(Object.entries(members).map(([name, data]) => [name, [...data]])),
                   {'x/Same.z64': [1, 2], 'y/Same.z64': [3, 4, 5]});
  await settled();
  assert.deepEqual(list.children.map((item) => item.dataset.state), ['archived', 'archived']);
  assert.equal(results.holdsAny(), false);
  assert.deepEqual(saveAllArea.children, [], 'the button is gone');
  results.clear();
  assert.deepEqual([results.size(), list.children.length], [0, 0]);
});

test('a result shows its checksums once its worker gives them, and says so when it cannot', () => {
  const {results, list} = makeList();
  const shown = offered(results, 'A.z64', new Uint8Array(8), batchOf(1));
  const item = list.children[0];
  const checksums = item.children[4];
  assert.equal(checksums.textContent, 'Checksums: working them out\u2026');
  shown.session.digested({crc32: 0xabc, md5: new Uint8Array(16).fill(0xa5).buffer, sha1: null});
  assert.equal(item.dataset.crc32, '00000abc');
  assert.equal(item.dataset.md5, 'a5'.repeat(16));
  assert.equal(item.dataset.sha1, undefined);
  const failing = offered(results, 'B.z64', new Uint8Array(8), batchOf(1));
  failing.session.failed();
  assert.equal(list.children[1].children[4].textContent, 'Checksums: could not be worked out in this browser.');
  // A later result of the same name takes the entry: the earlier run's
  // checksums, coming late, are not shown for it.
  const earlier = offered(results, 'C.z64', new Uint8Array(8), batchOf(1));
  offered(results, 'C.z64', new Uint8Array(4), batchOf(1));
  earlier.session.digested({crc32: 1, md5: new Uint8Array(16).buffer, sha1: null});
  assert.equal(list.children[2].dataset.crc32, undefined);
});
