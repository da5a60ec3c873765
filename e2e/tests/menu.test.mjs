// The menu bar: its items clicked and routed to the right window, Quit through every window's
// close flow, and showing files in the file manager over a private session bus.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { editorText, typeAtEnd } from '../support/editor.mjs';
import { startFileManagerBus } from '../support/file_manager.mjs';
import { chooseMenuItem, pressKeys, startWindowManager, viewableWindows } from '../support/x11.mjs';

const { By } = webdriver;

const CLOSE_DIALOG = `//*[@data-slot="dialog-content"][.//*[@data-slot="dialog-title"][normalize-space()="Close Window"]]`;
const closeDialogButton = (label) => By.xpath(`${CLOSE_DIALOG}//*[@data-slot="dialog-footer"]//button[normalize-space()="${label}"]`);

async function startWithWindowManager(t, options) {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const app = await sandbox.start(options);
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  const [window] = viewableWindows(app);
  assert.ok(window, 'the window is mapped');
  return { sandbox, app, window };
}

async function zoomPercent(app) {
  const answer = await app.invoke('get_setting', { key: 'zoom_percent' });
  return answer.ok ?? 100;
}

test('menu items reach the focused window as its actions', async (t) => {
  const { app, window } = await startWithWindowManager(t);
  await app.listen('menu_command');

  await t.test('View > Zoom In zooms the window', async () => {
    const before = await zoomPercent(app);
    await chooseMenuItem(app, window, 'View', 'Zoom In');
    await app.waitForEvent('menu_command', (payload) => payload === 'zoom_in');
    assert.ok(await waitUntil(async () => (await zoomPercent(app)) > before, { timeout: 5000 }), 'the zoom grew');
    await chooseMenuItem(app, window, 'View', 'Actual Size');
    assert.ok(await waitUntil(async () => (await zoomPercent(app)) === 100, { timeout: 5000 }), 'back to 100%');
  });

  await t.test('File > New Window opens a second window', async () => {
    await chooseMenuItem(app, window, 'File', 'New Window');
    await app.waitForEvent('menu_command', (payload) => payload === 'new_window');
    assert.ok(await waitUntil(() => viewableWindows(app).length === 2, { timeout: 10000 }), 'two windows');
  });

  await t.test('Fennowick > About shows the about dialog', async () => {
    await chooseMenuItem(app, window, 'Fennowick', 'About');
    const about = await waitUntil(() => viewableWindows(app).length === 3, { timeout: 5000 });
    assert.ok(about, 'the about dialog is shown');
    assert.ok(app.alive());
  });
});

test('Quit asks each window in turn; a window that stays open ends the quit', async (t) => {
  const { app, window } = await startWithWindowManager(t);
  assert.deepEqual(await app.invoke('set_setting', { key: 'confirm_window_close', value: true }), { ok: null });
  await app.load();
  await app.waitForSelector('.AppShell__launcher');
  const main = await app.driver.getWindowHandle();
  await chooseMenuItem(app, window, 'File', 'New Window');
  const second = await waitUntil(async () => (await app.driver.getAllWindowHandles()).find((handle) => handle !== main), {
    timeout: 10000,
  });
  assert.ok(second, 'a second window');
  assert.ok(await waitUntil(() => viewableWindows(app).length === 2, { timeout: 10000 }));
  const dialogsIn = async (handle) => {
    await app.driver.switchTo().window(handle);
    return app.elementTexts(By.xpath(CLOSE_DIALOG));
  };

  await t.test('cancelling in the first window keeps both open and asks the second nothing', async () => {
    await chooseMenuItem(app, window, 'Fennowick', 'Quit');
    assert.ok(await waitUntil(async () => (await dialogsIn(main)).length === 1, { timeout: 5000 }), 'main asks');
    await app.click(closeDialogButton('Cancel'));
    assert.ok(await app.waitForGone(By.xpath(CLOSE_DIALOG)));
    // The shell ends the quit when the window says it stays; only then is the second window's
    // silence an answer.
    await app.waitForLog('Window main stays open: the quit is cancelled');
    assert.deepEqual(await dialogsIn(second), [], 'the second window was not asked');
    assert.equal(viewableWindows(app).length, 2);
    await app.driver.switchTo().window(main);
  });

  await t.test('confirming in each window in turn ends the app', async () => {
    await chooseMenuItem(app, window, 'Fennowick', 'Quit');
    assert.ok(await waitUntil(async () => (await dialogsIn(main)).length === 1, { timeout: 5000 }), 'main asks');
    await app.click(closeDialogButton('Close Window'));
    assert.ok(await waitUntil(async () => (await dialogsIn(second)).length === 1, { timeout: 10000 }), 'then the second');
    await app.clickEndingApp(closeDialogButton('Close Window'));
    assert.ok(await waitUntil(() => !app.alive(), { timeout: 10000 }), 'the app ends after its last window');
  });
});

