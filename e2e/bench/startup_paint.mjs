// Start-up to the painted note as a person sees it: no WebDriver, only the X server's pixels. A
// benchmark: it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/startup_paint.mjs [--runs 7] [--quiet 3000]
//
// `fennowick note.md` with a typical note of about 5 KB, alternating in one run with its peers: a
// bare GTK 3 + WebKitGTK 4.1 window (bare_window.c) loading pandoc's HTML of the same note, and
// ghostwriter with the same note. paint_watch.c starts each, reads its window's pixels every
// 15 ms from its map until they have settled, and gives the time from just before the exec to the
// first read from which every later one matches the settled picture. Each program first runs
// twice unmeasured: once so that its caches and settings are as on any later start, once waiting
// for 10 s of stillness on a picture with text in it (a tenth of its cells off its median
// brightness: a blank window on a busy machine can stand still for longer) to take the picture it
// settles on; a measured run has settled once it has shown that picture, still, for --quiet ms. Then the runs alternate. A program that is not
// installed is reported and left out. With STARTUP_PICTURES naming a folder, the settled pictures
// of those runs are kept there (binary PPM), to see what was timed. With STARTUP_BEFORE_BINARY
// naming another build of Fennowick, it runs in the same rounds, for a before and after.

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { E2E_DIR, Sandbox, sleep } from '../support/index.mjs';
import { terminate } from '../support/processes.mjs';
import { compiledTool } from '../support/tools.mjs';

import { median, option } from './figures.mjs';
import { typicalNote } from './notes.mjs';

const RUNS = option('runs', 7);
const QUIET_MS = option('quiet', 3000);

const ms = (value) => (value === null || value === undefined ? '     -' : value.toFixed(0).padStart(6));

