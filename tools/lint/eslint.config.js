// ESLint for the JavaScript of the tree: `no-undef` above all, as the
// page's scripts share one scope in the page and a name that none of them
// declares would only fail in a browser, at the moment it is reached.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const js = require('@eslint/js');
const globals = require('globals');

const root = path.resolve(__dirname, '../..');
const web = 'src/platform/web';

// The page's scripts and the worker's, as cmake/web_page.cmake lists them.
const pageCmake = fs.readFileSync(path.join(root, 'cmake/web_page.cmake'), 'utf8');
function scriptsOf(list) {
  const block = pageCmake.match(new RegExp(`set\\(${list}\\s([^)]*)\\)`))[1];
  return [...block.matchAll(/\/(src\/platform\/web\/[a-z_]+\.js)\b/g)].map((match) => match[1]);
}
const pageScripts = scriptsOf('KELVRAM_PAGE_SCRIPTS');
const workerScripts = scriptsOf('KELVRAM_WORKER_SCRIPTS');

// What the scripts of one list declare at their top level is in scope for
// every one of them, as they are one script in the page or the worker.
function topLevelNames(scripts) {
  const names = scripts.flatMap((script) => {
    const text = fs.readFileSync(path.join(root, script), 'utf8');
    return [...text.matchAll(/^(?:async\s+)?(?:function\*?|const|let|class)\s+([A-Za-z_$][\w$]*)/gm)].map((match) => match[1]);
  });
  return Object.fromEntries(names.map((name) => [name, 'writable']));
}

const rules = {
  ...js.configs.recommended.rules,
  'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none'}],
};

module.exports = [
  {ignores: ['**/node_modules/**', 'build*/**', 'dist/**']},
  {
    files: pageScripts,
    languageOptions: {
      sourceType: 'script',
      ecmaVersion: 2022,
      // fflate comes into the page as its own script, before them.
      globals: {...globals.browser, ...topLevelNames(pageScripts), fflate: 'readonly'},
    },
    rules: {
      ...rules,
      // A top-level name is used by another script, which this rule cannot see.
      'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none', vars: 'local'}],
      // Each script's own names are among the page's.
      'no-redeclare': ['error', {builtinGlobals: false}],
      // A title is refused for its control characters, by a pattern of them.
      'no-control-regex': 'off',
    },
  },
  // The site's script, after the page's in its index.html, calls the page
  // only through what the page declares for it.
  {
    files: [`${web}/site/site_page.js`],
    languageOptions: {sourceType: 'script', ecmaVersion: 2022, globals: {...globals.browser, pageIntake: 'readonly'}},
    rules,
  },
  {
    files: workerScripts,
    languageOptions: {
      sourceType: 'script',
      ecmaVersion: 2022,
      // Put before it in the worker's script: the program's loader and its wasm.
      globals: {...globals.worker, ...topLevelNames(workerScripts), createKelvram: 'readonly', kelvramWasmHex: 'readonly'},
    },
    rules: {
      ...rules,
      'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none', vars: 'local'}],
      'no-redeclare': ['error', {builtinGlobals: false}],
    },
  },
  {
    files: [`${web}/**/*_test.js`, 'tools/**/*.js'],
    languageOptions: {sourceType: 'commonjs', ecmaVersion: 2022, globals: globals.node},
    rules,
  },
  {
    // The tests' and benchmarks' functions evaluated in the page see its globals.
    files: ['tests/web/**/*.js', 'bench/**/*.js'],
    // axe-core is injected into the page by the access tests.
    languageOptions: {
      sourceType: 'module',
      ecmaVersion: 2024,
      globals: {...globals.node, ...globals.browser, axe: 'readonly'},
    },
    rules,
  },
];
