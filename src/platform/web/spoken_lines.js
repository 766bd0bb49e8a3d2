// The help screen's logo is drawn in slashes beside its first lines: read
// out, it would be slashes line by line. For a screen reader the drawing
// is left out of each line, and one line says what it is.
'use strict';

const logoWords = 'The KELVRAM logo, drawn in slashes.';
const logoDrawing = /^[ /\\]*[/\\][ /\\]*/;

// The lines of the help screen as they are read out; logoSaid tells
// whether the logo was named already. Gives {lines, logoSaid}.
function spokenHelpLines(lines, logoSaid) {
  const spoken = [];
  let said = logoSaid;
  for (const line of lines) {
    const drawing = line.match(logoDrawing);
    if (drawing === null) {
      spoken.push(line);
      continue;
    }
    if (!said) spoken.push(logoWords);
    said = true;
    spoken.push(line.slice(drawing[0].length));
  }
  return {lines: spoken, logoSaid: said};
}

// A line of progress dots alone (a long run's dots wrap past 80 columns)
// says nothing read out as "dot dot dot", and neither does one of spaces.
function saysSomething(line) {
  return /[^ .]/.test(line);
}

// The one line a batch of several says as it starts: its runs' lines are
// read out only for a run that asks a question or fails, and the status
// line says how the batch ended.
function batchStartLine(count) {
  return `Converting ${count} files, one after another. Each result is listed under Results as it is done.`;
}
