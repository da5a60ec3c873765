// Where a dragged tab lands is judged by the windows on the screen, frames and all; a tab torn out
// opens a window of its own. Openbox draws the frames.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { startWindowManager, viewableWindows } from '../support/x11.mjs';

const ROOT_ID = 'a'.repeat(64);
const TAB = JSON.stringify({ entry: { path: 'notes/a.md', title: 'A' }, is_active: true });

test('tab drop targets and tab moves in the real shell', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const app = await sandbox.start();
  await app.waitForVisible();
  assert.deepEqual(await app.invoke('claim_root_window', { rootId: ROOT_ID, rootPath: '/tmp/vault', rootKind: 'vault' }), { ok: true });
  const frame = await app.execute('return { x: window.screenX, y: window.screenY, width: window.outerWidth, height: window.outerHeight }');

  await t.test('over its own window a drop stays; beside it the tab may leave', async () => {
    const inside = { x: frame.x + 20, y: frame.y + 20 };
    assert.deepEqual(await app.invoke('resolve_tab_drop_target', inside), { ok: { kind: 'source' } });
    const beside = { x: frame.x > 100 ? frame.x - 50 : frame.x + frame.width + 50, y: frame.y + 20 };
    assert.deepEqual(await app.invoke('resolve_tab_drop_target', beside), { ok: { kind: 'new_window' } });
  });

  await t.test('a tab moves only to an open window of the same root', async () => {
    assert.deepEqual(await app.invoke('move_tab_to_window', { label: 'w9', tab: TAB }), { err: 'window w9 is gone' });
  });

  await t.test('a detached tab opens a new window on the claimed root', async () => {
    const stale = { root_id: 'b'.repeat(64), root_path: '/tmp/elsewhere', root_kind: 'vault' };
    assert.deepEqual(await app.invoke('detach_tab_to_new_window', { root: stale, tab: 'not json', x: null, y: null }), {
      err: 'invalid tab payload: expected ident at line 1 column 2',
    });
    assert.deepEqual(await app.invoke('detach_tab_to_new_window', { root: stale, tab: TAB, x: null, y: null }), { ok: 'w1' });
    assert.ok(await waitUntil(() => viewableWindows(app).length === 2, { timeout: 15000 }), 'the new window is shown');
  });
});
