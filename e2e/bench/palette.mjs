// The command palette's file search as the user meets it, in the real binary over a vault of
// 100,000 notes: from the keystroke that completes a query to the frame that paints its hits.
// The palette waits 40 ms of quiet before it searches; the aim is under 50 ms beyond that. Next
// to it: the search command's round trip from the page (the back end's search and the IPC), and
// the same keystrokes with the glass blur set to 24 px and then to off, since a blurred backdrop
// is redrawn with every frame (where only a software renderer exists, the default look is plain
// and the window draws on the CPU; a chosen blur moves it to GL compositing, where it stays, so
// the figure with the blur off after it is GL's cost without the blur). Then the find bar's count
// per keystroke in an open note of 2 MB (aim: under 16 ms). A benchmark: it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/palette.mjs [--runs 15] [--notes 100000]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Sandbox, sleep, waitUntil } from '../support/index.mjs';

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

// Types the query into the palette's box as one keystroke would, then times until its hits are in
// the list and until the frames that paint them. The rows are watched, not polled: a chain of
// zero-delay timers holds back the page's own drawing where the CPU draws it. A row counts once
// its highlighted letters are the query's, so hits of the query before never do.
const TYPE_AND_TIME = `
  const [query, done] = arguments;
  const input = document.querySelector('.Omnibar input');
  const list = document.querySelector('.Omnibar [role="listbox"]');
  const letters = (text) => [...text.toLowerCase()].sort().join('');
  const wanted = letters(query);
  const first_hit = () => {
    const row = list.querySelector('[role="option"][id^="omni-file-"]');
    return row && letters([...row.querySelectorAll('mark')].map((mark) => mark.textContent).join(''));
  };
  let started = 0;
  const observer = new MutationObserver(() => {
    if (first_hit() !== wanted) return;
    observer.disconnect();
    const shown = performance.now() - started;
    // The next frame begins with the hits in it; the one after begins once it is drawn.
    requestAnimationFrame(() => {
      const begun = performance.now() - started;
      requestAnimationFrame(() => done([shown, begun, performance.now() - started]));
    });
  });
  observer.observe(list, { childList: true, subtree: true, characterData: true });
  started = performance.now();
  input.value = query;
  input.dispatchEvent(new Event('input', { bubbles: true }));
`;

const CLEAR = `
  const input = document.querySelector('.Omnibar input');
  input.value = '';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  return document.querySelectorAll('.Omnibar [role="option"][id^="omni-file-"]').length;
`;

// The search command alone, called from the page as the palette calls it.
const ROUND_TRIP = `
  const [vault_id, query, done] = arguments;
  const started = performance.now();
  window.__FENNOWICK_INTERNALS__
    .invoke('search_files', { vaultId: vault_id, query, limit: 50 })
    .then(() => done(performance.now() - started), (error) => done(String(error)));
`;

// One keystroke in the find bar: the action counts the matches in the open note's Markdown; the
// editor highlights the query once the bar has been quiet for 40 ms. The second figure runs to
// the frame that paints the current match (none when there are no matches).
const FIND_KEYSTROKE = `
  const [query, done] = arguments;
  const started = performance.now();
  window.__fennowick_automation.execute('find_in_file.set_query', query).then(() => {
    const counted = performance.now() - started;
    const count = document.querySelector('.FindInFileBar__count')?.textContent ?? '';
    if (!/ of /.test(count)) return done([counted, null, count]);
    const current = () =>
      document.querySelector('.NoteEditor__pane:not([hidden]) .find-match--selected')?.textContent.toLowerCase();
    const check = () => {
      if (current() !== query.toLowerCase()) return void requestAnimationFrame(check);
      requestAnimationFrame(() => done([counted, performance.now() - started, count]));
    };
    check();
  });
`;

// About 2 MB of prose in lines of a few sentences.
function largeNote() {
  const lines = [];
  let size = 0;
  for (let i = 0; size < 2_000_000; i++) {
    const line = `Line ${i}: the ${WORDS[i % 10]} for the ${WORDS[(i * 7) % 10]} review, with notes on the plan and its budget.`;
    lines.push(line);
    size += line.length + 1;
  }
  return `# Large note\n\n${lines.join('\n\n')}\n`;
}

