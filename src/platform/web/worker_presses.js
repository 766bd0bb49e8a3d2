// The worker's side of a question: the presses the page sends, of which
// only those meant for the open question count.
'use strict';

// The page tags each press with the question it saw, so that a press meant
// for an earlier one is dropped. output is the held output, posted before
// a key is waited for.
function makePresses(output) {
  let question = 0;
  let kind = null;
  let open = false;
  let announced = false;
  let presses = [];
  let arrived = null;

  return {
    // A question of this kind (questionKinds) opens.
    begin(questionKind) {
      question += 1;
      kind = questionKind;
      open = true;
      announced = false;
      presses = [];
    },
    end() {
      open = false;
      presses = [];
      output.post();
      postMessage({type: toPage.state, state: runStates.running});
    },
    waiting: () => presses.length > 0,
    wait() {
      if (presses.length > 0) return Promise.resolve();
      // What the last key changed is shown before the next is waited for. Told
      // once the prompt is out, so that the page never asks for a key the
      // program cannot yet show.
      output.post();
      if (!announced) {
        announced = true;
        postMessage({type: toPage.state, state: runStates.asking, question, kind});
      }
      return new Promise((resolve) => { arrived = resolve; });
    },
    // The press's key name and its modifiers as the host's bits.
    take() {
      const {key, shift, ctrl, alt} = presses.shift();
      const bits = (shift ? programNumbers.shiftBit : 0) | (ctrl ? programNumbers.ctrlBit : 0) |
                   (alt ? programNumbers.altBit : 0);
      return {key, bits};
    },
    // A key message from the page.
    receive(message) {
      if (!open || message.question !== question) return;
      presses.push(message);
      if (arrived !== null) {
        const resolve = arrived;
        arrived = null;
        resolve();
      }
    },
    asked: () => question > 0,
  };
}
