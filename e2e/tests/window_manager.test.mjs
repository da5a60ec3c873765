// What needs a window manager: minimising. Openbox runs for these tests only.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sandboxFor, sleep, waitUntil } from '../support/index.mjs';
import { minimise, startWindowManager, viewableWindows, windowState } from '../support/x11.mjs';

test('showing a minimised window leaves it minimised; a later launch brings it back', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const app = await sandbox.start();
  await app.waitForVisible();
  const [window] = viewableWindows(app);
  assert.ok(window, 'the window is mapped');
  assert.equal(windowState(app, window), 'Normal');

  minimise(app, window);
  assert.ok(await waitUntil(() => windowState(app, window) === 'Iconic', { timeout: 5000 }), 'the window is minimised');

  await t.test('the page asks for its window to be shown, as it does when it loads', async () => {
    assert.deepEqual(await app.invoke('show_window', {}), { ok: null });
    // Give the window manager time to act on anything the shell asked of it.
    await sleep(500);
    assert.equal(windowState(app, window), 'Iconic', 'still minimised');
  });

  await t.test('a later launch without paths focuses the window, un-minimising it', async () => {
    const later = await app.launchSecond({ args: [] });
    assert.equal(later.code, 0, later.stderr);
    assert.ok(await waitUntil(() => windowState(app, window) === 'Normal', { timeout: 5000 }), 'the window is back');
  });
});
