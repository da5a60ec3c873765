// The Markdown editor in the real web view, next to a bare GTK + WebKitGTK window. A benchmark:
// it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/editor.mjs [--runs 7] [--keys 60] [--settle 10] [--reads 5]
//
// Cold start, alternating in one run: `fennowick note.md` (a typical note of about 3 KB) from
// the exec of the binary to the note's first painted text, and the peer `bare_window.c` (one
// window, one web view, a one-line page) from its exec to its load-finished. Both are started
// through a bash wrapper that writes $EPOCHREALTIME and then execs, so dynamic loading counts.
// The app runs under WebKitWebDriver (its automation session is set up during the start, a cost
// the peer does not pay). Painted: the first animation frame after the note's text is in the
// editor has run and the task after it (the frame's paint is done by then). A run where the text
// was up before the page could be watched gives only an upper bound and is left out.
//
// Large note: a 1 MB note (10,000 paragraphs) opened in the running window (`note.open`) to its
// first painted text, then to the first frame that paints its last line in an editable note, with
// the longest time between two frames from the one to the other (how long the page stood still
// while the whole note was read); beside it, in each run, the bare window loading the same note as
// plain editable HTML paragraphs from its exec to its load-finished, less its one-line page's time
// (what the web view alone takes to lay the note out); then the caret goes to its end and keys are typed one at a time, each
// timed in the page from its keydown event to the end of the frame that shows its character;
// then Ctrl+S, timed until the file holds the typed text.
//
// Memory: the proportional set size (PSS, /proc/<pid>/smaps_rollup) summed over all processes
// of each (the app's UI, web and network processes; the peer's the same), in the last run: with
// the typical note, then with the 1 MB note open in the app's one window, then after the keys and
// the save; the peer with its one-line page, and again holding the 1 MB note as plain editable
// HTML paragraphs (what the web view alone needs for the note: no script, no editor). A page's
// memory swings by hundreds of MB with when its garbage is collected and returned, so each
// figure is read --reads times a second apart after --settle seconds without work, and the
// median is the figure. The PSS of library pages is shared with every process mapping them, also
// other programs' web views on the same machine (the bare page's web process read 17 to 74 MB of
// them from one run to the next), so the anonymous memory, private to each process, is summed
// beside it.

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import webdriver from 'selenium-webdriver';

import { E2E_DIR, Sandbox, childrenOf, sleep, waitUntil } from '../support/index.mjs';

import { AFTER_PAINT, OPEN_LARGE_NOTE, median, option } from './figures.mjs';
import { NOTE_MARK, typicalNote } from './notes.mjs';

const { Key } = webdriver;

const RUNS = option('runs', 7);
const KEYS = option('keys', 60);
const SETTLE_S = option('settle', 10);
const READS = option('reads', 5);
const PEER_SOURCE = path.join(E2E_DIR, 'bench', 'bare_window.c');
const BIG_LAST = 'Paragraph 10000 ';
const BIG_FIRST = 'Paragraph 1 of';

const ms = (value) => (value === null || value === undefined || Number.isNaN(value) ? '     -' : value.toFixed(0).padStart(6));
const mb = (kib) => `${(kib / 1024).toFixed(1).padStart(7)} MB`;

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(q * sorted.length) - 1)];
}

function bigNote() {
  const lines = [];
  for (let i = 1; i <= 10000; i++) lines.push(`Paragraph ${i} of the large note, with enough words to make the whole about one megabyte long.`);
  return `# Large note\n\n${lines.join('\n\n')}\n`;
}

// The same note as the web view shows it without the app: its paragraphs as editable HTML.
function bigNoteHtml() {
  const paragraphs = bigNote()
    .split('\n\n')
    .slice(1)
    .map((line) => `<p>${line.trim()}</p>`);
  return `<!doctype html><div contenteditable="true"><h1>Large note</h1>${paragraphs.join('')}</div>`;
}

function stampedWrapper(folder, name, binary, stampFile) {
  const wrapper = path.join(folder, name);
  fs.writeFileSync(wrapper, `#!/bin/bash\nprintf '%s\\n' "$EPOCHREALTIME" > '${stampFile}'\nexec '${binary}' "$@"\n`, { mode: 0o755 });
  return wrapper;
}

const readStamp = (stampFile) => Number(fs.readFileSync(stampFile, 'utf8').trim()) * 1000;

function compilePeer(folder) {
  const binary = path.join(folder, 'bare_window');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1']).toString().trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', binary, PEER_SOURCE, ...flags], { stdio: ['ignore', 'ignore', 'pipe'] });
  return binary;
}

