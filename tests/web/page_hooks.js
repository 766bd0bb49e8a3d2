// What the tests read of the page: the state it shows on the body and the
// console pane, and its results. The functions that take no browser run in
// the page.

// From now on, the end of every run (body's data-runs counting up) is
// logged with what the page showed at that moment: the console's text, its
// exit status and bells, and the progress bar. The page clears them for the
// next run in the same task, so they are read back from the mutation
// records: a value at a record is the old value of the next change to it,
// or the value now when it has not changed since.
function installRunLog() {
  const pane = document.getElementById('console');
  const progress = document.getElementById('progress');
  const runs = [];
  window.kelvramTestRuns = runs;

  function attributeAt(records, index, target, name) {
    const later = records.slice(index + 1).find((record) => record.target === target && record.attributeName === name);
    return later ? later.oldValue : target.getAttribute(name);
  }
  // Each write sets the pane's textContent, which puts one text node in place
  // of the last: the next one removed holds the text of that moment.
  function textAt(records, index) {
    const later = records.slice(index + 1).find((record) => record.target === pane && record.type === 'childList');
    if (!later) return pane.textContent;
    return [...later.removedNodes].map((node) => node.textContent).join('');
  }

  new MutationObserver((records) => {
    for (const [index, record] of records.entries()) {
      if (record.target !== document.body || record.attributeName !== 'data-runs') continue;
      const value = Number(attributeAt(records, index, progress, 'value'));
      const max = Number(attributeAt(records, index, progress, 'max'));
      runs.push({
        text: textAt(records, index),
        exitStatus: attributeAt(records, index, pane, 'data-exit-status'),
        bells: attributeAt(records, index, pane, 'data-bells'),
        progress: Math.min(value, max) / max,
      });
    }
  }).observe(document.body, {attributes: true, attributeOldValue: true, childList: true, subtree: true});
}

export function startRunLog(browser) { return browser.evaluate(installRunLog); }

// The lines of a run's text; a line end at the very end leaves the cursor
// on an empty line, which is not a line of the run.
function linesOf(text) {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

// Waits until count runs have ended since the log started; gives those from
// index from on.
export async function waitForRuns(browser, count, from = 0) {
  await browser.waitFor((wanted) => window.kelvramTestRuns.length >= wanted, count);
  const runs = await browser.evaluate(() => window.kelvramTestRuns);
  return runs.slice(from).map((run) => ({...run, lines: linesOf(run.text)}));
}

// Waits until the page asks, with the prompt and its default letter shown.
export function waitForQuestion(browser, prompt) {
  return browser.waitFor(
      (shown) =>
          document.body.dataset.state === 'asking' && document.getElementById('console').textContent.endsWith(shown),
      `${prompt}N`,
  );
}

export function resultNames() {
  return [...document.querySelectorAll('#results a[download]')].map((link) => link.download);
}

export function resultHref(name) {
  const link = [...document.querySelectorAll('#results a[download]')].find((each) => each.download === name);
  return link ? link.href : null;
}
