// Documents as the user meets them, in the real binary: a note of 1 MB opened from the tree's
// action to the frame that paints its text (aim: under 1 s), then to the frame that paints it whole
// and editable, with the longest time between two frames in between, and switching between 20 open tabs
// to the frame that paints the chosen tab's text (aim: under 50 ms). A benchmark: it prints
// numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/documents.mjs [--runs 15]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Sandbox, sleep } from '../support/index.mjs';
import { openVaultHere } from '../support/vaults.mjs';

import { ACT_AND_TIME, WATCH_FRAMES, median, option } from './figures.mjs';

const RUNS = option('runs', 15);
const TABS = 20;
const LARGE_COPIES = 3;

// About 1 MB of prose in paragraphs of a sentence or two.
function largeNote(copy) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < 1_000_000; i++) {
    const line = `Line ${i} of copy ${copy}: the plan for the review, with notes on the budget and the roadmap.`;
    lines.push(line);
    size += line.length + 2;
  }
  return `# Large ${copy}\n\n${lines.join('\n\n')}\n`;
}

// Opens a large note; resolves with the ms to the frame that paints its first heading (its first
// screen), to the first frame that paints its last line in an editable note (the whole note in the
// editor), and the longest time between two frames from the first to the second (the page still).
const OPEN_LARGE = `
  const [argument, heading, last, done] = arguments;
  ${WATCH_FRAMES}
  const started = performance.now();
  const editor = () => document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
  const whole = () =>
    editor()?.getAttribute('contenteditable') === 'true' &&
    [...(editor()?.children ?? [])].slice(-3).some((block) => block.textContent.startsWith(last));
  window.__fennowick_automation.execute('note.open', argument).catch(() => {});
  const check = () => {
    if (editor()?.querySelector('h1')?.textContent !== heading) return void setTimeout(check, 0);
    requestAnimationFrame(() => {
      const first = performance.now() - started;
      watch_frames(whole).then(({ longest, at }) => done({ first, whole: at - started, stall: longest }));
    });
  };
  check();
`;

const quantiles = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.round(fraction * (sorted.length - 1)))];
  return { median: median(sorted), p90: at(0.9), max: at(1) };
};

const sandbox = await Sandbox.create();
try {
  const vault = fs.realpathSync(sandbox.folder('vaults', 'documents'));
  for (let copy = 1; copy <= LARGE_COPIES; copy++) fs.writeFileSync(path.join(vault, `large-${copy}.md`), largeNote(copy));
  for (let i = 0; i < TABS; i++) {
    const body = Array.from({ length: 40 }, (_, line) => `Paragraph ${line} of note ${i}, a few words on the plan.`).join('\n\n');
    fs.writeFileSync(path.join(vault, `note-${String(i).padStart(2, '0')}.md`), `# Note ${i}\n\n${body}\n`);
  }
  const app = await sandbox.start();
  await openVaultHere(app, vault);

  const opens = [];
  for (let copy = 1; copy <= LARGE_COPIES; copy++) {
    const last = `Line ${largeNote(copy).split('\n\n').length - 2} of copy ${copy}:`;
    opens.push(await app.executeAsync(OPEN_LARGE, { note_path: `large-${copy}.md` }, `Large ${copy}`, last));
  }

  for (let i = 0; i < TABS; i++) {
    await app.executeAsync(ACT_AND_TIME, 'note.open', { note_path: `note-${String(i).padStart(2, '0')}.md` }, `Note ${i}`);
  }
  // Two warm-up rounds through every tab, then the timed switches, each to a tab not shown before it.
  const switches = [];
  for (let round = 0; round < 2 + Math.ceil(RUNS / TABS); round++) {
    for (let i = 0; i < TABS; i++) {
      // A click lands anywhere between two frames: without a pause of its own each switch would
      // start at the same point after the last one's frame, and a run would keep one wait for it.
      await sleep((i * 7) % 17);
      const ms = await app.executeAsync(ACT_AND_TIME, 'tab.activate', `note-${String(i).padStart(2, '0')}.md`, `Note ${i}`);
      if (round >= 2) switches.push(ms);
    }
  }

  const size = fs.statSync(path.join(vault, 'large-1.md')).size;
  console.log(`Documents; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs.`);
  console.log(
    `  a note of ${(size / 1e6).toFixed(2)} MB opened to its painted text (first screen): ${opens.map((o) => `${o.first.toFixed(0)} ms`).join(', ')}` +
      ` (${LARGE_COPIES} notes, each opened once; aim: under 1000 ms)`,
  );
  console.log(`  the same notes to the painted whole text, editable: ${opens.map((o) => `${o.whole.toFixed(0)} ms`).join(', ')}`);
  console.log(
    `  the longest time between two frames from the painted first screen to the editable whole note: ${opens.map((o) => `${o.stall.toFixed(0)} ms`).join(', ')}`,
  );
  const tab = quantiles(switches);
  console.log(
    `  switching between ${TABS} open tabs to the painted text: median ${tab.median.toFixed(1)} ms, p90 ${tab.p90.toFixed(1)} ms,` +
      ` max ${tab.max.toFixed(1)} ms over ${switches.length} switches (aim: under 50 ms)`,
  );
} finally {
  await sandbox.dispose();
}