// The process and every process below it.
function processTree(pid) {
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const child of childrenOf(tree[i])) tree.push(child.pid);
  return tree;
}

function pssOf(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    return { pid, comm, pss: field('Pss'), anon: field('Pss_Anon'), file: field('Pss_File') };
  } catch {
    return null;
  }
}

const memoryOf = (pid) => processTree(pid).map(pssOf).filter(Boolean);
const summed = (processes) => processes.reduce((sum, p) => sum + p.pss, 0);

// After the settle time, READS reads a second apart: the read with the median sum, and the range.
async function settledMemory(pid) {
  await sleep(SETTLE_S * 1000);
  const reads = [];
  for (let i = 0; i < READS; i++) {
    if (i > 0) await sleep(1000);
    reads.push(memoryOf(pid));
  }
  const sorted = [...reads].sort((a, b) => summed(a) - summed(b));
  return { processes: sorted[(sorted.length - 1) >> 1], low: summed(sorted[0]), high: summed(sorted.at(-1)) };
}

// Runs as soon as the page answers: when the note's text is first in the editor and painted.
const WATCH_TEXT = `
  const needle = arguments[0];
  if (location.protocol !== 'fennowick:') return null;
  if (window.__bench) return window.__bench;
  const has_text = () =>
    [...document.querySelectorAll('.NoteEditor__pane:not([hidden]) .ProseMirror')].some((e) => e.textContent.includes(needle));
  const marks = { late: has_text(), text: null, painted: null };
  window.__bench = marks;
  ${AFTER_PAINT}
  const check = () => {
    if (marks.text !== null || !has_text()) return;
    marks.text = performance.timeOrigin + performance.now();
    observer.disconnect();
    after_paint(() => (marks.painted = performance.timeOrigin + performance.now()));
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { subtree: true, childList: true, characterData: true });
  check();
  return marks;
`;

// Times every key from its keydown to the end of the frame that shows the change it made.
const TIME_KEYS = `
  const editor = document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
  ${AFTER_PAINT}
  const times = (window.__key_times = []);
  let pending = null;
  document.addEventListener('keydown', (event) => { pending = event.timeStamp; }, true);
  new MutationObserver(() => {
    if (pending === null) return;
    const start = pending;
    pending = null;
    after_paint(() => times.push(performance.now() - start));
  }).observe(editor, { subtree: true, childList: true, characterData: true });
  return true;
`;

async function appRun(sandbox, wrapper, stampFile, bigFile, measureMemory) {
  fs.rmSync(stampFile, { force: true });
  const app = await sandbox.start({ binary: wrapper, args: ['notes/note.md'], waitForPage: false });
  try {
    const stamp = readStamp(stampFile);
    await waitUntil(() => app.execute(WATCH_TEXT, NOTE_MARK).catch(() => null), { timeout: 20000, interval: 10 });
    const marks = await waitUntil(
      async () => {
        const current = await app.execute('return window.__bench');
        return current && current.painted !== null ? current : null;
      },
      { timeout: 30000, interval: 20 },
    );
    if (!marks) throw new Error('the note was not painted');
    const run = { late: marks.late, painted: marks.painted - stamp, text: marks.text - stamp };
    if (measureMemory) run.memoryNote = await settledMemory(app.pid);

    const opened = await app.executeAsync(OPEN_LARGE_NOTE, 'big.md', BIG_LAST, BIG_FIRST);
    if (opened.error) throw new Error(`the large note did not open: ${opened.error}`);
    run.big = opened;
    // Let the cover leave and the pane settle before typing.
    await waitUntil(() => app.execute("return document.querySelector('.EditorLoading, .EditorSwitchSkeleton') === null"), { timeout: 10000 });
    if (measureMemory) run.memoryBig = await settledMemory(app.pid);
    await app.execute(`document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror').focus(); return true`);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
    await app.execute(TIME_KEYS);
    for (let i = 0; i < KEYS; i++) {
      await app.driver.actions().sendKeys(String.fromCharCode(97 + (i % 26))).perform();
      await waitUntil(() => app.execute('return window.__key_times.length').then((n) => n > i), { timeout: 5000, interval: 5 });
    }
    run.keys = await app.execute('return window.__key_times');
    // Saving the edited note: from Ctrl+S to its text on disk.
    const typed = Array.from({ length: KEYS }, (_, i) => String.fromCharCode(97 + (i % 26))).join('');
    const saveStarted = performance.now();
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
    const saved = await waitUntil(() => fs.readFileSync(bigFile, 'utf8').includes(`long.${typed}\n`), { timeout: 60000, interval: 5 });
    run.save = saved ? performance.now() - saveStarted : null;
    if (measureMemory) run.memoryEdited = await settledMemory(app.pid);
    return run;
  } finally {
    await app.stop();
  }
}

