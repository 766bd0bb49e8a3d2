// Folders dropped on the page: the files inside, found through the entries
// the browser gives for a drop (webkitGetAsEntry), every folder read to its
// end (a folder's reader gives its entries a part at a time), sorted by
// name within each folder.
'use strict';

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
  const children = (await entriesOfReader(entry.createReader())).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const found = [];
  for (const child of children) found.push(...await filesUnder(child, `${folderPath}${entry.name}/`));
  return found;
}

// What a drop holds: entries (one for each item, taken during the drop
// event itself, null where the browser gives none) and the drop's files.
// Gives [{file} for a file, {folder, files: [{path, file}]} for a folder].
async function droppedItems(entries, files) {
  if (entries.length !== files.length || entries.every((entry) => entry === null)) {
    return [...files].map((file) => ({file}));
  }
  const items = [];
  for (const [index, entry] of entries.entries()) {
    if (entry !== null && entry.isDirectory) items.push({folder: entry.name, files: await filesUnder(entry)});
    else items.push({file: files[index]});
  }
  return items;
}