const TAB_CLOSE_DIALOG = By.css('.TabCloseConfirmDialog');
const tabCloseButton = (label) =>
  By.xpath(`//*[contains(@class,"TabCloseConfirmDialog")]//button[normalize-space()=${JSON.stringify(label)}]`);

async function waitForEditorText(app, predicate, what) {
  const shown = await waitUntil(async () => predicate((await editorText(app)) ?? ''), { timeout: 15000 });
  assert.ok(shown, `${what} (the editor shows ${JSON.stringify(await editorText(app))})`);
}

// A Markdown file outside any vault opened from the command line under openbox, and its window.
async function openFileOutsideVault(t, { autosave = true } = {}) {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const file = path.join(fs.realpathSync(sandbox.folder('letters')), 'draft.md');
  fs.writeFileSync(file, '# Draft\n\nfirst line\n');
  if (!autosave) {
    const setup = await sandbox.start();
    await setup.waitForVisible();
    assert.deepEqual(await setup.invoke('set_setting', { key: 'autosave_enabled', value: false }), { ok: null });
    await setup.stop();
  }
  const app = await sandbox.start({ args: [file] });
  await app.waitForVisible();
  await waitForEditorText(app, (text) => text.includes('first line'), 'the file is shown');
  const [window] = viewableWindows(app);
  assert.ok(window, 'the window is mapped');
  return { app, window, file };
}

test("Edit > Undo and Redo and their keys step the editor's own history", async (t) => {
  const { app, window } = await openFileOutsideVault(t);
  await typeAtEnd(app, ' typed');
  await waitForEditorText(app, (text) => text.includes('first line typed'), 'the typing is shown');
  const typed = (text) => text.includes('first line typed');
  const undone = (text) => text.includes('first line') && !text.includes('typed');
  // Each step, then what the editor shows after it.
  const steps = [
    ['Edit > Undo', () => chooseMenuItem(app, window, 'Edit', 'Undo'), undone],
    ['Edit > Redo', () => chooseMenuItem(app, window, 'Edit', 'Redo'), typed],
    ['Ctrl+Z', () => pressKeys(app, ['ctrl+z']), undone],
    ['Ctrl+Shift+Z', () => pressKeys(app, ['ctrl+shift+z']), typed],
    ['Ctrl+Z again', () => pressKeys(app, ['ctrl+z']), undone],
    ['Ctrl+Y', () => pressKeys(app, ['ctrl+y']), typed],
  ];
  for (const [name, step, shows] of steps) {
    await step();
    await waitForEditorText(app, shows, `after ${name}`);
  }
});

