import assert from 'node:assert/strict';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sleep, startApp, waitUntil } from '../support/index.mjs';
import { pressKeys, requestClose, viewableWindows } from '../support/x11.mjs';

const { By } = webdriver;

// The Linux keys of the default hotkey bindings, and Ctrl+1..9 (tab or pinned-vault switch).
const DEFAULT_KEYS = [
  'CmdOrCtrl+P', 'CmdOrCtrl+Shift+P', 'CmdOrCtrl+Shift+E', 'F1', 'CmdOrCtrl+S', 'CmdOrCtrl+,',
  'CmdOrCtrl+Shift+B', 'CmdOrCtrl+Shift+L', 'CmdOrCtrl+F', 'CmdOrCtrl+Shift+O', 'CmdOrCtrl+Shift+D',
  'CmdOrCtrl+=', 'CmdOrCtrl+-', 'CmdOrCtrl+0', 'CmdOrCtrl+Shift+N', 'CmdOrCtrl+`', 'CmdOrCtrl+Shift+`',
  'CmdOrCtrl+W', 'CmdOrCtrl+Shift+T', 'CmdOrCtrl+Tab', 'CmdOrCtrl+PageDown', 'CmdOrCtrl+PageUp',
  'CmdOrCtrl+Shift+J', 'CmdOrCtrl+Alt+ArrowLeft', 'CmdOrCtrl+Alt+ArrowRight', 'CmdOrCtrl+N', 'CmdOrCtrl+O',
  'CmdOrCtrl+Shift+S', 'Alt+Shift+P', 'CmdOrCtrl+G', 'CmdOrCtrl+Shift+G',
  ...Array.from({ length: 9 }, (_, i) => `CmdOrCtrl+${i + 1}`),
];

const XDOTOOL_MODIFIERS = { CmdOrCtrl: 'ctrl', Alt: 'alt', Shift: 'shift' };
const XDOTOOL_KEYS = {
  ',': 'comma', '=': 'equal', '-': 'minus', '`': 'grave', Tab: 'Tab', PageDown: 'Next', PageUp: 'Prior',
  ArrowLeft: 'Left', ArrowRight: 'Right',
};

function xdotoolKey(hotkey) {
  const parts = hotkey.split('+');
  // "CmdOrCtrl+-" and "CmdOrCtrl+=" keep their base key as the last part.
  const base = parts.pop() || '+';
  const key = XDOTOOL_KEYS[base] ?? (/^[A-Z]$/.test(base) ? base.toLowerCase() : base);
  return [...parts.map((part) => XDOTOOL_MODIFIERS[part]), key].join('+');
}

// How the hotkey dispatcher reads a key event on a US layout: the modifiers, then the base key
// (a shifted symbol mapped back to its key, a single character upper-cased, a named key as is).
const SHIFTED = new Map(Object.entries({ '~': '`', '_': '-', '+': '=', '<': ',', '{': '[', '}': ']' }));
// The page's own rule: a key WebKitGTK cannot identify is named by its physical key.
function hotkeyOf({ key: reported, code, ctrl, alt, shift, meta }) {
  const key = reported === 'Unidentified' && code ? code.replace(/^(Key|Digit)(?=.$)/, '') : reported;
  const parts = [];
  if (ctrl || meta) parts.push('CmdOrCtrl');
  if (alt) parts.push('Alt');
  if (shift) parts.push('Shift');
  const unshifted = shift ? SHIFTED.get(key) : undefined;
  parts.push(key === ' ' ? 'Space' : unshifted ?? ([...key].length === 1 ? key.toUpperCase() : key));
  return parts.join('+');
}

const RECORD_KEYS = `
  window.__e2e_keys = [];
  window.addEventListener('keydown', (e) => {
    if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
    window.__e2e_keys.push({ key: e.key, code: e.code, ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta: e.metaKey });
  }, { capture: true });
`;

