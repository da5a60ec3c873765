import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { sandboxFor, sleep, startApp, waitUntil } from '../support/index.mjs';

const LATER_LAUNCH_LIMIT_MS = 5000;
// Neither path exists, so each fails with the full path it was resolved to.
const missing = (given, full) => `[WARN][fennowick_lib::app] Could not open ${given}: not_found:${full}`;
const count = (text, part) => text.split(part).length - 1;

test('a later launch hands its arguments and working folder to the running app and exits', async (t) => {
  const app = await startApp(t);
  await app.waitForLog('Fennowick starting');

  // Which window has the focus is not checked: Xvfb runs without a window manager, so nothing
  // moves the focus away from the only window in the first place.
  await t.test('without paths it only brings a window forward: no new window', async (t) => {
    const later = await app.launchSecond({ args: ['-x'] });
    t.diagnostic(`the later launch ended after ${later.ms.toFixed(0)} ms`);
    assert.equal(later.code, 0, later.stderr);
    assert.ok(later.ms < LATER_LAUNCH_LIMIT_MS, `took ${later.ms} ms`);
    await sleep(500);
    assert.doesNotMatch(app.readLog(), /Opening empty window|Could not open|Could not focus/);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  });

  await t.test('relative paths are joined to the later launch\'s folder; options are dropped', async (t) => {
    const elsewhere = fs.realpathSync(app.sandbox.folder('elsewhere'));
    const before = app.readLog();
    const later = await app.launchSecond({ cwd: elsewhere, args: ['notes/a.md', '-v', '/abs/b.md'] });
    t.diagnostic(`the later launch ended after ${later.ms.toFixed(0)} ms`);
    assert.equal(later.code, 0, later.stderr);
    assert.ok(later.ms < LATER_LAUNCH_LIMIT_MS, `took ${later.ms} ms`);
    assert.equal(later.stdout, '', 'the later launch logs nothing itself');

    await app.waitForLog(missing('/abs/b.md', '/abs/b.md'));
    const after = app.readLog();
    assert.ok(after.startsWith(before), 'the earlier lines of the log stay as they were');
    // The page and the features may log lines of their own meanwhile (the launcher lists the
    // vaults when the window comes forward); the app's own lines are these two.
    const added = after
      .slice(before.length)
      .split('\n')
      .filter((line) => line.includes('[fennowick_lib::app]'));
    assert.equal(added.length, 2, added.join('\n'));
    assert.ok(added[0].endsWith(missing('notes/a.md', `${elsewhere}/notes/a.md`)), added[0]);
    assert.ok(added[1].endsWith(missing('/abs/b.md', '/abs/b.md')), added[1]);
    assert.equal(count(after, 'Fennowick starting'), 1);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  });
});

test('closing the last window ends the app; the next launch starts a new one', async (t) => {
  const sandbox = sandboxFor(t);
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.destroyOwnWindow();
  await app.waitForLog('[INFO][fennowick_lib::app] Last window closed; the app exits');
  assert.ok(await waitUntil(() => !app.alive(), { timeout: 5000 }), 'the process ends with its last window');
  assert.doesNotMatch(app.readLog(), /\[ERROR\]|keeps running/);
  await app.stop();

  // Nothing of the ended instance is left in the way: the next launch runs as the instance.
  const next = await sandbox.start();
  await next.waitForVisible();
  assert.equal(await next.execute('return window.__FENNOWICK_INTERNALS__.metadata.current_window.label'), 'main');
  assert.equal(count(next.readLog(), 'Fennowick starting'), 2, 'a process of its own');
});