function installed(command) {
  try {
    execFileSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const REFERENCE_QUIET_MS = 10000;
// Of the 2,560 cells: the bare window's page of text has about 330 off its median, a blank window none.
const REFERENCE_CONTENT_CELLS = 250;

// One start of `command` under the watcher with its options: { mapped, painted } in ms after the
// exec, or { error }.
function watchedStart(watcher, options, command, { cwd, env }) {
  return new Promise((resolve) => {
    const child = spawn(watcher, [...options, '--', ...command], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.stderr.on('data', (chunk) => (err += chunk));
    child.on('close', () => {
      const found = /mapped ([\d.]+) painted ([\d.]+)/.exec(out);
      if (found) resolve({ mapped: Number(found[1]), painted: Number(found[2]) });
      else resolve({ error: err.trim().split('\n').slice(-3).join(' / ') || 'no figures' });
    });
  });
}

const sandbox = Sandbox.create();
try {
  const loadBefore = os.loadavg()[0].toFixed(1);
  const watcher = compiledTool(sandbox, path.join(E2E_DIR, 'bench', 'paint_watch.c'), 'x11 xext');
  const bare = compiledTool(sandbox, path.join(E2E_DIR, 'bench', 'bare_window.c'), 'gtk+-3.0 webkit2gtk-4.1');
  const folder = sandbox.folder('notes');
  const note = path.join(folder, 'note.md');
  fs.writeFileSync(note, typicalNote({ sections: 16 }));
  const env = sandbox.env({
    // ghostwriter's preview is a Chromium, which will not run as root inside its own sandbox.
    QTWEBENGINE_DISABLE_SANDBOX: process.getuid() === 0 ? '1' : undefined,
  });

  const programs = [{ name: 'Fennowick', command: [sandbox.binary, note] }];
  // Another build beside this one in the same run, for a before and after.
  if (process.env.STARTUP_BEFORE_BINARY) programs.push({ name: 'Fennowick before', command: [process.env.STARTUP_BEFORE_BINARY, note] });
  const missing = [];
  if (installed('pandoc')) {
    const html = path.join(sandbox.folder('pages'), 'note.html');
    execFileSync('pandoc', ['--standalone', '--metadata', 'title=note', '--from', 'gfm', note, '-o', html]);
    programs.push({ name: 'bare window', command: [bare, '--stay', '--page', html] });
  } else missing.push('pandoc (for the bare window)');
  if (installed('ghostwriter')) programs.push({ name: 'ghostwriter', command: ['ghostwriter', note] });
  else missing.push('ghostwriter');

  const runs = new Map(programs.map((program) => [program.name, []]));
  const pictures = sandbox.folder('pictures');
  const start = async (program, options) => {
    const result = await watchedStart(watcher, options, program.command, { cwd: folder, env });
    // What the group's end left behind (a web process on its way out) goes before the next start.
    await terminate({ find: () => sandbox.processes() });
    await sleep(200);
    return result;
  };
  for (const [index, program] of programs.entries()) {
    program.reference = path.join(pictures, `${index}.cells`);
    await start(program, ['--quiet', String(QUIET_MS)]);
    const keep = process.env.STARTUP_PICTURES ? ['--picture', path.join(process.env.STARTUP_PICTURES, `${program.name.replace(/ /g, '_')}.ppm`)] : [];
    const reference = await start(program, [
      ...['--quiet', String(REFERENCE_QUIET_MS), '--content', String(REFERENCE_CONTENT_CELLS)],
      ...['--cells', program.reference, ...keep],
    ]);
    if (reference.error) throw new Error(`${program.name} did not settle: ${reference.error}`);
  }
  for (let i = 0; i < RUNS; i++) {
    for (const program of programs) {
      const result = await start(program, ['--quiet', String(QUIET_MS), '--expect', program.reference]);
      runs.get(program.name).push(result);
      if (result.error) process.stderr.write(`run ${i + 1}: ${program.name}: ${result.error}\n`);
    }
    process.stderr.write(
      `run ${i + 1}/${RUNS}: ${programs.map((p) => `${p.name} ${ms(runs.get(p.name).at(-1).painted).trim()} ms`).join(', ')}\n`,
    );
  }

  const painted = (name) => median((runs.get(name) ?? []).map((r) => r.painted ?? null));
  const ours = painted('Fennowick');
  console.log(
    `Start-up to the painted note (${(fs.statSync(note).size / 1024).toFixed(1)} KB), ms after the exec, read from the screen every 15 ms ` +
      `until it has shown its settled picture for ${QUIET_MS} ms; ${RUNS} runs alternating; load average ${loadBefore} before, ${os.loadavg()[0].toFixed(1)} after, ${os.cpus().length} CPUs`,
  );
  console.log(`  run:                ${Array.from({ length: RUNS }, (_, i) => String(i + 1).padStart(6)).join('')}    median`);
  for (const program of programs) {
    const list = runs.get(program.name);
    console.log(`  ${program.name.padEnd(16)} mapped ${list.map((r) => ms(r.mapped)).join('')}  ${ms(median(list.map((r) => r.mapped ?? null)))}`);
    console.log(`  ${''.padEnd(16)} painted${list.map((r) => ms(r.painted)).join('')}  ${ms(painted(program.name))}`);
  }
  const ratio = (name, aim) => {
    const peer = painted(name);
    if (!runs.has(name) || ours === null || !peer) return null;
    return `${(ours / peer).toFixed(2)}x ${name === 'bare window' ? 'the bare window with the note' : name} (aim: ${aim})`;
  };
  const ratios = [ratio('bare window', 'at most 1.15x'), ratio('ghostwriter', 'at most 1.00x')].filter(Boolean);
  if (runs.has('Fennowick before') && painted('Fennowick before')) ratios.push(`${(ours / painted('Fennowick before')).toFixed(2)}x the build before`);
  if (ratios.length) console.log(`  Fennowick's painted note: ${ratios.join(', ')}`);
  if (missing.length) console.log(`  not measured, not installed: ${missing.join(', ')} (scripts/install-deps.sh --bench)`);
} finally {
  await sandbox.dispose();
}
