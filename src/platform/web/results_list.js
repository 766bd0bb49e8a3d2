// The page's list of results: each run's result as an entry with its link,
// its facts and its checksums, handed to the browser at once (a batch of
// one), held for its batch's "Save all" archive, or written into the folder
// the person chose; a result handed over is let go, and its link converts
// its source again.
'use strict';

// page: {list (the list's element), saveAllArea (where "Save all" buttons
// go), setNotice(text) (the status line), convertAgain(file, name) (a click
// on the link of a result the page no longer holds)}.
function makeResultsList(page) {
  // A result's name in the list (its folder's path and its own name) ->
  // {item, link, facts, title, checksums, state, blob, source, batch, madeIn,
  // base}: blob while the page holds the result, source the File it came
  // from, batch the batch that holds it for its archive, madeIn the batch
  // that made it, base its name before any number was put in it.
  const results = new Map();
  let archivesMade = 0;

  function resultEntry(name) {
    let entry = results.get(name);
    if (entry !== undefined) {
      URL.revokeObjectURL(entry.link.href);
      return entry;
    }
    const item = document.createElement('li');
    const link = document.createElement('a');
    // A download of it alone takes its own name, which the browser numbers
    // beside a file of that name.
    link.download = leafOfPath(name);
    link.textContent = name;
    item.dataset.name = name;
    const [facts, note, title, checksums, state] = [0, 1, 2, 3, 4].map(() => document.createElement('p'));
    item.append(link, facts, note, title, checksums, state);
    page.list.append(item);
    entry = {item, link, facts, note, title, checksums, state, blob: null, source: null, batch: null, madeIn: null, base: null};
    // Once the page no longer holds the result, its link converts it again.
    link.addEventListener('click', (event) => {
      if (entry.blob !== null) return;
      event.preventDefault();
      page.convertAgain(entry.source, name);
    });
    results.set(name, entry);
    return entry;
  }

  // The result handed over: its bytes are let go (the browser holds what it
  // takes), and its link converts it again.
  function letGo(entry, state, zipName) {
    URL.revokeObjectURL(entry.link.href);
    entry.blob = null;
    entry.batch = null;
    entry.item.dataset.state = state;
    entry.state.textContent = resultStateText(state, entry.source.name, zipName);
  }

  function handOver(entry) {
    entry.link.click();
    letGo(entry, 'offered', '');
  }

  // Starts a download of a Blob that no result's link stands for.
  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    URL.revokeObjectURL(link.href);
  }

  // What a result holds, once it is offered, so that the download starts as
  // soon as it would without them: the title from its first bytes, and the
  // checksums from the run's worker session, which ends its worker once it has
  // given them.
  function describe(entry, {size, start}, order, session) {
    const {item, link} = entry;
    const href = link.href;
    // A yes to a later question may have replaced it by then.
    const stillShown = () => link.href === href;
    item.dataset.size = String(size);
    item.dataset.order = order;
    delete item.dataset.title;
    for (const checksum of ['crc32', 'md5', 'sha1']) delete item.dataset[checksum];
    entry.facts.textContent = `${sizeInWords(size)}, ${orderInWords(order)}.`;
    entry.title.hidden = true;
    entry.checksums.textContent = 'Checksums: working them out\u2026';
    const title = titleOf(start, order);
    if (title === null) {
      entry.title.textContent = 'Title: none that reads as text.';
      entry.title.hidden = false;
    } else if (title !== '') {
      item.dataset.title = title;
      entry.title.textContent = `Title: ${title}`;
      entry.title.hidden = false;
    }
    session.whenDigested((digest) => {
      if (!stillShown()) return;
      const lines = [checksumsHeading(order, entry.source.name), ...checksumLines(digest)];
      entry.checksums.replaceChildren(...lines.flatMap((line, index) => (index === 0 ? [line] : [document.createElement('br'), line])));
      item.dataset.crc32 = digest.crc32.toString(16).padStart(8, '0');
      item.dataset.md5 = hexOf(digest.md5);
      if (digest.sha1 !== null) item.dataset.sha1 = hexOf(digest.sha1);
    }, () => {
      if (stillShown()) entry.checksums.textContent = 'Checksums: could not be worked out in this browser.';
    });
  }

  function heldOf(batch) {
    return [...results.values()].filter((entry) => entry.batch === batch && entry.blob !== null);
  }

  // Every run of the batch has ended: what it holds is handed over, one
  // result by itself (the one download a page may start on its own), several
  // with one click of the batch's "Save all".
  function endBatch(batch) {
    if (batch.writes.length > 0) reportFolderBatch(batch.writes);
    const held = heldOf(batch);
    if (held.length === 1) {
      handOver(held[0]);
      page.setNotice(`${held[0].link.download} is handed to the browser as a download.`);
      return;
    }
    if (held.length === 0) return;
    const members = held.map((entry) => ({name: entry.item.dataset.name, blob: entry.blob}));
    if (!fitsOneZip(members)) {
      page.setNotice(batchTooLargeNotice(held.length));
      return;
    }
    // Numbered by the archives offered, so that the page's first is 1.
    archivesMade += 1;
    const zipName = batchZipName(archivesMade);
    const button = document.createElement('button');
    button.type = 'button';
    button.id = `save-all-${archivesMade}`;
    button.textContent = `Save all as ${zipName}`;
    button.addEventListener('click', () => saveAll(batch, button, zipName));
    page.saveAllArea.append(button);
    page.setNotice(batchNotice(held.length, zipName));
  }

  // A result is let go only once the archive that holds it is handed over;
  // one that a later yes replaced meanwhile is no longer this one. An
  // archive that could not be made hands nothing over: every result stays
  // held for its own link.
  function saveAll(batch, button, zipName) {
    button.disabled = true;
    const held = heldOf(batch);
    const members = held.map((entry) => ({name: entry.item.dataset.name, blob: entry.blob}));
    const stillHeld = () => held.filter((entry, index) => entry.blob === members[index].blob);
    storedZip(fflate, members).then((zip) => {
      download(zip, zipName);
      for (const entry of stillHeld()) letGo(entry, 'archived', zipName);
      page.setNotice(archiveNotice(held.length, zipName));
    }, () => {
      for (const entry of stillHeld()) {
        entry.item.dataset.state = 'unarchived';
        entry.state.textContent = resultStateText('unarchived', entry.source.name, zipName);
      }
      page.setNotice(archiveFaultNotice(zipName));
    }).finally(() => button.remove());
  }

  // A run's result, under its name in the list: made is {run, names (as the
  // status line has them), order (resultOrder), session (its worker's, for
  // the checksums), writingTo (the folder chosen as it began, or null)}.
  function offer(name, result, {run, names, order, session, writingTo}) {
    const entry = resultEntry(name);
    entry.blob = result.blob;
    entry.source = run.file;
    entry.base = names.base;
    if (run.batch !== null) entry.madeIn = run.batch;
    entry.link.href = URL.createObjectURL(result.blob);
    entry.note.hidden = names.image;
    entry.note.textContent = names.image ? '' : notImageWords(run.file.name, run.file.size);
    describe(entry, result, order, session);
    if (writingTo !== null) {
      writeResult(entry, run, writingTo, names);
    } else if (run.batch === null || run.batch.size === 1) {
      handOver(entry);
    } else {
      entry.batch = run.batch;
      entry.item.dataset.state = 'held';
      entry.state.textContent = resultStateText('held', run.file.name, '');
    }
  }

  // The result written into the folder chosen when its run began, and let go
  // once the browser has closed its file; one it could not write stays held
  // for its link. A run alone says how it went; a batch says it for all.
  function writeResult(entry, run, writingTo, names) {
    const href = entry.link.href;
    entry.batch = null;
    entry.item.dataset.state = 'writing';
    entry.state.textContent = folderStateText('writing', run.file.name, writingTo.name);
    const writing = writeIntoFolder(writingTo, names.destination, entry.blob, names.inFolder).then((outcome) => {
      // A later yes to the same name may have taken the entry meanwhile.
      if (entry.link.href !== href) return outcome;
      if (outcome.written) {
        letGo(entry, 'written', '');
        entry.state.textContent = folderStateText('written', run.file.name, writingTo.name);
      } else {
        entry.item.dataset.state = 'unwritten';
        entry.state.textContent = folderUnwrittenNotice(names.destination, writingTo.name, outcome);
      }
      return outcome;
    });
    if (run.batch !== null && run.batch.size > 1) {
      run.batch.writes.push({writing, folderName: writingTo.name});
      return;
    }
    writing.then((outcome) => {
      const said = outcome.written ? folderWrittenNotice(names.destination, writingTo.name) :
                                     folderUnwrittenNotice(names.destination, writingTo.name, outcome);
      page.setNotice(names.image === false ? `${said} ${notImageWords(names.source, names.size)}` : said);
    });
  }

  function reportFolderBatch(writes) {
    Promise.all(writes.map(({writing}) => writing)).then((outcomes) => {
      const written = outcomes.filter((outcome) => outcome.written).length;
      page.setNotice(folderBatchNotice(written, outcomes.length - written, writes.at(-1).folderName));
    });
  }

  return {
    offer,
    // Every run of a batch has ended.
    endBatch,
    get: (name) => results.get(name),
    entries: () => results.entries(),
    size: () => results.size,
    // Whether the page holds a result it has not handed over.
    holdsAny: () => [...results.values()].some((entry) => entry.blob !== null),
    clear() {
      for (const entry of results.values()) URL.revokeObjectURL(entry.link.href);
      results.clear();
      page.list.replaceChildren();
      page.saveAllArea.replaceChildren();
    },
  };
}
