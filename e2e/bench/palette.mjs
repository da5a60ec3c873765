// The command palette's file search as the user meets it, in the real binary over a vault of
// 100,000 notes: from the keystroke that completes a query to the frame that paints its hits.
// The palette waits 40 ms of quiet before it searches; the aim is under 50 ms beyond that. A
// benchmark: it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/palette.mjs [--runs 15] [--notes 100000]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Sandbox, waitUntil } from '../support/index.mjs';

import { median, option } from './figures.mjs';

const RUNS = option('runs', 15);
const NOTES = option('notes', 100_000);
const DEBOUNCE_MS = 40;
const AIM_MS = 50;

const WORDS = ['plan', 'meeting', 'journal', 'budget', 'roadmap', 'retro', 'design', 'review', 'notes', 'ideas'];

function writeVault(folder) {
  const made = new Set();
  for (let i = 0; i < NOTES; i++) {
    const area = path.join(folder, WORDS[i % 10], `${WORDS[(i >> 4) % 10]}-${i % 97}`);
    if (!made.has(area)) fs.mkdirSync(area, { recursive: true });
    made.add(area);
    fs.writeFileSync(path.join(area, `${WORDS[(i >> 8) % 10]}-${i}.md`), '');
  }
}

// Types the query into the palette's box as one keystroke would, then times until a frame has
// been painted with file hits in the list.
const TYPE_AND_TIME = `
  const [query, done] = arguments;
  const input = document.querySelector('.Omnibar input');
  const rows = () => document.querySelectorAll('.Omnibar [role="option"][id^="omni-file-"]').length;
  const started = performance.now();
  input.value = query;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  // The rows are checked after every task; the hits count once the next frame has painted them.
  const check = () => {
    if (rows() === 0) return void setTimeout(check, 0);
    const shown = performance.now() - started;
    requestAnimationFrame(() => done([shown, performance.now() - started]));
  };
  setTimeout(check, 0);
`;

const CLEAR = `
  const input = document.querySelector('.Omnibar input');
  input.value = '';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  return document.querySelectorAll('.Omnibar [role="option"][id^="omni-file-"]').length;
`;

const sandbox = await Sandbox.create();
try {
  const vault = fs.realpathSync(sandbox.folder('vaults', 'large'));
  writeVault(vault);
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  const opened = await app.invoke('open_vault', { args: { vault_path: vault } });
  if (!opened.ok) throw new Error(JSON.stringify(opened));
  await app.execute('return window.__fennowick_automation.execute("vault.select", arguments[0])', opened.ok.id);
  await app.waitForSelector('.AppShell__workspace');
  await app.execute('return window.__fennowick_automation.execute("ui.close_vault_dashboard")');
  await app.execute('return window.__fennowick_automation.execute("omnibar.open")');
  await app.waitForSelector('.Omnibar input');
  // Opening warms the index; this waits until it is built.
  const built = Date.now();
  await app.invoke('search_files', { vaultId: opened.ok.id, query: '', limit: 50 });
  const warmMs = Date.now() - built;

  const queries = Array.from({ length: RUNS + 2 }, (_, i) => `${WORDS[i % 10].slice(0, 3)}${WORDS[(i + 3) % 10][0]}${i % 10}`);
  const times = [];
  const in_page = [];
  for (const [i, query] of queries.entries()) {
    await waitUntil(async () => (await app.execute(CLEAR)) === 0, { timeout: 5000 });
    const [shown, painted] = await app.executeAsync(TYPE_AND_TIME, query);
    if (i >= 2) {
      // The first two warm the page's code paths.
      times.push(painted);
      in_page.push(shown);
    }
  }
  times.sort((a, b) => a - b);
  const at = (fraction) => times[Math.min(times.length - 1, Math.round(fraction * (times.length - 1)))];
  const typical = median(times);
  console.log(`Palette file search, ${NOTES} notes, ${RUNS} queries; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs.`);
  console.log(`  index warm-up after opening: ${warmMs} ms`);
  console.log(
    `  keystroke to painted hits: median ${typical.toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${at(1).toFixed(1)} ms` +
      ` (of which ${DEBOUNCE_MS} ms is the quiet time)`,
  );
  console.log(`  keystroke to hits in the page (before the frame): median ${median(in_page).toFixed(1)} ms`);
  console.log(
    `  beyond the quiet time: median ${(typical - DEBOUNCE_MS).toFixed(1)} ms, p90 ${(at(0.9) - DEBOUNCE_MS).toFixed(1)} ms` +
      ` (aim: under ${AIM_MS} ms)`,
  );
} finally {
  await sandbox.dispose();
}
