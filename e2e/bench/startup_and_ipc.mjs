// Start-up time to the page's first script, and the round trip of a trivial command from the
// page. A benchmark: it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/startup_and_ipc.mjs [--runs 7] [--calls 1000]
//
// Process start: the app is launched through a two-line bash wrapper that writes
// $EPOCHREALTIME (wall clock, microseconds, no fork) and then execs the binary, so the stamp is
// the moment the app's exec begins: dynamic loading of GTK and WebKit counts, the driver's own
// start-up does not. /proc/<pid>/stat starttime is printed beside it as a check; it has only
// 10 ms ticks and marks the fork of the wrapper, a few ms earlier.
//
// First script: the page's first script is the inline script at the top of its document, which
// the parser runs as soon as it starts on the document. The legacy navigation timing
// `domLoading` (parser start, wall clock in ms) is the closest mark the page keeps of that
// moment; `performance.timeOrigin` (navigation start) and `domInteractive` (every classic
// script of the document has run) bracket it. The navigation entry's `responseEnd` is not used:
// for the app's own scheme WebKit reports it equal to domInteractive.

import fs from 'node:fs';
import path from 'node:path';

import { Sandbox, procStat } from '../support/index.mjs';

import { median, option } from './figures.mjs';

const RUNS = option('runs', 7);
const CALLS = option('calls', 1000);
const WARM_UP_CALLS = 50;
const CLOCK_TICKS = 100; // USER_HZ on Linux

// Nearest rank: the page clock ticks in whole ms, so no value between two ticks is made up.
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(q * sorted.length) - 1)];
}
const ms = (value) => `${value.toFixed(1).padStart(7)} ms`;

function bootEpochMs() {
  const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - uptime * 1000;
}

const PAGE_MARKS = `
  const timing = performance.timing;
  return {
    origin: performance.timeOrigin,
    domLoading: timing.domLoading,
    domInteractive: timing.domInteractive,
    loadEventEnd: timing.loadEventEnd,
  };
`;

const ROUND_TRIPS = `
  const [calls, warmUp, done] = arguments;
  const invoke = window.__FENNOWICK_INTERNALS__.invoke;
  (async () => {
    for (let i = 0; i < warmUp; i++) await invoke('get_window_target', {});
    const times = [];
    const started = performance.now();
    let last = started;
    for (let i = 0; i < calls; i++) {
      await invoke('get_window_target', {});
      const now = performance.now();
      times.push(now - last);
      last = now;
    }
    done({ times, total: last - started });
  })().catch((error) => done({ error: String(error) }));
`;

async function startRun(sandbox, wrapper, stampFile) {
  fs.rmSync(stampFile, { force: true });
  const requested = Date.now();
  const app = await sandbox.start({ binary: wrapper });
  const sessionReady = Date.now();
  const stamp = Number(fs.readFileSync(stampFile, 'utf8').trim()) * 1000;
  const stat = procStat(app.pid);
  const forked = stat ? bootEpochMs() + (stat.starttime / CLOCK_TICKS) * 1000 : NaN;
  const marks = await app.execute(PAGE_MARKS);
  const starting = app.outputTime('Fennowick starting');
  return {
    app,
    appBuilt: starting === null ? NaN : starting - stamp,
    navigationStart: marks.origin - stamp,
    firstScript: marks.domLoading - stamp,
    domInteractive: marks.domInteractive - stamp,
    loaded: marks.loadEventEnd - stamp,
    session: sessionReady - stamp,
    driverToStamp: stamp - requested,
    procStatOffset: stamp - forked,
  };
}

async function main() {
  const sandbox = Sandbox.create();
  const wrapper = path.join(sandbox.root, 'fennowick-stamped');
  const stampFile = path.join(sandbox.root, 'process-start');
  fs.writeFileSync(
    wrapper,
    `#!/bin/bash\nprintf '%s\\n' "$EPOCHREALTIME" > '${stampFile}'\nexec '${sandbox.binary}' "$@"\n`,
    { mode: 0o755 },
  );

  const runs = [];
  let ipc;
  try {
    for (let i = 0; i < RUNS; i++) {
      const run = await startRun(sandbox, wrapper, stampFile);
      if (i === RUNS - 1) {
        ipc = await run.app.executeAsync(ROUND_TRIPS, CALLS, WARM_UP_CALLS);
        if (ipc.error) throw new Error(`the round trips failed: ${ipc.error}`);
      }
      await run.app.stop();
      delete run.app;
      runs.push(run);
      process.stderr.write(`run ${i + 1}/${RUNS}: first script after ${run.firstScript.toFixed(1)} ms\n`);
    }
  } finally {
    await sandbox.dispose();
  }

  const column = (key) => runs.map((run) => run[key]);
  const lines = [];
  lines.push(`Fennowick start-up and command round trip (${sandbox.binary})`);
  lines.push(`${RUNS} runs under WebKitWebDriver on ${process.env.DISPLAY}; one data folder, so run 1 starts it empty.`);
  lines.push('');
  lines.push('Start-up, from the exec of the binary:');
  lines.push(`  run:              ${runs.map((_, i) => String(i + 1).padStart(6)).join('')}`);
  for (const [label, key] of [
    ['app built', 'appBuilt'],
    ['navigation start', 'navigationStart'],
    ['first script', 'firstScript'],
    ['dom interactive', 'domInteractive'],
    ['load event end', 'loaded'],
    ['session ready', 'session'],
  ]) {
    lines.push(`  ${label.padEnd(17)} ${column(key).map((v) => v.toFixed(0).padStart(6)).join('')}  ms`);
  }
  lines.push('');
  lines.push(`  median to the first script:   ${ms(median(column('firstScript')))}`);
  lines.push(`  median to the app built:      ${ms(median(column('appBuilt')))}   ("Fennowick starting" on standard output)`);
  lines.push(`  median to navigation start:   ${ms(median(column('navigationStart')))}`);
  lines.push(`  median to dom interactive:    ${ms(median(column('domInteractive')))}`);
  lines.push(
    `  check: /proc starttime (fork of the wrapper) lies ${median(column('procStatOffset')).toFixed(0)} ms before the stamp ` +
      '(10 ms ticks)',
  );
  lines.push('');
  const { times, total } = ipc;
  lines.push(`Command round trip, ${CALLS} sequential get_window_target from the page (after ${WARM_UP_CALLS} warm-up calls):`);
  lines.push(`  median ${ms(median(times))}   p95 ${ms(quantile(times, 0.95))}   max ${ms(Math.max(...times))}`);
  lines.push(`  mean   ${ms(total / CALLS)}   (total ${total.toFixed(0)} ms; the page clock ticks in whole ms,`);
  lines.push('          so median and p95 are whole ms and the mean is the finer figure)');
  process.stdout.write(`${lines.join('\n')}\n`);
}

await main();
