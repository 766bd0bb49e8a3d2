// What a run is called: its result's name in the list, the names the
// program finds beside it, and the facts the status line words them by.
'use strict';

// The name in the list of the run's result, base its destination's name:
// a result converted again keeps its own; in a batch, each is a name of
// its own within the batch, in the folder its source came from.
function listNameOf(run, base, results) {
  if (run.again !== null && results.get(run.again)?.base === base) return run.again;
  if (run.batch === null || isPattern(base)) return run.folder + base;
  const name = nameOfItsOwn(run.folder, base, run.batch.names);
  run.batch.names.add(name);
  return name;
}

// The names the program finds beside its destination: the results of
// other batches in the same folder of the list (a result converted again
// takes its own place without a question), and the chosen folder's.
function namesBeside(run, folderPath, results, folderNames) {
  const others = [...results.entries()]
      .filter(([name, entry]) => name !== run.again && (run.batch === null || entry.madeIn !== run.batch) &&
                                 folderOfPath(name) === folderPath)
      .map(([name]) => leafOfPath(name));
  return [...new Set([...others, ...folderNames])];
}

// The run's source's first bytes (start) say what the result will hold,
// and so its name. results is the list of results (results_list.js),
// writingTo the folder its result goes into (null for none), folderNames
// the names there. Gives {names (for the status line and the list), args
// (the program's command line), resultNames (what the program finds
// beside its destination)}.
function runNames(run, start, {results, writingTo, folderNames}) {
  if (run.file === null) return {names: {source: null, destination: null, replaces: false}, args: [], resultNames: []};
  const base = destinationName(run.file.name, start);
  const destination = listNameOf(run, base, results);
  const leaf = leafOfPath(destination);
  const resultNames = namesBeside(run, folderOfPath(destination), results, folderNames);
  // A batch answers its questions of a name it has already as one, if
  // the person says so; a pattern's question is not of that kind.
  const answeredAsOne = run.batch !== null && !isPattern(base);
  const names = {
    source: run.file.name,
    size: run.file.size,
    destination,
    base,
    image: looksLikeImage(start),
    replaces: resultNames.includes(leaf),
    folder: writingTo?.name ?? null,
    inFolder: folderNames.includes(leaf),
    earlier: results.get(destination)?.item.dataset.state ?? null,
    answeredAsOne,
    toAll: answeredAsOne && run.batch.left > 1,
  };
  return {names, args: [names.source, leaf], resultNames};
}