test('Quit with an unsaved note outside any vault asks; Cancel keeps the app and the text, Save writes and quits', async (t) => {
  // Without autosave the edit stays unsaved for as long as the test needs.
  const { app, window, file } = await openFileOutsideVault(t, { autosave: false });
  await typeAtEnd(app, ' kept');
  assert.ok(
    await waitUntil(() => app.execute("return document.querySelector('.TabBar__tab--active .TabBar__dirty-dot') !== null"), {
      timeout: 10000,
    }),
    'the tab shows unsaved edits',
  );

  await t.test('Cancel keeps the app, the window and the unsaved text', async () => {
    await chooseMenuItem(app, window, 'Fennowick', 'Quit');
    // Its text reads once the dialog is shown, not while it is still opening.
    const question = await waitUntil(
      async () => (await app.elementTexts(TAB_CLOSE_DIALOG)).find((text) => text.includes('unsaved changes')),
      { timeout: 15000 },
    );
    assert.match(question ?? '(no question shown)', /"draft" has unsaved changes\. Do you want to save before closing\?/);
    await app.click(tabCloseButton('Cancel'));
    assert.ok(await app.waitForGone(TAB_CLOSE_DIALOG, { timeout: 15000 }), 'the dialog went away');
    await app.waitForLog('stays open: the quit is cancelled');
    assert.ok(app.alive());
    assert.equal(viewableWindows(app).length, 1);
    await waitForEditorText(app, (text) => text.includes('first line kept'), 'the unsaved text is still shown');
    assert.equal(fs.readFileSync(file, 'utf8'), '# Draft\n\nfirst line\n', 'nothing was written');
  });

  await t.test('Save writes the note and the app ends', async () => {
    await chooseMenuItem(app, window, 'Fennowick', 'Quit');
    await app.waitForSelector('.TabCloseConfirmDialog', { timeout: 15000 });
    await app.clickEndingApp(tabCloseButton('Save'));
    assert.ok(await waitUntil(() => !app.alive(), { timeout: 20000 }), 'the app ends after its last window');
    assert.equal(fs.readFileSync(file, 'utf8'), '# Draft\n\nfirst line kept\n');
  });
});

test('reveal asks the file manager on the session bus after checking the path', async (t) => {
  const sandbox = sandboxFor(t);
  const bus = await startFileManagerBus(sandbox);
  const app = await sandbox.start({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  await app.waitForVisible();
  const folder = sandbox.folder('notes');
  const note = path.join(folder, 'a note.md');
  fs.writeFileSync(note, '# A\n');

  assert.deepEqual(await app.invoke('reveal_path', { path: note }), { ok: null });
  assert.ok(await waitUntil(() => bus.shown.length === 1, { timeout: 5000 }));
  assert.equal(bus.shown[0], `file://${folder.split('/').map(encodeURIComponent).join('/')}/a%20note.md`);

  const missing = path.join(folder, 'gone.md');
  const cases = [
    [missing, `not_found:${missing}`],
    ['notes/a.md', 'not an absolute path: notes/a.md'],
  ];
  for (const [asked, error] of cases) {
    const answer = await app.invoke('reveal_path', { path: asked });
    assert.ok(String(answer.err).endsWith(error), `${asked}: ${JSON.stringify(answer)}`);
  }
  assert.deepEqual(await app.invoke('reveal_app_file', { file: 'log' }), { ok: null });
  assert.ok(await waitUntil(() => bus.shown.length === 2, { timeout: 5000 }));
  assert.match(bus.shown[1], /\/Fennowick\.log$|\/io\.fennowick\.app$/);
  assert.equal(bus.shown.length, 2, 'nothing was shown for the refused paths');
});

test('without a file manager on the bus, reveal falls back to the folder and says when that fails', async (t) => {
  const sandbox = sandboxFor(t);
  const bus = await startFileManagerBus(sandbox, { withFileManager: false });
  const app = await sandbox.start({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  await app.waitForVisible();
  const note = path.join(sandbox.folder('notes'), 'a.md');
  fs.writeFileSync(note, '# A\n');
  // The sandbox has no application for folders, so the default handler cannot open one either.
  const answer = await app.invoke('reveal_path', { path: note });
  assert.ok(String(answer.err).includes(`cannot reveal ${note}: `), JSON.stringify(answer));
  assert.ok(app.alive());
});

test('a key the page leaves unhandled comes back from the web view: Ctrl+Q quits', async (t) => {
  const { app } = await startWithWindowManager(t);
  const before = app.logLines().length;
  pressKeys(app, ['ctrl+q']);
  await app.waitForLog('Quitting: closing 1 windows', { after: before });
  assert.ok(await waitUntil(() => !app.alive(), { timeout: 10000 }), 'the app ends with its window');
});