const quantiles = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.round(fraction * (sorted.length - 1)))];
  return { median: median(sorted), p90: at(0.9), max: at(1) };
};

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
  // The first two warm the page's code paths.
  const keystrokes = async () => {
    const painted = [];
    const begun = [];
    const in_page = [];
    for (const [i, query] of queries.entries()) {
      await waitUntil(async () => (await app.execute(CLEAR)) === 0, { timeout: 5000 });
      // A cleared box searches the empty query at once (it keeps the index warm): its answer comes
      // in before the timed keystroke, as it does while a user thinks of what to type.
      await sleep(200);
      const [shown, frame, drawn] = await app.executeAsync(TYPE_AND_TIME, query);
      if (i < 2) continue;
      painted.push(drawn);
      begun.push(frame);
      in_page.push(shown);
    }
    return { painted: quantiles(painted), begun: median(begun), in_page: median(in_page) };
  };
  const report = (what, { painted, begun, in_page }) => {
    console.log(
      `  ${what}: keystroke to painted hits median ${painted.median.toFixed(1)} ms, p90 ${painted.p90.toFixed(1)} ms,` +
        ` max ${painted.max.toFixed(1)} ms (${DEBOUNCE_MS} ms of it the quiet time); hits in the page` +
        ` ${in_page.toFixed(1)} ms, their frame begun ${begun.toFixed(1)} ms; beyond the quiet time median` +
        ` ${(painted.median - DEBOUNCE_MS).toFixed(1)} ms (aim: under ${AIM_MS} ms)`,
    );
  };

  const shipped = await keystrokes();
  const trips = [];
  for (const query of queries) trips.push(await app.executeAsync(ROUND_TRIP, opened.ok.id, query));
  const numeric = trips.filter((trip) => typeof trip === 'number');
  if (numeric.length !== trips.length) throw new Error(`search_files failed: ${trips.find((trip) => typeof trip !== 'number')}`);

  const shippedLook = await app.execute('return document.documentElement.dataset.glass');
  await app.execute('return window.__fennowick_automation.execute("settings.set", { key: "glass_blur_px", value: 24 })');
  await waitUntil(async () => (await app.execute('return document.documentElement.dataset.glass')) === 'on', { timeout: 5000 });
  const chosen = await keystrokes();
  await app.execute('return window.__fennowick_automation.execute("settings.set", { key: "glass_blur_px", value: 0 })');
  await waitUntil(async () => (await app.execute('return document.documentElement.dataset.glass')) === 'off', { timeout: 5000 });
  const plain = await keystrokes();

  console.log(`Palette file search, ${NOTES} notes, ${RUNS} queries; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs.`);
  console.log(`  index warm-up after opening: ${warmMs} ms`);
  report(`default look on this machine (glass ${shippedLook})`, shipped);
  report('glass blur chosen (24 px)', chosen);
  report('glass blur off after it (still composited in GL)', plain);
  const trip = quantiles(numeric);
  console.log(
    `  search_files round trip from the page (back end search and IPC): median ${trip.median.toFixed(1)} ms, p90 ${trip.p90.toFixed(1)} ms`,
  );

  // The find bar over a large note.
  await app.execute('return window.__fennowick_automation.execute("omnibar.close")');
  const note = largeNote();
  fs.writeFileSync(path.join(vault, 'large-note.md'), note);
  const opening = Date.now();
  await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', {
    note_path: 'large-note.md',
    cleanup_if_missing: false,
  });
  const shown = await waitUntil(
    async () => (await app.execute('return document.querySelector(".NoteEditor__pane:not([hidden]) h1")?.textContent ?? null')) === 'Large note',
    { timeout: 120_000 },
  );
  if (!shown) throw new Error('the large note did not open');
  const openMs = Date.now() - opening;
  await app.execute('return window.__fennowick_automation.execute("find_in_file.open")');
  await app.waitForSelector('.FindInFileBar input');
  const typed = ['p', 'pl', 'pla', 'plan', 'plan ', 'plan a', 'plan an', 'plan and', 'zq', 'budget for'];
  const counts = [];
  const find_times = [];
  const highlight_times = [];
  for (const [i, query] of [...typed, ...typed].entries()) {
    const [ms, highlighted, count] = await app.executeAsync(FIND_KEYSTROKE, query);
    if (i < typed.length) continue;
    find_times.push(ms);
    if (highlighted !== null) highlight_times.push(highlighted);
    const shown = count.replace(/^\d+ of /, '') || 'none';
    counts.push(`"${query}": ${shown}, ${ms.toFixed(0)} / ${highlighted === null ? '-' : highlighted.toFixed(0)}`);
  }
  const find = quantiles(find_times);
  const highlight = quantiles(highlight_times);
  console.log(`Find in file, a note of ${(note.length / 1e6).toFixed(1)} MB opened in ${openMs} ms; ${typed.length} keystrokes.`);
  console.log(
    `  count per keystroke: median ${find.median.toFixed(1)} ms, p90 ${find.p90.toFixed(1)} ms, max ${find.max.toFixed(1)} ms (aim: under 16 ms)`,
  );
  console.log(
    `  to the painted highlights (40 ms of quiet first): median ${highlight.median.toFixed(1)} ms, p90 ${highlight.p90.toFixed(1)} ms`,
  );
  console.log(`  per keystroke (query: matches, ms to the count / to the highlights): ${counts.join('; ')}`);
} finally {
  await sandbox.dispose();
}
