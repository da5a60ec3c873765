// The menu bar as the screen shows it in light and dark looks, and the menu's keys where the
// page binds none of them (the Settings window). Openbox gives the windows their focus.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { runAction } from '../support/vaults.mjs';
import {
  PAGE_OFFSET_SCRIPT,
  pointer,
  pressKeysAsTheyGo,
  pressKeysIn,
  startWindowManager,
  viewableWindowNamed,
  viewableWindows,
  windowPixels,
  windowSize,
} from '../support/x11.mjs';

const WAIT = { timeout: 15000 };

const luminance = (rgb) => {
  const [r, g, b] = rgb.split(',').map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
};

// The strip of the menu bar over its titles ("Fennowick File Edit View Window"): whether it is
// dark, and how many of its pixels stand out from its background as label strokes do.
async function menuBarLook(app, windowId) {
  const { dy } = await app.execute(`${PAGE_OFFSET_SCRIPT} return { dy };`);
  assert.ok(dy >= 10, `the menu bar is above the page (${dy} px)`);
  const area = await windowPixels(app, windowId, { x: 0, y: 0, width: 280, height: dy });
  const counts = new Map();
  for (let y = 0; y < area.height; y += 1) {
    for (let x = 0; x < area.width; x += 1) counts.set(area.rgb(x, y), (counts.get(area.rgb(x, y)) ?? 0) + 1);
  }
  const [background] = [...counts.entries()].sort((a, b) => b[1] - a[1])[0];
  const base = luminance(background);
  let strokes = 0;
  for (const [rgb, count] of counts) if (Math.abs(luminance(rgb) - base) > 0.4) strokes += count;
  return { dark: base < 0.4, strokes, background };
}

// Waits until the menu bar has the look and its labels read; fails with what it showed last.
async function waitForMenuBar(app, windowId, dark, what) {
  let look = null;
  const shown = await waitUntil(async () => {
    look = await menuBarLook(app, windowId);
    return look.dark === dark && look.strokes >= 40;
  }, WAIT);
  assert.ok(shown, `${what}: the menu bar shows ${JSON.stringify(look)}`);
}

// In the Settings window's hotkey editor (the driver in its page), records the keys for the
// action as a user does: the row's key button, the keys pressed in the dialog, Save.
// With `record`, "Record New Key" is clicked first (the dialog also listens without it).
async function rebind(app, settingsWindow, actionId, label, keys, shown, { record = false } = {}) {
  const row = `[data-entry-id="hotkey:${actionId}"]`;
  await app.waitForSelector(row, WAIT);
  await app.driver.findElement({ css: `${row} [aria-label="Change the shortcut of ${label}"]` }).click();
  if (record) {
    await app.waitForSelector('[aria-label="Hotkey capture area"]', WAIT);
    await app.driver.findElement({ xpath: '//button[normalize-space()="Record New Key"]' }).click();
  }
  const listening = await waitUntil(
    () => app.execute(`return document.activeElement?.getAttribute('aria-label') === 'Hotkey capture area'`),
    WAIT,
  );
  assert.ok(listening, 'the dialog listens as it opens');
  pressKeysIn(app, settingsWindow, keys);
  const capture = '[aria-label="Hotkey capture area"]';
  const recorded = await waitUntil(async () => {
    const text = await app.execute('return document.querySelector(arguments[0])?.textContent ?? ""', capture);
    return shown.test(text);
  }, WAIT);
  assert.ok(recorded, 'the dialog shows the pressed keys');
  await app.driver.findElement({ xpath: '//button[normalize-space()="Save"]' }).click();
  await app.waitForGone({ css: capture }, WAIT);
}

// The driver's handle of the Settings window's page.
async function settingsHandle(app) {
  const handle = await waitUntil(async () => {
    for (const candidate of await app.driver.getAllWindowHandles()) {
      await app.driver.switchTo().window(candidate);
      if (await app.execute("return location.pathname === '/settings'")) return candidate;
    }
    return null;
  }, WAIT);
  assert.ok(handle, 'the driver reaches the Settings page');
  return handle;
}

test('the menu bar follows the light or dark look and its labels always read', async (t) => {
  const sandbox = sandboxFor(t);
  let app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  let [window] = viewableWindows(app);

  await waitForMenuBar(app, window, false, 'at first');
  await runAction(app, 'settings.set', { key: 'appearance_mode', value: 'dark' });
  await waitForMenuBar(app, window, true, 'after choosing the dark look');

  await app.stop();
  app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  [window] = viewableWindows(app);
  await waitForMenuBar(app, window, true, 'after a restart in the dark look');

  // A window opened later follows the look the earlier ones chose.
  const main = await app.driver.getWindowHandle();
  await runAction(app, 'settings.open', 'appearance');
  const settings = await waitUntil(() => viewableWindowNamed(app, 'Settings'), WAIT);
  assert.ok(settings, 'the Settings window is shown');
  await app.driver.switchTo().window(await settingsHandle(app));
  await waitForMenuBar(app, settings, true, 'in the Settings window');
  await app.driver.switchTo().window(main);

  await runAction(app, 'settings.set', { key: 'appearance_mode', value: 'light' });
  await waitForMenuBar(app, window, false, 'after choosing the light look again');
});

