// The status line beside the console: what a question is about and which
// keys answer it, and one plain sentence on how a run ended. The console
// keeps the program's own words; these say what they mean for this file.
'use strict';

function isPattern(name) {
  return /[*?]/.test(name);
}

// What becomes of the copy of a result that a yes replaces, by the
// result's state: one handed over is the browser's (or the folder's), one
// still held in the page has been nowhere else.
const earlierCopyWords = {
  offered: 'the copy handed to the browser stays in its downloads, beside the new one.',
  archived: 'the copy handed to the browser in its batch\'s archive stays in its downloads, beside the new one.',
  written: 'the copy written into a folder stays there.',
  writing: 'the copy being written into a folder is still written there.',
  held: 'it has not been handed to the browser, so a yes lets it go unsaved.',
  unarchived: 'it has not been handed to the browser, so a yes lets it go unsaved.',
  unwritten: 'it could not be written into its folder and has not been handed to the browser, so a yes lets it go ' +
      'unsaved.',
};

// While a question waits: kind is the question's (questionKinds, as the
// worker tells it), letter the one under the cursor (a space when blank),
// run names the source and destination, earlier the state of the result of
// that name (for earlierCopyWords), and toAll whether "Yes to all" and "No
// to all" are offered.
// Gives {about, keys}: what it is about stays while keys are typed, and
// only the sentence on the keys changes, so that a screen reader reads
// that alone. Null for a question of no kind the page words.
function questionNotice(kind, letter, run) {
  let about;
  if (kind === questionKinds.overwrite) {
    const where = run.folder ? ` or a name in the folder ${run.folder}` : '';
    if (isPattern(run.destination)) {
      about = `${run.destination} is a name pattern (it holds * or ?), and it matches a result of this page${where}. ` +
          'A pattern is never made: Y ends with an error, N keeps every result.';
    } else if (run.inFolder) {
      about = `${run.destination} is already in the folder ${run.folder}. Y writes this conversion of ${run.source} ` +
          'over it once the conversion is complete; N leaves it as it is.';
    } else {
      // The program's question speaks of a file replaced; in the browser
      // it is the list's entry, and what became of the entry's own copy
      // depends on whether it was handed over.
      about = `${run.destination} is already among this page's results. Y replaces that entry of the list with ` +
          `this conversion of ${run.source}; ${earlierCopyWords[run.earlier]} N keeps the entry as it is.`;
    }
    if (run.toAll) about += ' "Yes to all" or "No to all" answers this question and the rest of its batch\'s alike.';
  } else if (kind === questionKinds.convertAnyway) {
    about = `${run.source} begins 40 12 37 80, as a little-endian .N64 image does: ` +
        `swapping its words will not give the plain order. Y converts it anyway, to ${run.destination}; N stops.`;
  } else {
    return null;
  }
  const keys = letter.trim() === '' ? 'The letter is blank: type Y or N, then press Enter.' :
                                      `Enter answers ${letter.toUpperCase() === 'Y' ? 'yes' : 'no'}.`;
  return {about, keys};
}

// When a run has ended: status is its exit status, host what the worker's
// host saw (the exit message's host: whether a question was asked, whether
// the destination was opened, and an open refused); run names the source
// and destination (null for the help screen), replaces tells whether a
// result had the destination's name, folder the folder it is written into
// (null for none), offered whether a result is handed to the browser at
// once (else it is held for its batch's archive), image whether the source
// looks like an image (source_checks.js). The page cannot see a download
// finish: it never says that a result was saved.
function endNotice(status, host, run) {
  if (run.destination === null) return '';
  if (status === exitStatuses.success) {
    let said = run.offered ? `${run.destination} is converted and handed to the browser as a download.` :
                             `${run.destination} is converted and held in this page until its batch is done.`;
    if (run.folder) said = `${run.destination} is converted, and being written into the folder ${run.folder}.`;
    return run.image === false ? `${said} ${notImageWords(run.source, run.size)}` : said;
  }
  const writeFailed = 'The result could not be written in this browser\'s memory, so nothing was saved.';
  if (status === exitStatuses.failure) {
    const {refused} = host;
    if (refused?.file === 'source') {
      return `${run.source} could not be opened (DOS error ${refused.dosError}): nothing was saved.`;
    }
    if (refused?.pattern) {
      return `${run.destination} holds * or ?, so it is a name pattern, which is never made: nothing was saved.`;
    }
    // A yes goes on to open the destination; once it is open, only a
    // write that found no room ends the run so in the page.
    if (host.destinationOpened) return writeFailed;
    if (host.asked) {
      return run.replaces ? `Nothing was converted, as the answer was no: ${run.destination} stays as it was.` :
                            'Nothing was converted, as the answer was no.';
    }
  }
  if (status === exitStatuses.readFault) {
    return `${run.source} could not be read to its end: it was changed or removed after it was chosen, ` +
        'so nothing was saved. Choose it again to convert it as it is now.';
  }
  if (status === exitStatuses.writeFault) return writeFailed;
  if (status === exitStatuses.closeFault) {
    return 'The result could not be kept in this browser\'s memory (it may be too large), so nothing was saved.';
  }
  return `The run ended with status ${status}: nothing was saved.`;
}