function peerRun(wrapper, stampFile, env, { stay = false, page = null } = {}) {
  fs.rmSync(stampFile, { force: true });
  const args = [...(stay ? ['--stay'] : []), ...(page ? ['--page', page] : [])];
  const child = spawn(wrapper, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  child.stderr.on('data', (chunk) => (err += chunk));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the bare window did not load: ${err}`));
    }, 30000);
    const loaded = async () => {
      clearTimeout(timer);
      const at = Number(/loaded (\d+(?:\.\d+)?)/.exec(out)[1]);
      const result = { loaded: at - readStamp(stampFile) };
      if (stay) {
        result.memory = await settledMemory(child.pid);
        child.kill('SIGTERM');
      }
      resolve(result);
    };
    child.stdout.on('data', () => {
      if (/loaded \d/.test(out)) loaded().catch(reject);
    });
    child.on('error', reject);
  });
}

async function main() {
  const load_before = os.loadavg()[0].toFixed(1);
  const sandbox = Sandbox.create();
  const tools = sandbox.folder('tools');
  const notes = sandbox.folder('notes');
  fs.writeFileSync(path.join(notes, 'note.md'), typicalNote());
  fs.writeFileSync(path.join(notes, 'big.md'), bigNote());
  const bigHtml = path.join(tools, 'big.html');
  fs.writeFileSync(bigHtml, bigNoteHtml());
  const stampFile = path.join(tools, 'process-start');
  const appWrapper = stampedWrapper(tools, 'fennowick-stamped', sandbox.binary, stampFile);
  const peerBinary = compilePeer(tools);
  const peerWrapper = stampedWrapper(tools, 'bare-stamped', peerBinary, stampFile);
  const env = sandbox.env();

  const apps = [];
  const peers = [];
  const bigPeers = [];
  let peerMemory = null;
  let floorMemory = null;
  try {
    for (let i = 0; i < RUNS; i++) {
      const last = i === RUNS - 1;
      const peer = await peerRun(peerWrapper, stampFile, env, { stay: last });
      peers.push(peer);
      bigPeers.push(await peerRun(peerWrapper, stampFile, env, { page: bigHtml }));
      if (peer.memory) peerMemory = peer.memory;
      fs.writeFileSync(path.join(notes, 'big.md'), bigNote());
      const app = await appRun(sandbox, appWrapper, stampFile, path.join(notes, 'big.md'), last);
      apps.push(app);
      process.stderr.write(
        `run ${i + 1}/${RUNS}: note painted ${app.late ? 'before' : 'after'} ${app.painted.toFixed(0)} ms, bare window loaded after ${peer.loaded.toFixed(0)} ms, ` +
          `1 MB note painted after ${app.big.whole.toFixed(0)} ms\n`,
      );
      await sleep(100);
    }
    floorMemory = (await peerRun(peerWrapper, stampFile, env, { stay: true, page: bigHtml })).memory;
  } finally {
    await sandbox.dispose();
  }

  const timed = apps.filter((run) => !run.late);
  const appMedian = median(timed.map((r) => r.painted));
  const peerMedian = median(peers.map((r) => r.loaded));
  const lines = [];
  lines.push(
    `Fennowick editor in the real web view (${sandbox.binary}), ${RUNS} runs alternating with a bare GTK + WebKitGTK window; ` +
      `load average ${load_before} before, ${os.loadavg()[0].toFixed(1)} after`,
  );
  lines.push('');
  lines.push('Cold start, ms after the exec of the binary:');
  lines.push(`  run:                        ${apps.map((_, i) => String(i + 1).padStart(6)).join('')}`);
  lines.push(`  bare window load-finished   ${peers.map((r) => ms(r.loaded)).join('')}`);
  lines.push(`  note text in the editor     ${apps.map((r) => ms(r.text)).join('')}`);
  lines.push(`  note text painted           ${apps.map((r) => ms(r.painted)).join('')}`);
  lines.push(
    `  median: note painted ${ms(appMedian).trim()} ms, bare window ${ms(peerMedian).trim()} ms: ` +
      `${appMedian !== null && peerMedian ? (appMedian / peerMedian).toFixed(2) : '-'}x the bare window (aim: at most 0.85x)`,
  );
  if (timed.length < apps.length) lines.push(`  ${apps.length - timed.length} run(s) had the text up before the page could be watched: left out of the median`);
  lines.push('');
  const big = apps.map((r) => r.big.whole);
  const bigFirst = apps.map((r) => r.big.first);
  lines.push(`1 MB note (${(Buffer.byteLength(bigNote()) / 1e6).toFixed(2)} MB, 10,001 text blocks) opened in the window:`);
  lines.push(`  to its painted first screen:        ${bigFirst.map((v) => ms(v)).join('')} ms; median ${ms(median(bigFirst)).trim()} ms (aim: under 1000 ms)`);
  lines.push(`  to its painted last line, editable: ${big.map((v) => ms(v)).join('')} ms; median ${ms(median(big)).trim()} ms`);
  const stalls = apps.map((r) => r.big.stall);
  lines.push(`  the page still in between, at most: ${stalls.map((v) => ms(v)).join('')} ms; median ${ms(median(stalls)).trim()} ms (the longest time between two frames)`);
  const bigPeer = bigPeers.map((r) => r.loaded);
  const htmlCost = bigPeers.map((r, i) => r.loaded - peers[i].loaded);
  lines.push(`  bare window, the note as plain HTML:  ${bigPeer.map((v) => ms(v)).join('')} ms from its exec to load-finished; median ${ms(median(bigPeer)).trim()} ms`);
  lines.push(
    `  of which the note's HTML, beyond the one-line page: median ${ms(median(htmlCost)).trim()} ms; ` +
      `the editable whole note at ${(median(big) / median(htmlCost)).toFixed(1)}x that`,
  );
  const keys = apps.flatMap((r) => r.keys);
  lines.push(`Keystrokes at its end, keydown to the painted frame (${keys.length} keys over ${apps.length} runs):`);
  lines.push(
    `  median ${median(keys).toFixed(1)} ms, p95 ${quantile(keys, 0.95).toFixed(1)} ms, max ${Math.max(...keys).toFixed(1)} ms (aim: p95 under 16 ms)`,
  );
  const saves = apps.map((r) => r.save);
  lines.push(`Saving it after those keys (Ctrl+S to its text on disk): ${saves.map((v) => ms(v)).join('')} ms; median ${ms(median(saves.filter((v) => v !== null))).trim()} ms`);
  lines.push('');
  const { memoryNote, memoryBig, memoryEdited } = apps.at(-1);
  lines.push(
    `Memory, PSS summed over all processes (smaps_rollup), the median of ${READS} reads a second apart after ${SETTLE_S} s without work (range in brackets):`,
  );
  const describe = ({ processes, low, high }) =>
    `${mb(summed(processes)).trim()} (${(low / 1024).toFixed(0)}-${(high / 1024).toFixed(0)}): ` +
    processes.map((p) => `${p.comm} ${mb(p.pss).trim()} (anon ${mb(p.anon).trim()})`).join(', ');
  const total = (memory) => summed(memory.processes);
  const anon = (memory) => memory.processes.reduce((sum, p) => sum + p.anon, 0);
  lines.push(`  Fennowick with the typical note:       ${describe(memoryNote)}`);
  lines.push(`  Fennowick with the 1 MB note open:     ${describe(memoryBig)}`);
  lines.push(`  the same after the keys and the save:  ${describe(memoryEdited)}`);
  lines.push(`  bare window, one-line page:            ${describe(peerMemory)}`);
  lines.push(`  bare window, the note as plain HTML:   ${describe(floorMemory)}`);
  lines.push(
    `  ratio ${(total(memoryBig) / total(peerMemory)).toFixed(2)}x the bare window (aim: at most 1.2x); ` +
      `the typical note ${(total(memoryNote) / total(peerMemory)).toFixed(2)}x; the note as plain HTML ${(total(floorMemory) / total(peerMemory)).toFixed(2)}x`,
  );
  lines.push(
    `  anonymous memory alone: ${mb(anon(memoryBig)).trim()} with the 1 MB note against ${mb(anon(peerMemory)).trim()}, ` +
      `${(anon(memoryBig) / anon(peerMemory)).toFixed(2)}x; the typical note ${(anon(memoryNote) / anon(peerMemory)).toFixed(2)}x; ` +
      `the note as plain HTML ${(anon(floorMemory) / anon(peerMemory)).toFixed(2)}x`,
  );
  process.stdout.write(`${lines.join('\n')}\n`);
}

await main();
