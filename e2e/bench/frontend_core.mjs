// The document window's front end: how much script the route "/" loads, and how long after
// navigation start its app shell becomes interactive. A benchmark: it prints numbers and
// asserts none. Run it with e2e/run-bench.sh (after the start-up benchmark).
//
//   node bench/frontend_core.mjs [--runs 7]
//
// Script size: the .js files of the built front end (build/_app/immutable) that the route loads
// before it can render: the two entry modules of the boot script, the root layout node and the
// error page node (the router loads both at start), the route's own node(s) from the router's
// dictionary, and every chunk they import statically. Modules imported on demand (other routes,
// lazy chunks) do not count. The running app's page is checked to name the same files.
// Brotli is computed per file, as served, at quality 11 with a 2^22 window. 1 KB = 1000 bytes.
//
// Loaded later: the chunks the route imports on demand (import(...)) with what they import
// statically and the route has not loaded yet: the editor's code, fetched once the window is
// interactive or when the first note opens. Reported beside the route, not counted in its budget;
// and the scripts of workers (build/_app/immutable/workers), each loaded whole in its own worker.
//
// Interactive: the app shell has replaced its start-up cover (`.AppShell__startup`) with the
// launcher or the workspace. That happens when `app.mounted` has read the window's launch target
// and set the start-up status to idle; the shell's key and click handlers are installed before.
// The page is watched from the first moment the driver can run a script in it (the session is
// ready before the shell mounts); a run where the shell was already up by then gives only an
// upper bound and is left out of the medians.

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { E2E_DIR, Sandbox, sleep, waitUntil } from '../support/index.mjs';

import { median, option } from './figures.mjs';

const RUNS = option('runs', 7);
const BUILD = path.resolve(E2E_DIR, '../build');
const IMMUTABLE = path.join(BUILD, '_app', 'immutable');
const BUDGET_BROTLI = 300_000;

const kb = (bytes) => `${(bytes / 1000).toFixed(1).padStart(7)} KB`;
const ms = (value) => (value === null || Number.isNaN(value) ? '     -' : value.toFixed(0).padStart(6));

function brotliSize(bytes) {
  return zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_LGWIN]: 22,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
}

function fileIn(folder, prefix) {
  const dir = path.join(IMMUTABLE, folder);
  const found = fs.readdirSync(dir).filter((name) => name.startsWith(prefix) && name.endsWith('.js'));
  if (found.length !== 1) throw new Error(`expected one ${folder}/${prefix}*.js in ${dir}, found ${found.length}`);
  return path.join(dir, found[0]);
}