async function receivedKeys(app, count) {
  await waitUntil(async () => (await app.execute('return window.__e2e_keys.length')) >= count, { timeout: 5000 });
  // A key sent after the last expected one would show up too.
  await sleep(200);
  return app.execute('return window.__e2e_keys.splice(0)');
}

test('the keys of the default hotkeys reach the page as the key strings of their bindings', async (t) => {
  const app = await startApp(t);
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  await app.execute(RECORD_KEYS);

  pressKeys(app, DEFAULT_KEYS.map(xdotoolKey));
  const received = await receivedKeys(app, DEFAULT_KEYS.length);
  assert.deepEqual(received.map(hotkeyOf), DEFAULT_KEYS, 'no key is taken before the page sees it');
  assert.ok(app.alive());

  await t.test('Ctrl+Shift+Tab (previous tab)', async () => {
    pressKeys(app, [xdotoolKey('CmdOrCtrl+Shift+Tab')]);
    const [event] = await receivedKeys(app, 1);
    assert.equal(hotkeyOf(event), 'CmdOrCtrl+Shift+Tab', `received ${JSON.stringify(event)}`);
  });
});

const LAST_WINDOW_CLOSED = 'Last window closed; the app exits';
const CLOSE_DIALOG = `//*[@data-slot="dialog-content"][.//*[@data-slot="dialog-title"][normalize-space()="Close Window"]]`;
const closeDialogButton = (label) => By.xpath(`${CLOSE_DIALOG}//*[@data-slot="dialog-footer"]//button[normalize-space()="${label}"]`);

function closeDialogs(app) {
  return app.elementTexts(By.xpath(CLOSE_DIALOG));
}

// The dialog's text as the user sees it: empty until it has faded in.
async function visibleCloseDialogText(app) {
  const [text = ''] = await closeDialogs(app);
  return text;
}

async function waitForCloseDialog(app) {
  const text = await waitUntil(() => visibleCloseDialogText(app), { timeout: 5000 });
  assert.equal(text, 'Close Window Close this window? The other Fennowick windows stay open. Cancel Close Window');
}

async function waitForNoCloseDialog(app) {
  assert.ok(await app.waitForGone(By.xpath(CLOSE_DIALOG)), 'the dialog went away');
}

// A window takes the settings other windows write at once, but not its own writes through the
// raw command (its settings store makes those itself): its page reads them when it starts again.
async function writeSettingAndReload(app, key, value) {
  assert.deepEqual(await app.invoke('set_setting', { key, value }), { ok: null });
  await app.load();
  await app.waitForSelector('.AppShell__launcher');
}

async function startWithOneWindow(t) {
  const app = await startApp(t);
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  const windows = viewableWindows(app);
  assert.equal(windows.length, 1, 'one viewable window');
  return { app, window: windows[0] };
}

test('with confirm_window_close on, a close request asks first; Cancel and Escape keep the window, confirming closes it', async (t) => {
  const { app, window } = await startWithOneWindow(t);
  await writeSettingAndReload(app, 'confirm_window_close', true);
  const linesBefore = app.logLines().length;

  await t.test('Cancel keeps the window; a second request while the dialog is open keeps one dialog', async () => {
    requestClose(app, window);
    await waitForCloseDialog(app);
    requestClose(app, window);
    await sleep(300);
    assert.equal((await closeDialogs(app)).length, 1);
    await app.click(closeDialogButton('Cancel'));
    await waitForNoCloseDialog(app);
    assert.deepEqual(viewableWindows(app), [window], 'the window stays');
  });

  await t.test('the next request asks again, and Escape keeps the window', async () => {
    requestClose(app, window);
    await waitForCloseDialog(app);
    pressKeys(app, ['Escape']);
    await waitForNoCloseDialog(app);
    assert.deepEqual(viewableWindows(app), [window], 'the window stays');
  });

  await t.test('"Close Window" destroys the window, and the app ends with it', async () => {
    requestClose(app, window);
    await waitForCloseDialog(app);
    await app.clickEndingApp(closeDialogButton('Close Window'));
    await app.waitForLog(LAST_WINDOW_CLOSED, { after: linesBefore });
    assert.ok(await waitUntil(() => !app.alive(), { timeout: 5000 }), 'the app ends with its last window');
    const later = app.logLines().slice(linesBefore);
    assert.ok(!later.some((line) => line.includes('[ERROR]')), later.join('\n'));
  });
});

