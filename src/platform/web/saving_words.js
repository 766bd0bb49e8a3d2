// What the page says of a result's saving. The page cannot see a download
// finish, nor whether the browser let it start: it says what it handed to
// the browser, and never that anything was saved.
'use strict';

// The status line once a batch of several has ended with count results
// held: the one click that hands them all over.
function batchNotice(count, zipName) {
  return `The batch is done: its ${count} results are held in this page. ` +
      `"Save all" hands them to the browser as one archive, ${zipName}; each result's own link hands over that one.`;
}

// The same, for results too large together for one archive.
function batchTooLargeNotice(count) {
  return `The batch is done: its ${count} results are held in this page, too large together for one archive ` +
      '(4 GiB at most): each result\'s own link hands over that one.';
}

function archiveNotice(count, zipName) {
  return `${zipName} is handed to the browser as a download, with the ${count} results of its batch.`;
}

function archiveFaultNotice(zipName) {
  return `${zipName} could not be made in this browser's memory, so nothing was handed over: each result of its ` +
      'batch is still held in this page, and its own link hands it over.';
}

// The line under a result: state is 'held', 'unarchived' (held, as its
// batch's archive, zipName, could not be made), 'offered' (handed over
// alone) or 'archived' (handed over in zipName). Once handed over, its
// bytes are let go, and its link converts the source again.
function resultStateText(state, source, zipName) {
  if (state === 'held') {
    return 'Held in this page until its batch\'s archive is handed over with "Save all"; ' +
        'its link hands it over alone meanwhile.';
  }
  if (state === 'unarchived') return `Held in this page, as ${zipName} could not be made: its link hands it over.`;
  const handed = state === 'archived' ? `Handed to the browser in ${zipName}` : 'Handed to the browser as a download';
  return `${handed}; this page no longer holds it: its link converts ${source} again.`;
}