test("with the Settings window focused, the menu's keys go where its items go, as the hotkey editor binds them", async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  const main = await app.driver.getWindowHandle();
  await app.listen('menu_command');

  await runAction(app, 'settings.open', 'hotkeys');
  const settings = await waitUntil(() => viewableWindowNamed(app, 'Settings'), WAIT);
  assert.ok(settings, 'the Settings window is shown');
  const documentWindows = () => viewableWindows(app).filter((window) => window !== settings).length;

  await t.test('the print key reaches the document window as Print… does', async () => {
    pressKeysIn(app, settings, ['alt+shift+p']);
    await app.waitForEvent('menu_command', (payload) => payload === 'print', WAIT);
  });

  await t.test('the New Window key opens a window', async () => {
    pressKeysIn(app, settings, ['ctrl+shift+n']);
    assert.ok(await waitUntil(() => documentWindows() === 2, WAIT), 'a second document window');
  });

  await t.test('the hotkey editor records keys pressed in its dialog; its clear buttons line up', async () => {
    await settingsHandle(app);
    const row = '[data-entry-id="hotkey:window.new"]';
    await app.waitForSelector(row, WAIT);
    const lefts = await app.execute(
      `return [...document.querySelectorAll('button[aria-label^="Clear "]')].map((b) => Math.round(b.getBoundingClientRect().left))`,
    );
    assert.ok(lefts.length > 5, `clear buttons are shown (${lefts.length})`);
    assert.deepEqual([...new Set(lefts)], [lefts[0]], `the clear buttons share one column: ${JSON.stringify(lefts)}`);

    await rebind(app, settings, 'window.new', 'New Window', ['ctrl+alt+n'], /Ctrl\s*\+\s*Alt\s*\+\s*N/);
  });

  await t.test('after the change only the new key opens a window', async () => {
    // The document window learns of the change and sets the texts the keys are matched by.
    const opened = await waitUntil(async () => {
      if (documentWindows() < 3) pressKeysIn(app, settings, ['ctrl+alt+n']);
      return waitUntil(() => documentWindows() >= 3, { timeout: 3000 });
    }, WAIT);
    assert.ok(opened, 'the new key opens a third document window');
    const before = documentWindows();
    pressKeysIn(app, settings, ['ctrl+shift+n', 'ctrl+alt+n']);
    assert.ok(await waitUntil(() => documentWindows() === before + 1, WAIT), 'the new key opens another');
    assert.ok(!(await waitUntil(() => documentWindows() > before + 1, { timeout: 1500 })), 'the old key opened none');
  });
});

// The File menu of the window as it shows on the screen, opened with a click on its title and
// closed again: of each item row (top to bottom, separators left out), the dark-or-light strokes
// of its right part, where the key text is drawn, as "x,y" offsets from the row's right end.
async function fileMenuKeyTexts(app, windowId) {
  const before = new Set(viewableWindows(app));
  pointer(app).click({ window: windowId, x: 104, y: 10 });
  const popup = await waitUntil(() => viewableWindows(app).find((id) => !before.has(id)), WAIT);
  assert.ok(popup, 'the File menu opens');
  const { width, height } = windowSize(app, popup);
  const area = await windowPixels(app, popup, { x: 0, y: 0, width, height });
  pressKeysAsTheyGo(app, ['Escape']);
  await waitUntil(() => !viewableWindows(app).includes(popup), WAIT);
  const background = area.rgb(Math.floor(width / 2), 2);
  const base = luminance(background);
  const stroke = (x, y) => Math.abs(luminance(area.rgb(x, y)) - base) > 0.3;
  const inked = (y) => Array.from({ length: width - 8 }, (_, i) => i + 4).some((x) => stroke(x, y));
  // Rows of text: runs of inked pixel rows at least 6 high (a separator is a line of 1 or 2).
  const rows = [];
  for (let y = 0, start = -1; y <= area.height; y += 1) {
    const ink = y < area.height && inked(y);
    if (ink && start < 0) start = y;
    if (!ink && start >= 0) {
      if (y - start >= 6) rows.push([start, y]);
      start = -1;
    }
  }
  return rows.map(([top, bottom]) => {
    const strokes = [];
    for (let y = top; y < bottom; y += 1) {
      for (let x = Math.floor(width * 0.6); x < width - 4; x += 1) if (stroke(x, y)) strokes.push(`${width - x},${y - top}`);
    }
    return strokes.join(' ');
  });
}

test('the key text beside a menu item is the key its action is bound to, changing with the binding', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  const [window] = viewableWindows(app);
  // New File, Open File…, New Window, Close Tab, Print…, Export as PDF…, Open Containing Folder
  const NEW_FILE = 0;
  const NEW_WINDOW = 2;

  const first = await fileMenuKeyTexts(app, window);
  assert.equal(first.length, 7, 'seven items');
  assert.notEqual(first[NEW_WINDOW], first[NEW_FILE], 'New Window and New File show different keys');

  await runAction(app, 'settings.open', 'hotkeys');
  const settings = await waitUntil(() => viewableWindowNamed(app, 'Settings'), WAIT);
  assert.ok(settings, 'the Settings window is shown');
  await app.driver.switchTo().window(await settingsHandle(app));
  // Of another phase than New File's, so New File keeps it too.
  await rebind(app, settings, 'window.new', 'New Window', ['ctrl+n'], /Ctrl\s*\+\s*N/, { record: true });
  let shown = null;
  const same = await waitUntil(async () => {
    shown = await fileMenuKeyTexts(app, window);
    return shown[NEW_WINDOW] === first[NEW_FILE];
  }, WAIT);
  assert.ok(same, 'New Window now shows the key New File showed');
  assert.equal(shown[NEW_FILE], first[NEW_FILE], 'New File keeps its key of another phase');
});
