// The console's bell: a flash of the pane, unless the person asked for
// reduced motion, and a short tone once the browser lets the page sound.
'use strict';

// The bell's flash is a class held for a while, not a CSS animation: the
// browser services a running animation every frame, even one that steps,
// and repaints the console with it. On two cores that cost about 0.08 s
// of CPU a run in Chromium and 0.13 s in Firefox.
const bellFlashSpan = 300;  // milliseconds

// pane: the console's element; reducedMotion: the media query's list;
// makeAudio(): an AudioContext, or null where the browser has none.
function makeBell({pane, reducedMotion, makeAudio}) {
  let audio = null;
  let flashEnd = null;

  function endFlash() {
    clearTimeout(flashEnd);
    pane.classList.remove('bell');
  }

  return {
    // Browsers let a page make sound only after the user has done something.
    wake() {
      audio ??= makeAudio();
      if (audio !== null && audio.state === 'suspended') audio.resume();
    },
    endFlash,
    ring() {
      if (!reducedMotion.matches) {
        clearTimeout(flashEnd);
        pane.classList.add('bell');
        flashEnd = setTimeout(endFlash, bellFlashSpan);
      }
      if (audio === null || audio.state !== 'running') return;
      const tone = audio.createOscillator();
      const volume = audio.createGain();
      tone.frequency.value = 880;
      volume.gain.value = 0.1;
      tone.connect(volume).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.15);
    },
  };
}