test('with confirm_window_close off, a close request of the window goes to the page, which closes it at once', async (t) => {
  const { app, window } = await startWithOneWindow(t);
  // Off after having been on, so the written value decides, not the default.
  await writeSettingAndReload(app, 'confirm_window_close', true);
  await writeSettingAndReload(app, 'confirm_window_close', false);
  // With any listener of the page's attached, the shell leaves the close to the page; this one
  // does nothing, so only the page's own handler can have destroyed the window.
  const listened = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__FENNOWICK_INTERNALS__
      .listen('shell://close-requested', () => {})
      .then(() => done(true), (error) => done(String(error)));
  `);
  assert.equal(listened, true);
  const linesBefore = app.logLines().length;

  requestClose(app, window);
  await app.waitForLog(LAST_WINDOW_CLOSED, { after: linesBefore });
  assert.ok(await waitUntil(() => !app.alive(), { timeout: 5000 }), 'the app ends with its last window');
  const later = app.logLines().slice(linesBefore);
  assert.ok(!later.some((line) => line.includes('[ERROR]')), later.join('\n'));
});

const SIDEBAR_SHOWN = 'return document.querySelector(\'.AppShell__workspace [data-slot="sidebar-header"]\') !== null';
const DASHBOARD_TITLE = "return document.querySelector('.VaultDashboard__title')?.textContent ?? null";

test('once a root is open, default hotkeys pressed on the keyboard execute their actions', async (t) => {
  const { app } = await startWithOneWindow(t);
  // The launcher's own key: N starts a new file in the Scratch vault.
  pressKeys(app, ['n']);
  await app.waitForSelector('.AppShell__workspace .SidebarHeader__title');
  assert.equal(await app.execute("return document.querySelector('.SidebarHeader__title').textContent.trim()"), 'Scratch');
  assert.equal(await app.execute(SIDEBAR_SHOWN), true, 'the sidebar starts open');

  await t.test('Ctrl+Shift+B toggles the sidebar', async () => {
    pressKeys(app, ['ctrl+shift+b']);
    assert.ok(await waitUntil(async () => !(await app.execute(SIDEBAR_SHOWN)), { timeout: 3000 }), 'the sidebar closed');
    pressKeys(app, ['ctrl+shift+b']);
    assert.ok(await waitUntil(() => app.execute(SIDEBAR_SHOWN), { timeout: 3000 }), 'the sidebar opened again');
  });

  await t.test('Ctrl+Shift+D opens the vault dashboard, and Escape closes it', async () => {
    assert.equal(await app.execute(DASHBOARD_TITLE), null);
    pressKeys(app, ['ctrl+shift+d']);
    assert.equal(await waitUntil(() => app.execute(DASHBOARD_TITLE), { timeout: 3000 }), 'Scratch');
    // The dialog takes its keys once focus has moved into it; on a busy machine that comes later
    // than its title.
    const focused = "return document.querySelector('.VaultDashboard')?.contains(document.activeElement) ?? false";
    assert.ok(await waitUntil(() => app.execute(focused), { timeout: 5000 }), 'the dashboard took the focus');
    pressKeys(app, ['Escape']);
    // Closed at once; it leaves the page after its exit animation, which the web view paces by
    // animation frames (seconds apart on a loaded machine).
    const state = "return document.querySelector('.VaultDashboard')?.dataset.state ?? 'gone'";
    assert.ok(await waitUntil(async () => (await app.execute(state)) !== 'open', { timeout: 3000 }), 'the dashboard closed');
    assert.ok(await waitUntil(async () => (await app.execute(DASHBOARD_TITLE)) === null, { timeout: 15000 }), 'the dashboard left the page');
  });
});
