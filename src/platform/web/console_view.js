// The console pane as a run writes to it: the program's text on an 80-column
// screen, scrolled to its end, its bells counted and rung, and its finished
// lines given to a screen reader.
'use strict';

const consoleColumns = 80;

// pane: the console's element, whose data-bells counts the bells of the
// run; spoken: the element a screen reader reads the lines from; bell:
// bell.js's.
function makeConsoleView({pane, spoken, bell}) {
  // The run's: {screen, decoder, quiet, unsaid (the finished lines of a
  // quiet run), help (the help screen's run), logoSaid}.
  let run = null;
  // The pane is scrolled to its end before the next frame, not at every
  // write: asked for the pane's height there and then, WebKit laid the page
  // out for each write, on the way to the result's link.
  let scrollAsked = false;

  function scrollToEnd() {
    if (scrollAsked) return;
    scrollAsked = true;
    requestAnimationFrame(() => {
      scrollAsked = false;
      pane.scrollTop = pane.scrollHeight;
    });
  }

  function spokenLine(text) {
    const element = document.createElement('div');
    element.textContent = text;
    return element;
  }

  // Lines of spaces or dots alone say nothing, and are left out; the help
  // screen's logo is named, not read. A run of a batch of several keeps its
  // lines to itself unless it asks or fails (unquiet).
  function speak(finished) {
    if (run.quiet) {
      run.unsaid.push(...finished);
      return;
    }
    let lines = finished;
    if (run.help) ({lines, logoSaid: run.logoSaid} = spokenHelpLines(finished, run.logoSaid));
    const said = lines.filter(saysSomething).map(spokenLine);
    if (said.length > 0) spoken.append(...said);
  }

  return {
    // A run begins: quiet for a run of a batch of several, help for the
    // help screen's; firstLine the line read out for the batch as its first
    // run begins (null for none), and what was read out before stays for
    // the rest of a batch (keep).
    begin({quiet, help, firstLine, keep}) {
      run = {screen: makeConsoleScreen(consoleColumns), decoder: new TextDecoder(), quiet, unsaid: [], help,
             logoSaid: false};
      pane.textContent = '';
      pane.dataset.bells = '0';
      bell.endFlash();
      if (firstLine !== null) spoken.replaceChildren(spokenLine(firstLine));
      else if (!keep) spoken.replaceChildren();
    },
    show(bytes) {
      const bells = run.screen.write(run.decoder.decode(bytes, {stream: true}));
      pane.textContent = run.screen.text();
      scrollToEnd();
      speak(run.screen.takeFinished());
      if (bells > 0) {
        pane.dataset.bells = String(Number(pane.dataset.bells) + bells);
        bell.ring();
      }
    },
    // The run asks, or failed: its lines are read out after all.
    unquiet() {
      if (!run.quiet) return;
      run.quiet = false;
      speak(run.unsaid);
    },
    // The run has ended: its last line too is finished.
    end() {
      speak(run.screen.takeFinished(true));
    },
    // Nothing shown, for a source refused before any run.
    clear() {
      pane.textContent = '';
      spoken.replaceChildren();
    },
    screen: () => run.screen,
    // Whether the run keeps its lines, and its ending, to itself.
    quiet: () => run.quiet,
  };
}
