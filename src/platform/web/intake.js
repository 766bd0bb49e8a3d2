// What comes into the page to be converted: the chooser's files, a drop
// (its folders opened into the images under them), the files an installed
// site is launched with, and each .zip among them opened into its images.
// Each choice, drop or launch becomes one batch.
'use strict';

// page: {archiveNotes (where the sentences on archives and folders stay),
// setNotice(text) (the status line), idle() (whether a run would start at
// once), firstReadSize (the first piece a run starts with),
// convertBatch(sources) (each {file, first, folder}: one batch)}.
function makeIntake(page) {
  // A sentence on an archive chosen or dropped, kept beside the results.
  function noteArchive(sentence) {
    const note = document.createElement('p');
    note.textContent = sentence;
    page.archiveNotes.append(note);
    page.setNotice(sentence);
  }

  // The sources ({file, folder}), with each .zip among them opened into its
  // images, each in the archive's folder and its own folder in the archive:
  // each {file, first, folder}, first its first piece when that was read
  // here, else null.
  async function openArchives(sources) {
    const opened = [];
    for (const [index, {file, folder: path}] of sources.entries()) {
      // A file whose run starts at once is told from an archive by its first
      // piece, which then starts the run: in WebKit a read of its first four
      // bytes before the piece's is a round trip of its own. A run that waits
      // reads its piece when it starts, so that the piece is of the file as
      // it is then.
      const startsNow = index === 0 && page.idle() && file.size <= largestSource;
      const first = await file.slice(0, startsNow ? page.firstReadSize : 4).arrayBuffer().catch(() => null);
      if (first === null) {
        noteArchive(`${file.name} could not be read: it is a folder this browser does not open from a drop, or a ` +
            'file changed or removed since. Choose the files themselves instead.');
        continue;
      }
      const kind = archiveKind(file.name, new Uint8Array(first));
      if (kind === null) {
        opened.push({file, first: startsNow ? first : null, folder: path});
      } else if (kind === 'other') {
        noteArchive(otherArchiveRefusal(file.name));
      } else if (file.size > largestSource) {
        noteArchive(sourceRefusal(file.name, file.size));
      } else {
        const read = startsNow && first.byteLength === file.size ? Promise.resolve(first) : file.arrayBuffer();
        const bytes = await read.then((buffer) => new Uint8Array(buffer), () => null);
        if (bytes === null) {
          noteArchive(`${file.name} could not be read: it was changed or removed after it was chosen.`);
          continue;
        }
        const {images, leftOut, refusal} = archiveEntries(fflate, file.name, bytes);
        noteArchive(refusal ?? archiveSummary(file.name, images.length, leftOut));
        for (const image of images) {
          opened.push({file: new File([image.bytes], image.name), first: null, folder: path + folderOfPath(image.path)});
        }
      }
    }
    return opened;
  }

  // A drop's folders opened into the images under them, the rest named as
  // left out, as from a .zip.
  async function convertDropped(items) {
    const sources = [];
    for (const item of items) {
      if (item.file !== undefined) {
        sources.push({file: item.file, folder: ''});
        continue;
      }
      const leftOut = [];
      let images = 0;
      for (const {path, file} of item.files) {
        const start = await file.slice(0, 4).arrayBuffer().then((buffer) => new Uint8Array(buffer), () => new Uint8Array(0));
        if (looksLikeImage(start) || imageNames.test(file.name)) {
          sources.push({file, folder: folderOfPath(path)});
          images += 1;
        } else {
          leftOut.push(`${path}: not an image`);
        }
      }
      noteArchive(archiveSummary(`${item.folder} (a folder)`, images, leftOut));
    }
    return convertSources(sources);
  }

  async function convertSources(sources) {
    const files = await openArchives(sources);
    if (files.length > 0) page.convertBatch(files);
  }

  // Files chosen: each in the folder the browser says it came from, where it
  // says.
  function convertChosen(files) {
    return convertSources(files.map((file) => ({file, folder: folderOfPath(file.webkitRelativePath ?? '')})));
  }

  // A drop's items, taken during the drop event itself, which alone gives
  // their entries and handles.
  function convertDrop(dataTransfer) {
    const items = [...dataTransfer.items].filter((item) => item.kind === 'file');
    const entries = items.map((item) => (typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null));
    const handles = items.map((item) => (typeof item.getAsFileSystemHandle === 'function' ?
                                         item.getAsFileSystemHandle() : null));
    const files = [...dataTransfer.files];
    return droppedItems(entries, files, handles).then(convertDropped, () => convertChosen(files));
  }

  // The files an installed site is launched with, as handles: one batch, as
  // the files of one choice are, so that several are handed over with one
  // click, not as downloads the browser blocks after the first. A folder
  // among them is opened as a dropped one is, into the images under it.
  async function convertLaunched(handles) {
    const items = [];
    for (const handle of handles) {
      const item = handle.kind === 'file' ? handle.getFile().then((file) => ({file}))
          : filesUnderHandle(handle).then((files) => ({folder: handle.name, files}));
      const read = await item.catch(() => null);
      if (read === null) noteArchive(`${handle.name} could not be read: nothing in it was converted.`);
      else items.push(read);
    }
    return convertDropped(items);
  }

  return {convertChosen, convertDrop, convertLaunched};
}
