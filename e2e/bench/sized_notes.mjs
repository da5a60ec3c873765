// Notes of a few hundred KB as a new user meets them, in the real binary, each beside a typical
// 5 KB note in the same window and the same run, alternating. A benchmark: it prints numbers and
// asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/sized_notes.mjs [--runs 5] [--before <binary>]
//
// With --before, a second window of that build (one made before a change) goes through the same
// rounds, each round one build after the other, so both meet the same load.
//
// Three notes of the typical kind (headings, lists, tasks, code, a table): 5 KB, 150 KB and 1 MB,
// open in tabs of one vault window. Each is first opened (`note.open`, as a click in the tree) and
// timed until the end of the frame that paints its first heading; the window's very first open is
// a figure of its own, as a user meets it first. Each round then switches to every one of them
// (`tab.activate`) and times the same way (aim: under 250 ms, any note up to 1 MB), with each open
// runs Ctrl+P's action (`omnibar.open`) and times until the end of the frame that paints the
// palette (aim: under 100 ms, whatever note is open), and opens a copy of each that the window has
// never opened (a title of its own, so no parsed document is reused), waits for it whole and
// closes its tab again (aim: under 250 ms too). Keys typed in these notes are measured in
// keystrokes.mjs, the 1 MB note whole and editable in editor.mjs.
//
// The window's very first open is one sample a build: the build whose window comes first (this
// one) came out 50-120 ms slower than the other, whichever build it was, also after a window of
// each was started and closed before. Compare it across runs with the builds swapped (this build
// as --before), or in windows of the two builds taking turns.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Sandbox, sleep, waitUntil } from '../support/index.mjs';
import { openVaultHere } from '../support/vaults.mjs';

import { ACT_AND_TIME, AFTER_PAINT, median, option, pathOption } from './figures.mjs';
import { typicalNote } from './notes.mjs';

const RUNS = option('runs', 5);
const BEFORE = pathOption('before');
// Sections of about 0.3 KB each.
const NOTES = [
  { name: 'small.md', title: 'Small note', sections: 16 },
  { name: 'mid.md', title: 'Mid note', sections: 480 },
  { name: 'big.md', title: 'Big note', sections: 3200 },
];

// Resolves with the ms from the palette's action to the end of the frame that paints it.
const OPEN_PALETTE = `
  const [done] = arguments;
  ${AFTER_PAINT}
  const started = performance.now();
  const observer = new MutationObserver(() => {
    if (document.querySelector('.Omnibar input') === null) return;
    observer.disconnect();
    after_paint(() => done(performance.now() - started));
  });
  observer.observe(document.body, { subtree: true, childList: true });
  window.__fennowick_automation.execute('omnibar.open').catch(() => {});
`;

async function paletteOpen(app) {
  const ms = await app.executeAsync(OPEN_PALETTE);
  await app.execute("window.__fennowick_automation.execute('omnibar.close'); return true");
  await waitUntil(() => app.execute("return document.querySelector('.Omnibar') === null"), { timeout: 60000 });
  return ms;
}

const describe = (values) => `median ${median(values).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms`;

// Every note in the window whole (a large one turns editable with its last part), so that no part
// of one goes in during what is timed next.
async function untilWhole(app) {
  await waitUntil(() => app.execute("return document.querySelector('.EditorLoading, .EditorSwitchSkeleton') === null"), {
    timeout: 60000,
  });
  await waitUntil(
    () => app.execute("return [...document.querySelectorAll('.NoteEditor__pane .ProseMirror')].every((editor) => editor.contentEditable === 'true')"),
    { timeout: 600000, interval: 500 },
  );
}

// The name and title of the copy of a note that a round opens for the first time.
const copyOf = (note, round) => ({ name: note.name.replace(/\.md$/, `-${round}.md`), title: `${note.title} ${round}` });

// One build's window with the three notes open in tabs, each whole; resolves with its figures so far.
async function openNotes(sandbox) {
  const vault = fs.realpathSync(sandbox.folder('vaults', 'sized'));
  const notes = NOTES.map((note) => {
    const text = typicalNote({ sections: note.sections, title: note.title });
    fs.writeFileSync(path.join(vault, note.name), text);
    for (let round = 1; round <= RUNS; round++) {
      const copy = copyOf(note, round);
      fs.writeFileSync(path.join(vault, copy.name), typicalNote({ sections: note.sections, title: copy.title }));
    }
    return { ...note, size: Buffer.byteLength(text), lines: text.split('\n').length, switches: [], palette: [], opens: [] };
  });
  const app = await sandbox.start();
  // A busy machine can hold a switch to a large note for many seconds: that is a figure, not a failure.
  await app.driver.manage().setTimeouts({ script: 180000 });
  await openVaultHere(app, vault);
  const opens = [];
  for (const note of notes) opens.push(await app.executeAsync(ACT_AND_TIME, 'note.open', { note_path: note.name }, note.title));
  // The switches are to notes already read.
  await untilWhole(app);
  return { app, notes, opens };
}

