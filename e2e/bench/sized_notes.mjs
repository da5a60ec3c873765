// Notes of a few hundred KB as a new user meets them, in the real binary, each beside a typical
// 5 KB note in the same window and the same run, alternating. A benchmark: it prints numbers and
// asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/sized_notes.mjs [--runs 5]
//
// Three notes of the typical kind (headings, lists, tasks, code, a table): 5 KB, 150 KB and 1 MB,
// open in tabs of one vault window. Each round switches to every one of them (`tab.activate`) and
// times until the end of the frame that paints its first heading (aim: under 250 ms, any note up
// to 1 MB), then, with each open, runs Ctrl+P's action (`omnibar.open`) and times until the end of
// the frame that paints the palette (aim: under 100 ms, whatever note is open). Keys typed in these
// notes are measured in keystrokes.mjs, the 1 MB note whole and editable in editor.mjs.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Sandbox, sleep, waitUntil } from '../support/index.mjs';
import { openVaultHere } from '../support/vaults.mjs';

import { ACT_AND_TIME, AFTER_PAINT, median, option } from './figures.mjs';
import { typicalNote } from './notes.mjs';

const RUNS = option('runs', 5);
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

const sandbox = Sandbox.create();
try {
  const loadBefore = os.loadavg()[0].toFixed(1);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'sized'));
  for (const note of NOTES) {
    const text = typicalNote({ sections: note.sections, title: note.title });
    fs.writeFileSync(path.join(vault, note.name), text);
    note.size = Buffer.byteLength(text);
    note.lines = text.split('\n').length;
    note.switches = [];
    note.palette = [];
  }
  const app = await sandbox.start();
  // A busy machine can hold a switch to a large note for many seconds: that is a figure, not a failure.
  await app.driver.manage().setTimeouts({ script: 180000 });
  await openVaultHere(app, vault);
  const opens = [];
  for (const note of NOTES) opens.push(await app.executeAsync(ACT_AND_TIME, 'note.open', { note_path: note.name }, note.title));
  process.stderr.write(`opened: ${opens.map((ms) => ms.toFixed(0)).join(', ')} ms\n`);
  // Each large note whole before the rounds (it turns editable with its last part): the switches
  // are to notes already read, and no part of one goes in during a round.
  await waitUntil(() => app.execute("return document.querySelector('.EditorLoading, .EditorSwitchSkeleton') === null"), {
    timeout: 60000,
  });
  await waitUntil(
    () => app.execute("return [...document.querySelectorAll('.NoteEditor__pane .ProseMirror')].every((editor) => editor.contentEditable === 'true')"),
    { timeout: 600000, interval: 500 },
  );
  for (let round = 0; round < RUNS + 1; round++) {
    for (const note of NOTES) {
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
    process.stderr.write(`round ${round}/${RUNS}: ${NOTES.map((n) => `${n.name} ${n.switches.at(-1)?.toFixed(0)}/${n.palette.at(-1)?.toFixed(0)} ms`).join(', ')}\n`);
  }
  await app.stop();
  console.log(
    `Notes of some size in one window, ${RUNS} rounds alternating; load average ${loadBefore} before, ${os.loadavg()[0].toFixed(1)} after, ${os.cpus().length} CPUs`,
  );
  for (const [index, note] of NOTES.entries()) {
    console.log(`  ${(note.size / 1024).toFixed(0).padStart(5)} KB (${note.lines} lines): first opened to its painted first screen ${opens[index].toFixed(0)} ms`);
    console.log(`           tab switch to its painted first screen: ${describe(note.switches)} (aim: under 250 ms)`);
    console.log(`           Ctrl+P's action to the painted palette with it open: ${describe(note.palette)} (aim: under 100 ms)`);
  }
  const [small, mid] = NOTES;
  console.log(
    `  150 KB against 5 KB: tab switch ${(median(mid.switches) / median(small.switches)).toFixed(2)}x, palette ${(median(mid.palette) / median(small.palette)).toFixed(2)}x`,
  );
} finally {
  await sandbox.dispose();
}
