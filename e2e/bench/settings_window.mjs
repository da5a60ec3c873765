// The Settings window in the real binary: asking for it until it is interactive (aim: under
// 1.15 x a document window's start, asked for the same way in the same run), and the search's
// time per keystroke over the whole catalogue, from the typed character to the painted results.
// A benchmark: it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/settings_window.mjs [--runs 9]
//
// Start: from the command sent in the first window ("open_new_window", "open_settings_window")
// to the new window's page being visible with its interactive content: the app shell's launcher
// for a document window, the tab content for Settings. Both times are on the shared wall clock
// (`performance.timeOrigin` plus the page's own marks). The new page is watched from the first
// moment the driver can run a script in it; a run where it was interactive by then gives only an
// upper bound and is left out of the medians. The two kinds alternate which goes first.

import { Sandbox, sleep, waitUntil } from '../support/index.mjs';

import { median, option } from './figures.mjs';

const RUNS = option('runs', 9);
const QUERIES = ['font', 'heading color', 'autosave', 'zoom', 'ctrl', 'theme', 'code block'];

const INTERACTIVE = {
  document: `document.querySelector('.AppShell__launcher, .AppShell__workspace') !== null && document.querySelector('.AppShell__startup') === null`,
  settings: `document.querySelector('.SettingsTabContent') !== null`,
};

const watch = (ready) => `
  if (location.protocol !== 'fennowick:') return null;
  if (window.__bench) return window.__bench;
  const ready = () => (${ready}) && document.visibilityState === 'visible';
  const marks = { late: ready(), interactive: ready() ? performance.now() : null, origin: performance.timeOrigin };
  window.__bench = marks;
  const check = () => {
    if (marks.interactive === null && ready()) marks.interactive = performance.now();
  };
  new MutationObserver(check).observe(document, { subtree: true, childList: true, attributes: true });
  document.addEventListener('visibilitychange', check);
  return marks;
`;

const quantiles = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.round(fraction * (sorted.length - 1)))];
  return { median: median(sorted), p90: at(0.9), max: at(1) };
};

// Opens one window from the first and times it; closes it again.
async function timeOpen(app, first, kind) {
  await app.driver.switchTo().window(first);
  const before = new Set(await app.driver.getAllWindowHandles());
  const asked = await app.execute(`
    const [command] = arguments;
    const at = Date.now();
    window.__FENNOWICK_INTERNALS__.invoke(command, {});
    return at;`, kind === 'settings' ? 'open_settings_window' : 'open_new_window');
  const handle = await waitUntil(
    async () => (await app.driver.getAllWindowHandles()).find((candidate) => !before.has(candidate)),
    { timeout: 15000, interval: 5 },
  );
  if (!handle) throw new Error(`no ${kind} window appeared`);
  await app.driver.switchTo().window(handle);
  const script = watch(INTERACTIVE[kind]);
  if (!(await waitUntil(() => app.execute(script).catch(() => null), { timeout: 15000, interval: 5 }))) {
    throw new Error(`the ${kind} window never answered`);
  }
  const marks = await waitUntil(
    async () => {
      const current = await app.execute('return window.__bench');
      return current.interactive !== null ? current : null;
    },
    { timeout: 15000, interval: 10 },
  );
  if (!marks) throw new Error(`the ${kind} window did not become interactive`);
  const label = await app.execute('return window.__FENNOWICK_INTERNALS__.metadata.current_window.label');
  await app.execute(
    `setTimeout(() => window.__FENNOWICK_INTERNALS__.invoke('plugin:window|destroy', { label: arguments[0] }), 0)`,
    label,
  );
  await waitUntil(async () => !(await app.driver.getAllWindowHandles()).includes(handle), { timeout: 10000 });
  return { ms: marks.origin + marks.interactive - asked, late: marks.late };
}

// Types each query one character at a time into the search field; each keystroke is timed from
// its input event to the frame after the results have rendered.
const TYPE_QUERIES = `
  const [queries, done] = arguments;
  const field = document.querySelector('input[aria-label="Search settings"]');
  const times = [];
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const set = (value) => {
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  (async () => {
    for (const query of queries) {
      for (let length = 1; length <= query.length; length++) {
        await frame();
        const started = performance.now();
        set(query.slice(0, length));
        await frame();
        await new Promise((resolve) => setTimeout(resolve, 0));
        times.push(performance.now() - started);
      }
      set('');
      await frame();
    }
    done({ times });
  })();
`;

const sandbox = Sandbox.create();
const lines = [];
try {
  const app = await sandbox.start();
  await app.waitForSelector('.AppShell__launcher');
  const first = await app.driver.getWindowHandle();
  const runs = { document: [], settings: [] };
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 === 0 ? ['document', 'settings'] : ['settings', 'document'];
    for (const kind of order) {
      runs[kind].push(await timeOpen(app, first, kind));
      await sleep(200);
    }
    process.stderr.write(
      `run ${run + 1}/${RUNS}: document ${runs.document.at(-1).ms.toFixed(0)} ms, settings ${runs.settings.at(-1).ms.toFixed(0)} ms\n`,
    );
  }

  // The search, in a Settings window of its own.
  await app.driver.switchTo().window(first);
  await app.execute(`window.__FENNOWICK_INTERNALS__.invoke('open_settings_window', {})`);
  const handle = await waitUntil(
    async () => (await app.driver.getAllWindowHandles()).find((candidate) => candidate !== first),
    { timeout: 15000 },
  );
  await app.driver.switchTo().window(handle);
  await app.waitForPage();
  await app.waitForSelector('.SettingsTabContent');
  const { times } = await app.executeAsync(TYPE_QUERIES, QUERIES);
  await app.stop();

  lines.push(`Fennowick Settings window (${sandbox.binary})`);
  lines.push('');
  lines.push(`Asked for until interactive, ${RUNS} runs each, alternating which goes first (ms):`);
  for (const kind of ['document', 'settings']) {
    lines.push(`  ${kind.padEnd(9)} ${runs[kind].map((r) => `${r.ms.toFixed(0)}${r.late ? '*' : ''}`.padStart(7)).join('')}`);
  }
  const doc = median(runs.document.filter((r) => !r.late).map((r) => r.ms));
  const settings = median(runs.settings.filter((r) => !r.late).map((r) => r.ms));
  lines.push(`  median: document window ${doc?.toFixed(0)} ms, Settings window ${settings?.toFixed(0)} ms`);
  if (doc && settings) {
    lines.push(`  Settings / document window: ${(settings / doc).toFixed(2)} (aim: under 1.15)`);
  }
  lines.push('  * interactive before the page could be watched: an upper bound, left out of the medians');
  lines.push('');
  const q = quantiles(times);
  lines.push(
    `Search per keystroke over the whole catalogue, ${times.length} keystrokes (${QUERIES.map((x) => `"${x}"`).join(', ')}),` +
      ' input to the frame after the results render:',
  );
  lines.push(`  median ${q.median.toFixed(1)} ms, p90 ${q.p90.toFixed(1)} ms, max ${q.max.toFixed(1)} ms`);
} finally {
  await sandbox.dispose();
}
process.stdout.write(`${lines.join('\n')}\n`);
