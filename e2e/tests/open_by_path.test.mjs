import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { PIXEL, loadImage } from '../support/images.mjs';

const WINDOW_TARGET = '[fennowick_lib::features::workspace::window]';

// The strip's tabs as [title, active] pairs, in strip order.
const TABS = `return [...document.querySelectorAll('.TabBar__tabs .TabBar__tab')].map((tab) =>
  [tab.querySelector('.TabBar__tab-title').textContent, tab.getAttribute('aria-selected') === 'true'])`;

async function waitForTabs(app, expected) {
  let shown = null;
  const ok = await waitUntil(async () => {
    shown = await app.execute(TABS);
    return JSON.stringify(shown) === JSON.stringify(expected);
  }, { timeout: 15000 });
  assert.ok(ok, `the strip shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
}

const editorText = (app) =>
  app.execute("return document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror')?.innerText ?? null");

const registryPath = (sandbox) => path.join(sandbox.appDataDir, 'fennowick', 'vaults.json');

// The page shows the root: the sidebar carries its name.
async function waitForRoot(app, name) {
  const shown = await waitUntil(
    () => app.execute("return document.querySelector('.AppShell__workspace .SidebarHeader__title')?.textContent.trim() ?? null"),
    { timeout: 10000 },
  );
  assert.equal(shown, name);
}

test('a file named on the command line opens in the main window on its root, and its images load', async (t) => {
  const sandbox = sandboxFor(t);
  const notes = fs.realpathSync(sandbox.folder('notes'));
  const outside = fs.realpathSync(sandbox.folder('outside'));
  fs.writeFileSync(path.join(notes, 'a.md'), '# A\n\n![pixel](img.png)\n');
  fs.writeFileSync(path.join(notes, 'b.md'), '# B\n');
  fs.writeFileSync(path.join(notes, 'img.png'), PIXEL);
  fs.writeFileSync(path.join(outside, 'secret.png'), PIXEL);

  // The app starts in the sandbox's work folder, so the path is relative to it.
  const app = await sandbox.start({ args: ['notes/a.md'] });
  const answer = await waitUntil(async () => {
    const target = await app.invoke('get_window_target', {});
    return target.ok && target;
  });
  const rootId = answer.ok.file.root_id;
  assert.match(rootId, /^[0-9a-f]{64}$/);
  assert.deepEqual(answer.ok, {
    kind: 'file',
    file: { root_id: rootId, root_path: notes, root_kind: 'folder', note_path: 'a.md' },
  });
  await app.waitForLog(`${WINDOW_TARGET} Assigning ${notes}/a.md to the empty main window`);
  await waitForRoot(app, 'notes');
  assert.equal(fs.existsSync(registryPath(sandbox)), false, 'a folder root is no vault');

  await t.test('a later launch with a file of the same root goes to that window', async () => {
    const later = await app.launchSecond({ cwd: notes, args: ['b.md'] });
    assert.equal(later.code, 0, later.stderr);
    await app.waitForLog(`${WINDOW_TARGET} Handing ${notes}/b.md to window main`);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    // The window opens the file handed to it in a tab of its own and shows it.
    await waitForTabs(app, [['a', false], ['b', true]]);
    assert.ok(await waitUntil(async () => (await editorText(app))?.includes('B') ?? false, { timeout: 15000 }), await editorText(app));
  });

  await t.test('images inside the root load through the asset scheme; others do not', async () => {
    const folder = `fennowick-asset://folder/${encodeURIComponent(notes)}`;
    assert.equal(await loadImage(app, `fennowick-asset://vault/${rootId}/img.png`), 'load');
    assert.equal(await loadImage(app, `${folder}/img.png`), 'load');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${rootId}/..%2Foutside%2Fsecret.png`), 'error');
    assert.equal(await loadImage(app, `fennowick-asset://folder/${encodeURIComponent(outside)}/secret.png`), 'error');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${'0'.repeat(64)}/img.png`), 'error');
  });
});

test('a file of a registered vault opens on the vault, even below a folder that a window shows as its root', async (t) => {
  const sandbox = sandboxFor(t);
  const journal = fs.realpathSync(sandbox.folder('journal'));
  const deep = fs.realpathSync(sandbox.folder('journal', 'sub', 'deep'));
  const outside = fs.realpathSync(sandbox.folder('outside'));
  fs.writeFileSync(path.join(deep, 'c.md'), '# C\n');
  fs.writeFileSync(path.join(deep, 'd.md'), '# D\n\n![pixel](pixel.png)\n');
  fs.writeFileSync(path.join(deep, 'pixel.png'), PIXEL);
  fs.writeFileSync(path.join(journal, 'other.md'), '# Other\n');
  fs.writeFileSync(path.join(outside, 'secret.png'), PIXEL);
  fs.symlinkSync(path.join(outside, 'secret.png'), path.join(deep, 'link.png'));

  // Before journal is a vault, the file's own folder becomes the window's root.
  const app = await sandbox.start({ args: ['journal/sub/deep/c.md'] });
  await waitForRoot(app, 'deep');
  const first = await app.invoke('get_window_target', {});
  assert.deepEqual([first.ok.file.root_kind, first.ok.file.root_path], ['folder', deep]);

  const registered = await app.invoke('open_vault', { args: { vault_path: journal } });
  assert.ok(registered.ok, JSON.stringify(registered));
  const vaultId = registered.ok.id;

  const later = await app.launchSecond({ args: [path.join(deep, 'd.md')] });
  assert.equal(later.code, 0, later.stderr);
  await app.waitForLog(`${WINDOW_TARGET} Opening window w1 for ${journal}/sub/deep/d.md`);
  const handles = await waitUntil(async () => {
    const found = await app.driver.getAllWindowHandles();
    return found.length === 2 && found;
  });
  assert.ok(handles, 'a second window opened');
  const mainHandle = await app.driver.getWindowHandle();
  await app.driver.switchTo().window(handles.find((handle) => handle !== mainHandle));
  await app.waitForPage();
  assert.equal(await app.execute('return window.__FENNOWICK_INTERNALS__.metadata.current_window.label'), 'w1');
  assert.deepEqual(await app.invoke('get_window_target', {}), {
    ok: { kind: 'file', file: { root_id: vaultId, root_path: journal, root_kind: 'vault', note_path: 'sub/deep/d.md' } },
  });
  await waitForRoot(app, 'journal');

  await t.test("the vault's images load through the asset scheme; a link out of it does not", async () => {
    assert.equal(await loadImage(app, `fennowick-asset://vault/${vaultId}/sub/deep/pixel.png`), 'load');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${vaultId}/sub/deep/link.png`), 'error');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${vaultId}/sub/deep/..%2F..%2F..%2Foutside%2Fsecret.png`), 'error');
  });

  await t.test('a later file of the vault goes to its window', async () => {
    const again = await app.launchSecond({ cwd: path.join(journal, 'sub'), args: ['../other.md'] });
    assert.equal(again.code, 0, again.stderr);
    await app.waitForLog(`${WINDOW_TARGET} Handing ${journal}/other.md to window w1`);
    assert.equal((await app.driver.getAllWindowHandles()).length, 2, 'no third window');
  });
});
