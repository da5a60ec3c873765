import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { chord, sandboxFor, waitUntil } from '../support/index.mjs';
import { runAction } from '../support/vaults.mjs';

const { By, Key } = webdriver;

// Generous: the machine may be busy, and each step waits for a condition, never for a time.
const WAIT = 15000;

function storedSettings(sandbox) {
  try {
    return JSON.parse(fs.readFileSync(path.join(sandbox.appDataDir, 'fennowick', 'settings.json'), 'utf8')).settings;
  } catch {
    return {};
  }
}

// A document window at the launcher, and the Settings window opened from it at a tab; resolves
// with both window handles, the driver in the Settings window.
async function openSettings(app, tab) {
  const main = await app.driver.getWindowHandle();
  await runAction(app, 'settings.open', tab);
  const settings = await waitUntil(
    async () => (await app.driver.getAllWindowHandles()).find((handle) => handle !== main),
    { timeout: WAIT },
  );
  assert.ok(settings, 'the Settings window opened');
  await app.driver.switchTo().window(settings);
  await app.waitForPage();
  return { main, settings };
}

// Presses the chord until the stored zoom leaves `from`, and answers what it became: the new key
// reaches the document window as an announcement after the Settings window has stored it, and a
// press before that runs nothing. Each press waits long enough for its own zoom to be stored.
async function pressUntilZoomChanges(app, zoom, from) {
  const ready = await waitUntil(
    async () => {
      await chord(app, [Key.CONTROL, Key.SHIFT], 'u');
      return waitUntil(() => zoom() !== from, { timeout: 5000 });
    },
    { timeout: WAIT * 2 },
  );
  assert.ok(ready, `the new key zooms in from ${from}`);
  return zoom();
}

async function documentWindow(sandbox) {
  const app = await sandbox.start();
  await app.waitForSelector('.AppShell__launcher');
  return app;
}

test('a key rebound in Settings runs its action in the document window, and stays bound after a restart', async (t) => {
  const sandbox = sandboxFor(t);
  let app = await documentWindow(sandbox);
  const { main } = await openSettings(app, 'hotkeys');

  const row = '[data-entry-id="hotkey:zoom.in"]';
  await app.waitForSelector(row, { timeout: WAIT });
  await app.click(By.css(`${row} [aria-label="Change the shortcut of Zoom In"]`));
  await app.waitForSelector('[aria-label="Hotkey capture area"]');
  await app.click(By.xpath('//button[normalize-space()="Record New Key"]'));
  await chord(app, [Key.CONTROL, Key.SHIFT], 'u');
  const capture = By.css('[aria-label="Hotkey capture area"]');
  assert.ok(
    await waitUntil(async () => /Ctrl\s*\+\s*Shift\s*\+\s*U/.test((await app.elementTexts(capture)).join(' ')), {
      timeout: WAIT,
    }),
    'the recorder shows the pressed key',
  );
  await app.click(By.xpath('//button[normalize-space()="Save"]'));
  await app.waitForGone(capture, { timeout: WAIT });
  assert.ok(
    await waitUntil(
      () =>
        JSON.stringify(storedSettings(sandbox).hotkey_overrides) ===
        JSON.stringify([{ action_id: 'zoom.in', keys: ['CmdOrCtrl+Shift+U'] }]),
      { timeout: WAIT },
    ),
    `the override is stored: ${JSON.stringify(storedSettings(sandbox).hotkey_overrides)}`,
  );

  const zoom = () => storedSettings(sandbox).zoom_percent ?? 100;
  await app.driver.switchTo().window(main);
  assert.equal(await pressUntilZoomChanges(app, zoom, 100), 110, 'the new key zooms in one step');

  await app.stop();
  app = await documentWindow(sandbox);
  assert.equal(await pressUntilZoomChanges(app, zoom, 110), 125, 'the key is kept after a restart');
});

// The hue the document window derives from an accent colour, as theme_apply writes it.
const accentHue = (app) =>
  app.execute('return document.documentElement.style.getPropertyValue("--accent-hue").trim()');

test('an accent colour picked in Settings is followed by the document window', async (t) => {
  const sandbox = sandboxFor(t);
  const app = await documentWindow(sandbox);
  const before = await accentHue(app);
  const { main } = await openSettings(app, 'appearance');

  const field = By.css('[data-entry-id="appearance.accent_color"] [aria-label="Accent color value"]');
  await app.waitForSelector('[data-entry-id="appearance.accent_color"] [aria-label="Accent color value"]', {
    timeout: WAIT,
  });
  const input = await app.driver.findElement(field);
  await input.clear();
  await input.sendKeys('#1E9E50', Key.ENTER);

  // The Settings window shows the theme it edits: its hue is the one to follow.
  const picked = await waitUntil(
    async () => {
      const hue = await accentHue(app);
      return hue !== '' && hue !== before ? hue : null;
    },
    { timeout: WAIT },
  );
  assert.ok(picked, 'the Settings window shows the picked accent');
  await app.driver.switchTo().window(main);
  const followed = await waitUntil(async () => ((await accentHue(app)) === picked ? picked : null), { timeout: WAIT });
  assert.equal(followed, picked, "the document window's accent hue follows");
  const stored = storedSettings(sandbox);
  const active = stored.user_themes?.find((theme) => theme.id === stored.active_theme_id);
  assert.ok(active, 'a custom copy of the built-in theme is the active theme');
  assert.equal(active.light.accent_color, '#1E9E50');
});
