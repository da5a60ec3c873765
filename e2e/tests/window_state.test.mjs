import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';

const RESIZED = { x: 140, y: 90, width: 900, height: 640 };

// Two ways a window's last geometry gets saved: its own closing, and the app being told to end.
const ENDINGS = [
  [
    'the window is closed',
    async (app) => {
      await app.destroyOwnWindow();
      await app.waitForLog('Last window closed; the app exits');
      assert.ok(await waitUntil(() => !app.alive(), { timeout: 5000 }), 'the app ends with its last window');
    },
  ],
  [
    'the app receives SIGTERM',
    async (app) => {
      process.kill(app.pid, 'SIGTERM');
      assert.ok(await waitUntil(() => !app.alive(), { timeout: 5000 }), 'the app ends on SIGTERM');
    },
  ],
];

for (const [ending, end] of ENDINGS) {
  test(`a resized window comes back with its size and place after ${ending}`, async (t) => {
    const sandbox = sandboxFor(t);
    const first = await sandbox.start();
    // A hidden window reports no position yet.
    await first.waitForVisible();
    const initial = await first.driver.manage().window().getRect();
    assert.deepEqual([initial.width, initial.height], [1200, 820], 'no saved state yet');
    await first.driver.manage().window().setRect(RESIZED);
    assert.deepEqual(await first.driver.manage().window().getRect(), RESIZED);
    await end(first);
    await first.stop();

    const second = await sandbox.start();
    await second.waitForVisible();
    assert.deepEqual(await second.driver.manage().window().getRect(), RESIZED);
  });
}