// Whether the tab of the note (arguments: its path and title) and its pane are gone.
const GONE = `
  const [name, title] = arguments;
  if (document.querySelector(\`[data-tab-id="\${CSS.escape(name)}"]\`) !== null) return false;
  return ![...document.querySelectorAll('.NoteEditor__pane h1')].some((heading) => heading.textContent === title);
`;

// Opens the round's copy of each note, a note the window has never opened, times it to its
// painted first screen, waits for it whole and closes its tab: the tabs stay the three notes.
async function openCopies(app, notes, round) {
  for (const note of notes) {
    const copy = copyOf(note, round);
    await sleep(150 + ((round * 7) % 17));
    note.opens.push(await app.executeAsync(ACT_AND_TIME, 'note.open', { note_path: copy.name }, copy.title));
    await untilWhole(app);
    await app.execute("window.__fennowick_automation.execute('tab.close').catch(() => {}); return true");
    await waitUntil(() => app.execute(GONE, copy.name, copy.title), { timeout: 60000 });
  }
}

const builds = [{ label: 'this build', sandbox: Sandbox.create() }];
if (BEFORE !== null) builds.push({ label: `the build before (${BEFORE})`, sandbox: Sandbox.create({ binary: BEFORE }) });
try {
  const loadBefore = os.loadavg()[0].toFixed(1);
  for (const build of builds) {
    Object.assign(build, await openNotes(build.sandbox));
    process.stderr.write(`${build.label}: opened ${build.opens.map((ms) => ms.toFixed(0)).join(', ')} ms\n`);
  }
  for (let round = 0; round < RUNS + 1; round++) {
    for (const { app, notes, label } of builds) {
      for (const note of notes) {
        // A click lands anywhere between two frames.
        await sleep(150 + ((round * 7) % 17));
        const ms = await app.executeAsync(ACT_AND_TIME, 'tab.activate', note.name, note.title);
        await sleep(300);
        const palette = await paletteOpen(app);
        // The first round warms up.
        if (round === 0) continue;
        note.switches.push(ms);
        note.palette.push(palette);
      }
      if (round > 0) await openCopies(app, notes, round);
      process.stderr.write(
        `round ${round}/${RUNS}, ${label}: ${notes.map((n) => `${n.name} ${n.switches.at(-1)?.toFixed(0)}/${n.palette.at(-1)?.toFixed(0)}/${n.opens.at(-1)?.toFixed(0)} ms`).join(', ')}\n`,
      );
    }
  }
  for (const { app } of builds) await app.stop();
  console.log(
    `Notes of some size in one window, ${RUNS} rounds alternating; load average ${loadBefore} before, ${os.loadavg()[0].toFixed(1)} after, ${os.cpus().length} CPUs`,
  );
  for (const { label, notes, opens } of builds) {
    if (builds.length > 1) console.log(` ${label}:`);
    console.log(`  the window's first note (${(notes[0].size / 1024).toFixed(0)} KB) opened to its painted first screen: ${opens[0].toFixed(0)} ms`);
    for (const [index, note] of notes.entries()) {
      console.log(`  ${(note.size / 1024).toFixed(0).padStart(5)} KB (${note.lines} lines): first opened in the window ${opens[index].toFixed(0)} ms`);
      console.log(`           a note never opened before, opened to its painted first screen: ${describe(note.opens)} (aim: under 250 ms)`);
      console.log(`           tab switch to its painted first screen: ${describe(note.switches)} (aim: under 250 ms)`);
      console.log(`           Ctrl+P's action to the painted palette with it open: ${describe(note.palette)} (aim: under 100 ms)`);
    }
    const [small, mid] = notes;
    console.log(
      `  150 KB against 5 KB: tab switch ${(median(mid.switches) / median(small.switches)).toFixed(2)}x, palette ${(median(mid.palette) / median(small.palette)).toFixed(2)}x`,
    );
  }
} finally {
  for (const { sandbox } of builds) await sandbox.dispose();
}
