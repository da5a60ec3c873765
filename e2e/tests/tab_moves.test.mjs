// Where a dragged tab lands is judged by the windows on the screen, frames and all; a tab torn out
// opens a window of its own. Openbox draws the frames.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { closeDashboard, openVaultFromLauncher, runAction } from '../support/vaults.mjs';
import { dragPointer, pointOnlyIn, startWindowManager, viewableWindows, windowName, PAGE_OFFSET_SCRIPT } from '../support/x11.mjs';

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

// The tabs of the page the driver looks at, in strip order, with the active one marked by "*";
// "draft" stands for a blank draft (a vault opened without stored tabs begins with one).
const TAB_STRIP = `
  return [...document.querySelectorAll('.TabBar__tabs [data-tab-id]')].map(
    (tab) => (tab.getAttribute('aria-selected') === 'true' ? '*' : '') + tab.dataset.tabId.replace(/^draft:.*/, 'draft'),
  );
`;

const tabHasClass = (app, id, name) =>
  app.execute(`return document.querySelector('.TabBar__tabs [data-tab-id="' + arguments[0] + '"]')?.classList.contains(arguments[1]) === true`, id, name);

// Where a tab is, in its window's coordinates: halfway along its title.
const tabPoint = (app, window, id) =>
  app
    .execute(
      `${PAGE_OFFSET_SCRIPT}
       const box = document.querySelector('.TabBar__tabs [data-tab-id="' + arguments[0] + '"]').getBoundingClientRect();
       return { x: dx + box.left + Math.min(30, box.width / 2), y: dy + box.top + box.height / 2 };`,
      id,
    )
    .then((point) => ({ window, ...point }));

const WAIT = { timeout: 15000 };

// Waits until the strip is as the predicate wants it; fails with what it showed last.
async function waitForStrip(app, predicate) {
  let shown = null;
  const ok = await waitUntil(async () => {
    shown = await app.execute(TAB_STRIP);
    return predicate(shown);
  }, WAIT);
  assert.ok(ok, `the tab strip shows ${JSON.stringify(shown)}`);
  return shown;
}

test('a tab dragged with the pointer tears out into a new window, and another joins that window', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'orchard'));
  for (const name of ['apple', 'birch', 'cedar']) fs.writeFileSync(path.join(vault, `${name}.md`), `# ${name}\n\n${name} text\n`);
  const { app } = await openVaultFromLauncher(sandbox, vault);
  await closeDashboard(app);
  for (const name of ['apple', 'birch', 'cedar']) await runAction(app, 'note.open', { note_path: `${name}.md` });
  let strip = await waitForStrip(app, (shown) => shown.length === 4);
  assert.deepEqual(strip, ['draft', 'apple.md', 'birch.md', '*cedar.md']);
  const [first] = viewableWindows(app);

  let second;
  await t.test('dropped away from every window, a tab opens in a window of its own and leaves this one', async () => {
    await dragPointer(app, await tabPoint(app, first, 'cedar.md'), { x: 60, y: 60 }, {
      started: () => tabHasClass(app, 'cedar.md', 'TabBar__tab--dragging'),
      over: () => tabHasClass(app, 'cedar.md', 'TabBar__tab--tearing'),
    });
    second = await waitUntil(() => viewableWindows(app).find((window) => window !== first), WAIT);
    assert.ok(second, 'a second window is shown');
    strip = await waitForStrip(app, (shown) => shown.length === 3);
    assert.deepEqual(strip.map((id) => id.replace('*', '')), ['draft', 'apple.md', 'birch.md']);
    const title = await waitUntil(() => /cedar/.test(windowName(app, second)) && windowName(app, second), WAIT);
    assert.ok(title, `the new window shows cedar (its title is ${JSON.stringify(windowName(app, second))})`);
  });

  await t.test('dropped onto the other window of the vault, a tab joins it', async () => {
    // The first window is raised for the press: the drop lands where only the second one shows.
    const target = await pointOnlyIn(app, second, first);
    await dragPointer(app, await tabPoint(app, first, 'birch.md'), target, {
      started: () => tabHasClass(app, 'birch.md', 'TabBar__tab--dragging'),
      over: () => tabHasClass(app, 'birch.md', 'TabBar__tab--tearing'),
    });
    strip = await waitForStrip(app, (shown) => shown.length === 2);
    assert.deepEqual(strip.map((id) => id.replace('*', '')), ['draft', 'apple.md']);
    assert.equal(viewableWindows(app).length, 2, 'no third window');
    assert.ok(await waitUntil(() => /birch/.test(windowName(app, second)), WAIT), `the second window shows birch (${windowName(app, second)})`);
  });

  for (const name of ['apple', 'birch', 'cedar']) assert.equal(fs.readFileSync(path.join(vault, `${name}.md`), 'utf8'), `# ${name}\n\n${name} text\n`);
});
