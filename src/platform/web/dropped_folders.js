// Folders dropped on the page: the files inside, found through the handles
// the browser gives for a drop (getAsFileSystemHandle, in Chromium, which
// reads a folder dropped on a page opened from disk, where its entries
// cannot be read) or else its entries (webkitGetAsEntry), every folder read
// to its end (a folder's reader gives its entries a part at a time), sorted
// by name within each folder.
'use strict';

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

function entriesOfReader(reader) {
  const all = [];
  return new Promise((resolve, reject) => {
    const readMore = () => reader.readEntries((part) => {
      if (part.length === 0) {
        resolve(all);
        return;
      }
      all.push(...part);
      readMore();
    }, reject);
    readMore();
  });
}

// The files under an entry, each with the path it has in the drop.
async function filesUnder(entry, folderPath = '') {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    return [{path: folderPath + entry.name, file}];
  }
  if (!entry.isDirectory) return [];
  const children = (await entriesOfReader(entry.createReader())).sort(byName);
  const found = [];
  for (const child of children) found.push(...await filesUnder(child, `${folderPath}${entry.name}/`));
  return found;
}

// The files under a handle, as filesUnder gives them.
async function filesUnderHandle(handle, folderPath = '') {
  if (handle.kind === 'file') return [{path: folderPath + handle.name, file: await handle.getFile()}];
  const children = [];
  for await (const child of handle.values()) children.push(child);
  const found = [];
  for (const child of children.sort(byName)) found.push(...await filesUnderHandle(child, `${folderPath}${handle.name}/`));
  return found;
}

// What a drop holds: entries and handles (one for each item, both asked
// for during the drop event itself: an entry, or null where the browser
// gives none; a promise of a handle, null where the browser has none) and
// the drop's files. Gives [{file} for a file, {folder, files: [{path,
// file}]} for a folder].
async function droppedItems(entries, files, handles = entries.map(() => null)) {
  if (entries.length !== files.length || handles.length !== files.length ||
      (entries.every((entry) => entry === null) && handles.every((handle) => handle === null))) {
    return [...files].map((file) => ({file}));
  }
  const items = [];
  for (const [index, entry] of entries.entries()) {
    const handle = await (handles[index] ?? null)?.catch(() => null);
    if (handle?.kind === 'directory') items.push({folder: handle.name, files: await filesUnderHandle(handle)});
    else if (entry?.isDirectory) items.push({folder: entry.name, files: await filesUnder(entry)});
    else items.push({file: files[index]});
  }
  return items;
}
