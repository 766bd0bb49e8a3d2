// The destination of a chosen file: a Doctor V64 image GAME.v64 becomes
// the plain GAME.z64, and any other name becomes a .v64 in place of its
// extension. A leading dot starts a name, not an extension.
'use strict';

function destinationName(sourceName) {
  const dot = sourceName.lastIndexOf('.');
  const stem = dot > 0 ? sourceName.slice(0, dot) : sourceName;
  const extension = dot > 0 ? sourceName.slice(dot + 1) : '';
  return stem + (extension.toLowerCase() === 'v64' ? '.z64' : '.v64');
}
