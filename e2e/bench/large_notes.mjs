// Two 1 MB notes opened in a running window, in the real binary: the note of paragraphs that
// editor.mjs opens and one of the typical kind (headings, lists, tasks, code, a table; 6,400
// ticked tasks). A benchmark: it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/large_notes.mjs [--runs 3] [--before <binary>]
//
// Each run starts a window on a small note and opens one of the two (`note.open`): the time to its
// painted first screen, to the first frame that paints its last block in an editable note, and the
// longest time between two frames on the way (how long the page stood still while the note went
// in). Once it is whole, the note is scrolled to its middle and then a pixel at a time: the median
// time from a step to the end of the frame that paints it. With --before, that build (one made
// before a change) runs each run too, one build after the other, so both meet the same load.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Sandbox, binaryPath, sleep } from '../support/index.mjs';

import { AFTER_PAINT, OPEN_LARGE_NOTE, median, option, pathOption } from './figures.mjs';
import { typicalNote } from './notes.mjs';

const RUNS = option('runs', 3);
const BEFORE = pathOption('before');
const SCROLL_STEPS = 15;
const LAST_LINE = 'The last line of the note.';

function paragraphsNote() {
  const lines = [];
  for (let i = 1; i <= 10000; i++) lines.push(`Paragraph ${i} of the large note, with enough words to make the whole about one megabyte long.`);
  return `# Large note\n\n${lines.join('\n\n')}\n\n${LAST_LINE}\n`;
}

const NOTES = [
  { label: 'paragraphs', text: paragraphsNote(), first: 'Paragraph 1 of' },
  { label: 'typical kind', text: `${typicalNote({ sections: 3200, title: 'Big note' })}\n${LAST_LINE}\n`, first: 'Big note' },
];

// Scrolls the note to its middle, then a pixel at a time: resolves with the median ms from a step
// to the end of the frame that paints it.
const SCROLL = `
  const [steps, done] = arguments;
  ${AFTER_PAINT}
  let scroller = document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
  while (scroller !== null && scroller.scrollHeight <= scroller.clientHeight + 1) scroller = scroller.parentElement;
  scroller.scrollTop = scroller.scrollHeight / 2;
  const times = [];
  const step = () => {
    const started = performance.now();
    scroller.scrollTop += 1;
    after_paint(() => {
      times.push(performance.now() - started);
      if (times.length < steps) setTimeout(step, 50);
      else done(times.sort((a, b) => a - b)[steps >> 1]);
    });
  };
  after_paint(step);
`;

async function openOnce(binary, note) {
  const sandbox = Sandbox.create({ binary });
  try {
    const notes = sandbox.folder('notes');
    fs.writeFileSync(path.join(notes, 'note.md'), '# A small note\n\nIts one line.\n');
    fs.writeFileSync(path.join(notes, 'big.md'), note.text);
    const app = await sandbox.start({ args: ['notes/note.md'] });
    // A busy machine can hold the note for many seconds: that is a figure, not a failure.
    await app.driver.manage().setTimeouts({ script: 600000 });
    await sleep(1500);
    const opened = await app.executeAsync(OPEN_LARGE_NOTE, 'big.md', LAST_LINE, note.first);
    if (opened.error) throw new Error(`the note did not open: ${opened.error}`);
    await sleep(1000);
    opened.scroll = await app.executeAsync(SCROLL, SCROLL_STEPS);
    await app.stop();
    return opened;
  } finally {
    await sandbox.dispose();
  }
}

async function main() {
  const loadBefore = os.loadavg()[0].toFixed(1);
  const builds = [{ label: 'this build', binary: binaryPath(), runs: NOTES.map(() => []) }];
  if (BEFORE !== null) builds.push({ label: `the build before (${BEFORE})`, binary: BEFORE, runs: NOTES.map(() => []) });
  for (let run = 1; run <= RUNS; run++) {
    for (const build of builds) {
      for (const [index, note] of NOTES.entries()) {
        const opened = await openOnce(build.binary, note);
        build.runs[index].push(opened);
        process.stderr.write(
          `run ${run}/${RUNS}, ${build.label}, ${note.label}: whole after ${opened.whole.toFixed(0)} ms, still at most ${opened.stall.toFixed(0)} ms, scroll ${opened.scroll.toFixed(0)} ms\n`,
        );
      }
    }
  }
  const ms = (values) => values.map((v) => v.toFixed(0).padStart(7)).join('');
  const lines = [`1 MB notes opened in a running window, ${RUNS} runs; load average ${loadBefore} before, ${os.loadavg()[0].toFixed(1)} after`];
  for (const [index, note] of NOTES.entries()) {
    lines.push('', `${note.label} (${(Buffer.byteLength(note.text) / 1e6).toFixed(2)} MB):`);
    for (const build of builds) {
      const runs = build.runs[index];
      const row = (name, key) => `    ${name.padEnd(34)}${ms(runs.map((r) => r[key]))} ms; median ${median(runs.map((r) => r[key])).toFixed(0)} ms`;
      lines.push(`  ${build.label}:`);
      lines.push(row('to its painted first screen', 'first'));
      lines.push(row('to its painted last line, editable', 'whole'));
      lines.push(row('the page still in between, at most', 'stall'));
      lines.push(row('a 1 px scroll in its middle', 'scroll'));
    }
  }
  process.stdout.write(`${lines.join('\n')}\n`);
}

await main();
