// The console pane's screen: the program's text as a console of a fixed
// width shows it. A line end goes to the start of the next line, a carriage
// return to the start of this one, a backspace one column left without
// erasing (never past the first), the bell is counted and never drawn, and
// any other character is drawn over what is there; after the last column
// the cursor wraps at once to the next line.
'use strict';

function makeConsoleScreen(columns) {
  const lines = [[]];
  let row = 0;
  let column = 0;
  // Lines above the cursor's are finished: nothing goes back up to them.
  let taken = 0;

  function nextLine() {
    row += 1;
    column = 0;
    if (row === lines.length) lines.push([]);
  }

  function draw(character) {
    const line = lines[row];
    line[column] = character;
    column += 1;
    if (column === columns) nextLine();
  }

  return {
    // Gives how many bells the text rang.
    write(text) {
      let bells = 0;
      for (const character of text) {
        if (character === '\n') {
          nextLine();
        } else if (character === '\r') {
          column = 0;
        } else if (character === '\b') {
          if (column > 0) column -= 1;
        } else if (character === '\x07') {
          bells += 1;
        } else {
          draw(character);
        }
      }
      return bells;
    },
    // The lines as shown, joined by line ends.
    text() {
      return lines.map((line) => line.join('')).join('\n');
    },
    // The lines finished since the last call, each given once; at the end
    // of a run, the cursor's line too.
    takeFinished(toTheEnd = false) {
      const upTo = toTheEnd ? lines.length : row;
      const finished = lines.slice(taken, upTo).map((line) => line.join(''));
      taken = upTo;
      return finished;
    },
    // The character under the cursor (a space where nothing is drawn).
    underCursor() {
      return lines[row][column] ?? ' ';
    },
    // The cursor's line, counted from the first.
    cursorRow() {
      return row;
    },
  };
}
