import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sleep, startApp, waitUntil } from '../support/index.mjs';
import { pressKeys, requestClose, viewableWindows } from '../support/x11.mjs';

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

test('a close request of the window goes to the page, which closes it at once while no settings ask for a confirmation', async (t) => {
  const app = await startApp(t);
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  const [window] = viewableWindows(app);
  assert.ok(window, 'the window is viewable');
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
  await app.waitForLog('Last window closed; the app stays running', { after: linesBefore });
  assert.deepEqual(viewableWindows(app), [], 'the window is gone');
  assert.ok(app.alive(), 'the app keeps running without windows');
  const later = app.logLines().slice(linesBefore);
  assert.ok(!later.some((line) => line.includes('[ERROR]')), later.join('\n'));
});
