// Which keys the question takes while it waits: the characters (Space
// among them), Enter, Backspace and Escape, with at most Shift. The rest
// stay the browser's: Tab moves the focus, and Ctrl, Alt or Meta with a
// key, the function keys and the cursor keys keep their shortcuts (the
// program would leave the letter as it is for them anyway). AltGr, which
// some systems report as Ctrl with Alt, types characters of its own.
'use strict';

function questionTakes(key, modifiers) {
  if (modifiers.meta) return false;
  if ((modifiers.ctrl || modifiers.alt) && !modifiers.altGraph) return false;
  if (key === 'Enter' || key === 'Backspace' || key === 'Escape') return true;
  return [...key].length === 1;
}