// import … from "…", import "…", export … from "…"; minified, with any of the three quotes.
// import(…) has a parenthesis where the clause would be, so dynamic imports never match.
const STATIC_IMPORT = /(?:^|[;\n}])\s*(?:import|export)\s*(?:[\w$*{}\s,]*?from\s*)?(["'`])(\.{1,2}\/[^"'`]+?\.js)\1/g;

function staticImports(file) {
  const text = fs.readFileSync(file, 'utf8');
  return [...text.matchAll(STATIC_IMPORT)].map((match) => path.resolve(path.dirname(file), match[2]));
}

const DYNAMIC_IMPORT = /import\(\s*(["'`])(\.{1,2}\/[^"'`]+?\.js)\1\s*\)/g;

function dynamicImports(file) {
  const text = fs.readFileSync(file, 'utf8');
  return [...text.matchAll(DYNAMIC_IMPORT)].map((match) => path.resolve(path.dirname(file), match[2]));
}

// The on-demand chunks of the route's own files (not the router's other pages), each with its
// static imports not counted yet.
function lazyChunks(routeFiles, counted) {
  const roots = [...new Set(routeFiles.flatMap(dynamicImports))].filter((file) => !counted.has(file));
  return roots.map((root) => {
    const files = [];
    const seen = new Set();
    const queue = [root];
    while (queue.length > 0) {
      const file = queue.shift();
      if (seen.has(file) || counted.has(file)) continue;
      seen.add(file);
      const bytes = fs.readFileSync(file);
      files.push({ file, raw: bytes.length, brotli: brotliSize(bytes) });
      queue.push(...staticImports(file));
    }
    return {
      root,
      files,
      raw: files.reduce((sum, f) => sum + f.raw, 0),
      brotli: files.reduce((sum, f) => sum + f.brotli, 0),
    };
  });
}

// The nodes of "/" in the router's dictionary ({"/":[leaf, layouts, errors], …}), leaf and
// layouts only; server-load nodes are written with ~, which does not occur in a static build.
function routeNodes(appEntry) {
  const text = fs.readFileSync(appEntry, 'utf8');
  const start = text.search(/["'`]\/["'`]:\[/);
  if (start < 0) throw new Error(`no route "/" in the router's dictionary of ${appEntry}`);
  let index = text.indexOf('[', start);
  const open = index;
  for (let depth = 0; index < text.length; index++) {
    if (text[index] === '[') depth++;
    else if (text[index] === ']' && --depth === 0) break;
  }
  const [leaf, layouts = []] = JSON.parse(text.slice(open, index + 1).replaceAll('~', '-'));
  return [...layouts, leaf].map(Math.abs);
}

function scriptOfRoute() {
  const start = fileIn('entry', 'start.');
  const app = fileIn('entry', 'app.');
  const groups = [
    { label: 'entry (start, app)', roots: [start, app] },
    { label: 'root layout (node 0)', roots: [fileIn('nodes', '0.')] },
    { label: 'error page (node 1)', roots: [fileIn('nodes', '1.')] },
  ];
  const nodes = routeNodes(app).filter((node) => node > 1);
  groups.push({ label: `route "/" (node ${nodes.join(', ')})`, roots: nodes.map((node) => fileIn('nodes', `${node}.`)) });
  const styleOf = new Set([0, 1, ...nodes].map((node) => `${node}.`));

  const counted = new Set();
  for (const group of groups) {
    group.files = [];
    const queue = [...group.roots];
    while (queue.length > 0) {
      const file = queue.shift();
      if (counted.has(file)) continue;
      if (!fs.existsSync(file)) throw new Error(`${file} is imported but missing`);
      counted.add(file);
      const bytes = fs.readFileSync(file);
      group.files.push({ file, raw: bytes.length, brotli: brotliSize(bytes) });
      queue.push(...staticImports(file));
    }
    group.raw = group.files.reduce((sum, f) => sum + f.raw, 0);
    group.brotli = group.files.reduce((sum, f) => sum + f.brotli, 0);
  }
  const lazy = lazyChunks(groups.at(-1).files.map((f) => f.file), counted);
  const styles = fs
    .readdirSync(path.join(IMMUTABLE, 'assets'))
    .filter((name) => name.endsWith('.css') && styleOf.has(name.slice(0, name.indexOf('.') + 1)))
    .map((name) => fs.readFileSync(path.join(IMMUTABLE, 'assets', name)));
  const lazyStyles = fs
    .readdirSync(path.join(IMMUTABLE, 'assets'))
    .filter((name) => name.endsWith('.css') && !styleOf.has(name.slice(0, name.indexOf('.') + 1)) && !/^\d+\./.test(name))
    .map((name) => fs.readFileSync(path.join(IMMUTABLE, 'assets', name)));
  return {
    groups,
    lazy,
    lazyStyles: { raw: lazyStyles.reduce((s, b) => s + b.length, 0), brotli: lazyStyles.reduce((s, b) => s + brotliSize(b), 0) },
    files: groups.flatMap((g) => g.files),
    styles: { raw: styles.reduce((s, b) => s + b.length, 0), brotli: styles.reduce((s, b) => s + brotliSize(b), 0) },
  };
}

// Runs as soon as the page answers: marks when the shell mounts, when it becomes interactive and
// when the window is shown, in ms after navigation start.
const WATCH = `
  if (location.protocol !== 'fennowick:') return null;
  if (window.__bench) return window.__bench;
  const cover = () => document.querySelector('.AppShell__startup') !== null;
  const interactive = () =>
    document.querySelector('.AppShell__launcher, .AppShell__workspace') !== null && !cover();
  const marks = {
    installed: performance.now(),
    late: interactive(),
    cover: cover() ? performance.now() : null,
    interactive: interactive() ? performance.now() : null,
    visible: document.visibilityState === 'visible' ? performance.now() : null,
  };
  window.__bench = marks;
  const check = () => {
    if (marks.cover === null && (cover() || interactive())) marks.cover = performance.now();
    if (marks.interactive === null && interactive()) marks.interactive = performance.now();
  };
  new MutationObserver(check).observe(document, { subtree: true, childList: true });
  document.addEventListener('visibilitychange', () => {
    if (marks.visible === null && document.visibilityState === 'visible') marks.visible = performance.now();
  });
  return marks;
`;

const NAVIGATION = `
  const [entry] = performance.getEntriesByType('navigation');
  return {
    dom_interactive: entry ? entry.domInteractive : null,
    load_end: entry ? entry.loadEventEnd : null,
    scripts: Array.from(document.querySelectorAll('link[rel="modulepreload"]'), (link) => new URL(link.href).pathname)
      .concat(Array.from(document.querySelectorAll('script:not([src])'), (s) => s.textContent.match(/\\/_app\\/immutable\\/[^"'\`]+\\.js/g) || []).flat()),
  };
`;

async function timeRun(sandbox) {
  const app = await sandbox.start({ waitForPage: false });
  try {
    const installed = await waitUntil(() => app.execute(WATCH).catch(() => null), { timeout: 15000, interval: 5 });
    if (!installed) throw new Error('the page never answered');
    const marks = await waitUntil(
      async () => {
        const current = await app.execute('return window.__bench');
        return current.interactive !== null && current.visible !== null ? current : null;
      },
      { timeout: 15000, interval: 20 },
    );
    if (!marks) throw new Error(`the shell did not become interactive: ${JSON.stringify(await app.execute('return window.__bench'))}`);
    const navigation = await app.execute(NAVIGATION);
    return { ...marks, ...navigation };
  } finally {
    await app.stop();
  }
}

async function main() {
  const script = scriptOfRoute();
  const sandbox = Sandbox.create();
  const runs = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      const run = await timeRun(sandbox);
      runs.push(run);
      process.stderr.write(`run ${i + 1}/${RUNS}: shell interactive ${run.late ? 'before' : 'after'} ${run.interactive.toFixed(0)} ms\n`);
      await sleep(100);
    }
  } finally {
    await sandbox.dispose();
  }

  // The app embeds the front end when it is built: its page must name the files measured here.
  const served = [...new Set(runs[0].scripts)];
  const measured = new Set(script.files.map((f) => `/${path.relative(BUILD, f.file)}`));
  const unknown = served.filter((name) => !fs.existsSync(path.join(BUILD, name)));
  const total = { raw: script.files.reduce((s, f) => s + f.raw, 0), brotli: script.files.reduce((s, f) => s + f.brotli, 0) };

  const lines = [];
  lines.push(`Fennowick document window front end (route "/"; ${BUILD})`);
  lines.push('');
  lines.push('Script the route loads before it renders (static imports; brotli q11 w22 per file; 1 KB = 1000 bytes):');
  lines.push(`  ${'part'.padEnd(30)} files        raw       brotli`);
  for (const group of script.groups) {
    lines.push(`  ${group.label.padEnd(30)} ${String(group.files.length).padStart(5)} ${kb(group.raw)} ${kb(group.brotli)}`);
  }
  lines.push(`  ${'total'.padEnd(30)} ${String(script.files.length).padStart(5)} ${kb(total.raw)} ${kb(total.brotli)}`);
  lines.push(
    `  budget: ${kb(BUDGET_BROTLI).trim()} brotli; ${((100 * total.brotli) / BUDGET_BROTLI).toFixed(1)} % used, ` +
      `${kb(BUDGET_BROTLI - total.brotli).trim()} left${total.brotli > BUDGET_BROTLI ? '   OVER BUDGET' : ''}`,
  );
  const largest = [...script.files].sort((a, b) => b.brotli - a.brotli).slice(0, 3);
  lines.push(`  largest: ${largest.map((f) => `${path.relative(IMMUTABLE, f.file)} ${kb(f.brotli).trim()}`).join(', ')}`);
  lines.push(`  stylesheets of the route (not counted): ${kb(script.styles.raw).trim()} raw, ${kb(script.styles.brotli).trim()} brotli`);
  lines.push('');
  lines.push('Loaded on demand after the route is interactive (the editor; not in the budget):');
  for (const chunk of script.lazy) {
    lines.push(`  ${path.relative(IMMUTABLE, chunk.root).padEnd(30)} ${String(chunk.files.length).padStart(5)} ${kb(chunk.raw)} ${kb(chunk.brotli)}`);
  }
  lines.push(`  its stylesheets: ${kb(script.lazyStyles.raw).trim()} raw, ${kb(script.lazyStyles.brotli).trim()} brotli`);
  const workers = path.join(IMMUTABLE, 'workers');
  for (const name of fs.existsSync(workers) ? fs.readdirSync(workers).filter((n) => n.endsWith('.js')) : []) {
    const bytes = fs.readFileSync(path.join(workers, name));
    lines.push(`  ${`workers/${name}`.padEnd(30)} ${'1'.padStart(5)} ${kb(bytes.length)} ${kb(brotliSize(bytes))}   (a worker's own script, when a large note opens)`);
  }
  if (unknown.length > 0) {
    lines.push(`  WARNING: the running app's page names files this build lacks (rebuild the app): ${unknown.join(', ')}`);
  } else {
    const lazyNames = new Set(script.lazy.flatMap((chunk) => chunk.files.map((f) => `/${path.relative(BUILD, f.file)}`)));
    const uncounted = served.filter((name) => !measured.has(name) && !lazyNames.has(name));
    const unnamed = [...measured].filter((name) => !served.includes(name));
    lines.push(
      `  the running app's page names ${served.length} script files` +
        (uncounted.length ? `; not counted here: ${uncounted.join(', ')}` : '') +
        (unnamed.length ? `; counted but not named by the page: ${unnamed.join(', ')}` : '; the same set as counted'),
    );
  }
  lines.push('');
  const timed = runs.filter((run) => !run.late);
  lines.push(`Navigation start to the interactive app shell, ${RUNS} runs, ms after navigation start:`);
  lines.push(`  run:                 ${runs.map((_, i) => String(i + 1).padStart(6)).join('')}`);
  for (const [label, key] of [
    ['dom interactive', 'dom_interactive'],
    ['page answers driver', 'installed'],
    ['shell mounted', 'cover'],
    ['window visible', 'visible'],
    ['shell interactive', 'interactive'],
  ]) {
    lines.push(`  ${label.padEnd(20)} ${runs.map((run) => ms(run[key])).join('')}`);
  }
  if (timed.length > 0) {
    lines.push('');
    lines.push(`  median to the interactive shell: ${ms(median(timed.map((r) => r.interactive))).trim()} ms   (shell mounted ${ms(median(timed.map((r) => r.cover))).trim()} ms, window visible ${ms(median(timed.map((r) => r.visible))).trim()} ms)`);
  }
  if (timed.length < runs.length) {
    lines.push(`  ${runs.length - timed.length} run(s) had the shell up before the page could be watched: upper bounds only, left out of the median`);
  }
  process.stdout.write(`${lines.join('\n')}\n`);
}

await main();
