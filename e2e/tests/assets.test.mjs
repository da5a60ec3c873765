import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { startApp, waitUntil } from '../support/index.mjs';
import { PIXEL, loadImage } from '../support/images.mjs';
import { pingWindow, viewableWindows } from '../support/x11.mjs';

// A command's answer while a large file streams to the page: far below the seconds that reading
// the file whole and copying it on the main thread took, above a busy machine's scheduling noise.
const COMMAND_LIMIT_MS = 100;
// Every ping of the main thread, the slowest included (the bound the other channel tests use).
const MAIN_THREAD_LIMIT_MS = 1000;
const MB = 1024 * 1024;
// The largest image the asset scheme serves (kInlineImageLimit): decoding a larger one would hold
// the page for seconds, so it is refused.
const IMAGE_LIMIT_MB = 32;

// A PNG of one pixel that carries a private chunk of `megabytes` before its pixel data, as a hole
// in the file. Decoders skip such a chunk, but the image has not loaded until all of it arrived.
function writeSparseImage(file, megabytes) {
  const length = megabytes * MB;
  const signatureAndHeader = PIXEL.subarray(0, 33);
  const chunk = Buffer.alloc(8);
  chunk.writeUInt32BE(length, 0);
  chunk.write('prVt', 4, 'latin1');
  // The chunk's checksum is not computed: a decoder drops a private chunk whose checksum fails.
  const rest = Buffer.concat([Buffer.alloc(4), PIXEL.subarray(33)]);
  const fd = fs.openSync(file, 'w');
  fs.writeSync(fd, Buffer.concat([signatureAndHeader, chunk]), 0, 41, 0);
  fs.writeSync(fd, rest, 0, rest.length, 41 + length);
  fs.closeSync(fd);
}

// Starts loading the image and keeps it, with its outcome, on the page.
const START_LOADING = `
  const image = new Image();
  window.__loading = { image, outcome: null };
  image.onload = () => (window.__loading.outcome = 'load');
  image.onerror = () => (window.__loading.outcome = 'error');
  image.src = arguments[0];
`;

// Calls a command over and over for `duration` ms: every call's time (a call still unanswered at
// the end counts with the time it has waited).
const CALL_REPEATEDLY = `
  const [duration, done] = arguments;
  const internals = window.__FENNOWICK_INTERNALS__;
  (async () => {
    const calls = [];
    const started = performance.now();
    const end = new Promise((resolve) => setTimeout(resolve, duration));
    while (performance.now() - started < duration) {
      const before = performance.now();
      await Promise.race([internals.invoke('get_window_target', {}), end]);
      calls.push(performance.now() - before);
    }
    done(calls);
  })();
`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test('large files stream to the page while commands are answered at once', async (t) => {
  const app = await startApp(t);
  await app.waitForVisible();
  const vault = fs.realpathSync(app.sandbox.folder('vaults', 'big'));
  writeSparseImage(path.join(vault, 'whole.png'), 4);
  writeSparseImage(path.join(vault, 'huge.png'), 300);
  const opened = await app.invoke('open_vault', { args: { vault_path: vault } });
  assert.ok(opened.ok, JSON.stringify(opened));
  const base = `fennowick-asset://vault/${opened.ok.id}`;

  await t.test('a file of some megabytes arrives whole', async () => {
    assert.equal(await loadImage(app, `${base}/whole.png`), 'load');
  });

  await t.test('an image too large to decode at once is refused, never streamed', async () => {
    assert.equal(await loadImage(app, `${base}/huge.png`), 'error');
  });

  // The page that loads the file takes the file's blocks on the same channel as its commands; the
  // back end's part is that every other window's commands, and the main loop, go on meanwhile.
  await t.test("while the largest image streams to one window, another window's commands are answered at once", async () => {
    const main = await app.driver.getWindowHandle();
    assert.deepEqual(await app.invoke('open_new_window', {}), { ok: null });
    const other = await waitUntil(async () => (await app.driver.getAllWindowHandles()).find((handle) => handle !== main));
    assert.ok(other, 'a second window opened');
    await app.driver.switchTo().window(other);
    await app.waitForPage();
    await app.waitForSelector('.AppShell__launcher');
    const [window] = viewableWindows(app);

    const stream_and_measure = async (file) => {
      await app.driver.switchTo().window(main);
      await app.execute(START_LOADING, `${base}/${file}`);
      await app.driver.switchTo().window(other);
      const pings = pingWindow(app, window, { duration: 2000 });
      const calls = await app.executeAsync(CALL_REPEATEDLY, 2000);
      const { answered, slowest } = await pings;
      await app.driver.switchTo().window(main);
      const outcome = await app.execute('const { image, outcome } = window.__loading; image.src = ""; return outcome;');
      t.diagnostic(
        `${file}: ${calls.length} commands while the file streamed, median ${median(calls).toFixed(1)} ms, ` +
          `slowest ${Math.max(...calls).toFixed(1)} ms; ${answered} pings, the slowest ${slowest} ms`,
      );
      return { outcome, calls, slowest };
    };
    const held_up = ({ calls, slowest }) => calls.length < 3 || median(calls) >= COMMAND_LIMIT_MS || slowest >= MAIN_THREAD_LIMIT_MS;
    // A file read or copied on the main thread holds it up on every try; a busy machine's scheduling
    // (the X server starved for a moment) on one try now and then. Each try streams a file of its
    // own, which no cache holds.
    let figures;
    for (let attempt = 1; attempt <= 3; attempt++) {
      const file = `big${attempt}.png`;
      // As large as an image may be, less the picture around the chunk.
      writeSparseImage(path.join(vault, file), IMAGE_LIMIT_MB - 1);
      figures = await stream_and_measure(file);
      // Still streaming, or (on a fast machine) just arrived whole: never refused.
      assert.notEqual(figures.outcome, 'error');
      if (!held_up(figures)) break;
    }
    const { calls, slowest } = figures;
    assert.ok(calls.length >= 3, `only ${calls.length} commands were answered while the file streamed`);
    assert.ok(median(calls) < COMMAND_LIMIT_MS, `commands took ${median(calls)} ms while the file streamed`);
    assert.ok(slowest < MAIN_THREAD_LIMIT_MS, `the main thread was held up ${slowest} ms`);
  });
});
