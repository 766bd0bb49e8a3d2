// A figure summed over the processes started from this one (the browsers
// the benchmarks launch), read from /proc.
import {readdirSync} from 'node:fs';

// figureOf(pid) gives {parent, value}, or null for a process that ended
// meanwhile.
export function sumOverBrowserProcesses(figureOf) {
  const parents = new Map();
  const values = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const figure = figureOf(Number(entry));
    if (figure === null) continue;
    parents.set(Number(entry), figure.parent);
    values.set(Number(entry), figure.value);
  }
  let total = 0;
  for (const [pid, value] of values) {
    let ancestor = parents.get(pid);
    while (ancestor !== undefined && ancestor !== process.pid) ancestor = parents.get(ancestor);
    if (ancestor === process.pid) total += value;
  }
  return total;
}
