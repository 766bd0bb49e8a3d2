// The status line while a run's question waits: what it is about and which
// keys answer it, and the "Yes to all" and "No to all" buttons.
'use strict';

// notice: the status line's element; allButtons: {y, n}, the buttons that
// answer the rest of a batch's questions of a name it has already.
function makeQuestionView({notice, allButtons}) {
  function showAllButtons(shown) {
    for (const button of Object.values(allButtons)) button.hidden = !shown;
  }

  return {
    showAllButtons,
    // The run's open question ({kind, row (the cursor's as it was asked)}),
    // names the run's (run_names.js), screen its console screen. The status
    // line is not atomic: while a question waits, only the sentence on its
    // keys changes with each key, and only that is read out again. Once the
    // cursor has left the question's line, the question is being settled:
    // what it said stays until the worker says the run goes on.
    show(question, names, screen) {
      if (screen.cursorRow() !== question.row) return;
      const said = questionNotice(question.kind, screen.underCursor(), names);
      showAllButtons(said !== null && names.toAll && question.kind === questionKinds.overwrite);
      if (said === null) return;
      const [about, , keys] = notice.childNodes;
      if (about?.nodeName === 'SPAN' && about.textContent === said.about) {
        if (keys.textContent !== said.keys) keys.textContent = said.keys;
        return;
      }
      const [aboutSpan, keysSpan] = [said.about, said.keys].map((text) => {
        const span = document.createElement('span');
        span.textContent = text;
        return span;
      });
      notice.replaceChildren(aboutSpan, ' ', keysSpan);
    },
  };
}
