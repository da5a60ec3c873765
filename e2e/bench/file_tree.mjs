// The file tree's cost per change on a 50,000-entry vault: the rows the sidebar draws after a
// note is added, a page of a folder merged or a folder opened, and, for comparison, the whole
// tree nested, sorted and flattened from the flat lists. A benchmark: it prints numbers and
// asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/file_tree.mjs [--runs 15] [--entries 50000]
//
// The tree model (frontend/src/file_tree) with the notes store (frontend/src/notes) is bundled once and run twice: in
// Node (V8), and inside the application's own web view (JavaScriptCore of WebKitGTK), which is
// what users run. Each change is timed as the median wall time of its runs, and as CPU time
// per run (the process's user and system time over all runs, divided by their number: the
// engine's collector threads count, the other processes on a busy machine do not). The budget
// is one frame, 16 ms, per change.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';

import { E2E_DIR, Sandbox } from '../support/index.mjs';
import { pidsWithEnv } from '../support/processes.mjs';

import { option } from './figures.mjs';

const RUNS = option('runs', 15);
const ENTRIES = option('entries', 50_000);
const FRONTEND = path.resolve(E2E_DIR, '../frontend');
const GLOBAL = 'fennowick_file_tree_bench';
const CLOCK_TICKS = 100; // USER_HZ on Linux

const CHANGES = [
  ['add_note', 'note added: store and rows (all open)'],
  ['add_note_collapsed', 'note added: store and rows (top level)'],
  ['merge_page', 'page of 200 merged: store and rows (all open)'],
  ['expand_folder', 'folder opened: rows'],
  ['rows_expanded', 'rows again, nothing changed (all open)'],
  ['full_rebuild', 'whole tree from the flat lists (all open)'],
];

async function bundle() {
  const { build } = await import(path.join(FRONTEND, 'node_modules/vite/dist/node/index.js'));
  const { svelte } = await import(path.join(FRONTEND, 'node_modules/@sveltejs/vite-plugin-svelte/src/index.js'));
  const output = await build({
    configFile: false,
    root: FRONTEND,
    logLevel: 'silent',
    plugins: [svelte({ configFile: false })],
    resolve: { alias: { $shared: path.join(FRONTEND, 'src/shared') } },
    build: {
      write: false,
      minify: true,
      lib: { entry: path.join(FRONTEND, 'src/notes/file_tree_bench.ts'), formats: ['iife'], name: GLOBAL },
    },
  });
  return output[0].output[0].code;
}

// User and system time of a process and all its threads, in ms.
function cpuMs(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).trim().split(/\s+/);
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS;
}

function inNode(code) {
  const context = vm.createContext({ performance, Intl, console, queueMicrotask, setTimeout, clearTimeout });
  vm.runInContext(`${code}; var bench = ${GLOBAL}.create_file_tree_bench(${ENTRIES});`, context);
  const figures = { counts: vm.runInContext('({ entries: bench.entries, rows_expanded: bench.rows_expanded, rows_collapsed: bench.rows_collapsed })', context) };
  for (const [change] of CHANGES) {
    const wall = vm.runInContext(`${GLOBAL}.time_change(bench, '${change}', ${RUNS})`, context);
    const before = process.cpuUsage();
    vm.runInContext(`for (let i = 0; i < ${RUNS}; i++) bench.changes['${change}']();`, context);
    const used = process.cpuUsage(before);
    figures[change] = { wall, cpu: (used.user + used.system) / 1000 / RUNS };
  }
  return figures;
}

async function inWebView(code) {
  const sandbox = await Sandbox.create();
  try {
    const app = await sandbox.start();
    await app.waitForPage();
    const web = pidsWithEnv('FENNOWICK_E2E_SANDBOX', sandbox.root).find((pid) => {
      try {
        return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
      } catch {
        return false;
      }
    });
    await app.execute(`${code}; window.${GLOBAL} = ${GLOBAL}; window.__bench = ${GLOBAL}.create_file_tree_bench(${ENTRIES});`);
    const figures = { counts: await app.execute('const b = window.__bench; return { entries: b.entries, rows_expanded: b.rows_expanded, rows_collapsed: b.rows_collapsed };') };
    for (const [change] of CHANGES) {
      const wall = await app.execute(`return window.${GLOBAL}.time_change(window.__bench, '${change}', ${RUNS});`);
      const before = web === undefined ? null : cpuMs(web);
      await app.execute(`for (let i = 0; i < ${RUNS}; i++) window.__bench.changes['${change}']();`);
      figures[change] = { wall, cpu: before === null ? null : (cpuMs(web) - before) / RUNS };
    }
    return figures;
  } finally {
    await sandbox.dispose();
  }
}

const cell = (figure) =>
  figure === undefined
    ? '-'.padStart(20)
    : `${figure.wall.toFixed(1).padStart(7)} ${figure.cpu === null ? '-' : figure.cpu.toFixed(1)}`.padStart(20);

const code = await bundle();
const node = inNode(code);
const web = await inWebView(code);
const { entries, rows_expanded, rows_collapsed } = web.counts;
console.log(`File tree, ${entries} entries (${rows_expanded} rows with every folder open, ${rows_collapsed} at the top level);`);
console.log(`${RUNS} runs each, ms per change (wall median, CPU mean); load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs.`);
console.log(`${''.padEnd(50)}${'Node V8'.padStart(20)}${'web view (JSC)'.padStart(20)}   budget 16 ms`);
for (const [change, label] of CHANGES) console.log(`  ${label.padEnd(48)}${cell(node[change])}${cell(web[change])}`);
