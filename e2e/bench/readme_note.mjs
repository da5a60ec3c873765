// A large note of real READMEs, with their link definitions, opened in the running window to the
// painted first screen and to the first frame that paints its last line in an editable note. A
// benchmark: it prints numbers and asserts none.
//
//   node bench/readme_note.mjs [--runs 5] [--before <binary>]
//
// The note: the READMEs installed on the machine (/usr/share/doc and the front end's packages)
// that hold a definition (`]:`), one copy of each text, in the order of their paths, repeated to
// about 1 MB, with a last paragraph of its own. Beside the times, when the note's parts reached
// the page: the last part's arrival tells the worker's reading from the page's putting them in.
// With --before, a build from before a change opens the same note in the same rounds.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { E2E_DIR, Sandbox, sleep } from '../support/index.mjs';

import { OPEN_LARGE_NOTE, median, option, pathOption } from './figures.mjs';

const RUNS = option('runs', 5);
const BEFORE = pathOption('before');
const LAST = 'The last paragraph of the note of READMEs.';
const NOTE_CHARS = 1_000_000;

function readmes() {
  const found = [];
  const walk = (folder, depth) => {
    let entries = [];
    try {
      entries = fs.readdirSync(folder, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      const file = path.join(folder, entry.name);
      if (entry.isDirectory() || (entry.isSymbolicLink() && depth > 0)) {
        if (depth > 0) walk(file, depth - 1);
      } else if (/^readme.*\.md$/i.test(entry.name)) found.push(file);
    }
  };
  walk('/usr/share/doc', 2);
  walk(path.join(E2E_DIR, '..', 'frontend', 'node_modules'), 2);
  const seen = new Set();
  const texts = [];
  for (const file of found.sort()) {
    const text = fs.readFileSync(file, 'utf8');
    if (!text.includes(']:') || seen.has(text)) continue;
    seen.add(text);
    texts.push(text.endsWith('\n') ? text : `${text}\n`);
  }
  return texts;
}

function readmeNote() {
  const texts = readmes();
  if (texts.length === 0) throw new Error('no README with a definition is installed');
  let note = '';
  for (let i = 0; note.length < NOTE_CHARS; i++) note += `${texts[i % texts.length]}\n`;
  return { note: `${note}\n${LAST}\n`, readmes: texts.length };
}

async function openOnce(binary, note, firstText) {
  const sandbox = Sandbox.create({ binary });
  const notes = sandbox.folder('notes');
  fs.writeFileSync(path.join(notes, 'small.md'), '# Small\n');
  fs.writeFileSync(path.join(notes, 'readmes.md'), note);
  const app = await sandbox.start({ args: ['notes/small.md'] });
  try {
    await app.waitForVisible();
    // The window's own start-up work done, as for a note opened later.
    await sleep(1500);
    const opened = await app.executeAsync(OPEN_LARGE_NOTE, 'readmes.md', LAST, firstText);
    if (opened.error) throw new Error(`the note did not open: ${opened.error}`);
    return opened;
  } finally {
    await app.stop();
  }
}

async function main() {
  const loadBefore = os.loadavg()[0].toFixed(1);
  const { note, readmes: count } = readmeNote();
  const firstText = note.split('\n').find((line) => /^[A-Za-z]/.test(line)).slice(0, 12);
  const builds = [{ label: 'this build', binary: Sandbox.create().binary }];
  if (BEFORE !== null) builds.push({ label: `the build before (${BEFORE})`, binary: BEFORE });
  const results = builds.map(() => []);
  for (let i = 0; i < RUNS; i++) {
    for (const [index, build] of builds.entries()) {
      const run = await openOnce(build.binary, note, firstText);
      results[index].push(run);
      process.stderr.write(`run ${i + 1}/${RUNS}, ${build.label}: whole after ${run.whole.toFixed(0)} ms\n`);
    }
  }
  const ms = (values) => `${values.map((v) => v.toFixed(0).padStart(6)).join('')} ms; median ${median(values).toFixed(0)} ms`;
  console.log(
    `A note of ${count} READMEs with definitions (${(note.length / 1e6).toFixed(2)} M characters) opened in the window, ${RUNS} rounds; ` +
      `load average ${loadBefore} before, ${os.loadavg()[0].toFixed(1)} after, ${os.cpus().length} CPUs`,
  );
  for (const [index, build] of builds.entries()) {
    const runs = results[index];
    console.log(`  ${build.label}:`);
    console.log(`    to its painted first screen:          ${ms(runs.map((run) => run.first))}`);
    console.log(`    to its painted last line, editable:   ${ms(runs.map((run) => run.whole))}`);
    console.log(`    the page still in between, at most:   ${ms(runs.map((run) => run.stall))}`);
    console.log(`    its last part at the page:            ${ms(runs.map((run) => Math.max(0, ...run.arrivals)))}`);
    console.log(`    parts:                                ${runs.map((run) => String(run.arrivals.length).padStart(6)).join('')}`);
  }
}

await main();
