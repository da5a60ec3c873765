import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, sleep, waitUntil } from '../support/index.mjs';
import { closeDashboard, openVaultFromLauncher } from '../support/vaults.mjs';
import {
  allWindows,
  chooseMenuItem,
  pressKeys,
  startWindowManager,
  PAGE_OFFSET_SCRIPT,
  viewableWindows,
  watchFrames,
  watchFramesUntilShown,
  windowPixels,
} from '../support/x11.mjs';

const { By } = webdriver;

const CHANGED_EVENT = 'settings_changed';
const THEME_CACHE_KEY = 'fennowick_active_theme_cache';
const SETTINGS_COMMANDS = new Set(['get_settings', 'get_setting', 'set_settings', 'set_setting']);
// An event this window caused would have been acted on well within this.
const SETTLE_MS = 600;

function settingsFile(sandbox) {
  return path.join(sandbox.appDataDir, 'fennowick', 'settings.json');
}

function writeSettingsFile(sandbox, text) {
  const file = settingsFile(sandbox);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return file;
}

function storedSettings(sandbox) {
  return JSON.parse(fs.readFileSync(settingsFile(sandbox), 'utf8')).settings;
}

// What the file is, byte for byte and as an inode: an atomic rewrite replaces the inode even
// when it writes the same bytes.
function fileIdentity(file) {
  const stat = fs.statSync(file, { bigint: true });
  return { text: fs.readFileSync(file, 'utf8'), ino: stat.ino, mtime: stat.mtimeNs };
}

// Runs an action by id in the current window and waits for it; a rejection comes back as text.
async function runAction(app, id, ...args) {
  return app.executeAsync(
    `const done = arguments[arguments.length - 1];
     const [id, args] = arguments;
     window.__fennowick_automation.execute(id, ...args).then(
       () => done({ ok: true }),
       (error) => done({ err: error instanceof Error ? error.message : String(error) }),
     );`,
    id,
    args,
  );
}

// From here on the window records every command it sends (the bridge sends each one with the
// page's fetch) and every value its root element's inline style takes.
const WATCH = `
  const root = document.documentElement;
  window.__e2e_watch = { commands: [], styles: [] };
  if (!window.__e2e_fetch) {
    const fetch = window.fetch;
    window.__e2e_fetch = fetch;
    window.fetch = function (input, init) {
      const url = String(input);
      if (url.startsWith('ipc://localhost/')) {
        let args = null;
        try {
          args = typeof init?.body === 'string' ? JSON.parse(init.body) : null;
        } catch {}
        window.__e2e_watch.commands.push({ command: decodeURIComponent(url.slice('ipc://localhost/'.length)), args });
      }
      return fetch.apply(this, arguments);
    };
  }
  window.__e2e_observer?.disconnect();
  window.__e2e_observer = new MutationObserver((records) => {
    for (const record of records) window.__e2e_watch.styles.push(record.oldValue ?? '');
  });
  window.__e2e_observer.observe(root, { attributes: true, attributeFilter: ['style'], attributeOldValue: true });
`;

// The settings commands sent since WATCH, and the values one custom property of the root took
// (each change once, in order).
const WATCHED = `
  const [name] = arguments;
  const watch = window.__e2e_watch;
  for (const record of window.__e2e_observer.takeRecords()) watch.styles.push(record.oldValue ?? '');
  const probe = document.createElement('div');
  const value_in = (text) => {
    probe.style.cssText = text;
    return probe.style.getPropertyValue(name).trim();
  };
  const states = [...watch.styles, document.documentElement.getAttribute('style') ?? ''].map(value_in);
  const changes = states.filter((value, index) => index > 0 && value !== states[index - 1]);
  return { commands: watch.commands, changes };
`;

const ROOT = `
  const root = document.documentElement;
  const [properties, attributes] = arguments;
  return {
    properties: Object.fromEntries(properties.map((name) => [name, root.style.getPropertyValue(name).trim()])),
    attributes: Object.fromEntries(attributes.map((name) => [name, root.getAttribute(name)])),
    background: getComputedStyle(root).backgroundColor,
    system_scheme: matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light',
  };
`;

// Wide black and white bars under the whole page, then the palette opened over them; answers
// where, in the window, the palette's footer ends (its right part shows nothing but its glass)
// and what the glass asks for.
const BARS_UNDER_PALETTE = `
  ${PAGE_OFFSET_SCRIPT}
  const done = arguments[arguments.length - 1];
  const bars = document.createElement('div');
  bars.id = 'e2e-bars';
  bars.style.cssText = 'position:fixed;inset:0;z-index:0;background:repeating-linear-gradient(90deg,#000 0 16px,#fff 16px 32px)';
  document.body.appendChild(bars);
  window.__fennowick_automation.execute('omnibar.toggle').then(() => {
    const settled = () => {
      const footer = document.querySelector('.Omnibar__footer');
      const dialog = document.querySelector('[data-slot="dialog-content"]');
      if (!footer || dialog.getAnimations().some((a) => a.playState === 'running')) return void setTimeout(settled, 50);
      const box = footer.getBoundingClientRect();
      const style = getComputedStyle(dialog);
      done({
        right: dx + Math.floor(box.right),
        y: dy + Math.floor(box.top + box.height / 2),
        left: dx,
        background: style.backgroundColor,
        filter: style.backdropFilter || style.webkitBackdropFilter,
      });
    };
    settled();
  });
`;

// How far apart the darkest and the lightest green of a row of the window are on the screen.
async function contrastAlong(app, windowId, { x, y, width }) {
  const row = await windowPixels(app, windowId, { x, y, width, height: 1 });
  const greens = Array.from({ length: width }, (_, i) => Number(row.rgb(i, 0).split(',')[1]));
  return Math.max(...greens) - Math.min(...greens);
}

// Opens the palette over sharp bars and reads the screen until it shows the bars blurred behind
// the palette's glass and sharp beside it (a glass drawn without its blur lets the bars through
// at a quarter of their contrast); closes the palette again. Resolves with the last reading.
async function glassOverBars(app) {
  const [windowId] = viewableWindows(app);
  const placed = await app.executeAsync(BARS_UNDER_PALETTE);
  let reading = null;
  await waitUntil(
    async () => {
      reading = {
        ...placed,
        around: await contrastAlong(app, windowId, { x: placed.left + 20, y: placed.y, width: 200 }),
        through: await contrastAlong(app, windowId, { x: placed.right - 200, y: placed.y, width: 180 }),
      };
      return reading.around > 120 && reading.through < 24;
    },
    { timeout: 20000, interval: 200 },
  );
  assert.deepEqual(await runAction(app, 'omnibar.close'), { ok: true });
  await app.execute("document.getElementById('e2e-bars').remove()");
  return reading;
}

function assertBlurDrawn(reading, what) {
  const described = JSON.stringify(reading);
  assert.match(reading.filter, /blur\(24px\)/, `${what}: the glass asks for the blur (${described})`);
  // "rgba(r, g, b, a)" or "oklch(l c h / a)": a colour with an alpha below 1.
  assert.match(reading.background, /[,/] ?0?\.\d+\)$/, `${what}: the glass is translucent (${described})`);
  assert.ok(reading.around > 120, `${what}: the bars show sharp beside the palette (${described})`);
  assert.ok(reading.through < 24, `${what}: the bars show blurred through the palette's glass (${described})`);
}

const rootProperty = (app, name) => app.execute('return document.documentElement.style.getPropertyValue(arguments[0]).trim()', name);

// The settings commands that read or write the key (a read of every key counts too).
function commandsOf(watched, key) {
  return watched.commands
    .filter(({ command }) => SETTINGS_COMMANDS.has(command))
    .filter(({ args }) => args?.key === key || args?.keys?.includes(key) || (args?.entries && key in args.entries));
}

// Two document windows, "main" and "w1", in one WebDriver session.
async function twoWindows(t) {
  const sandbox = sandboxFor(t);
  const app = await sandbox.start();
  await app.waitForSelector('.AppShell__launcher');
  const main = await app.driver.getWindowHandle();
  assert.deepEqual(await app.invoke('open_new_window', {}), { ok: null });
  const w1 = await waitUntil(async () => (await app.driver.getAllWindowHandles()).find((handle) => handle !== main));
  assert.ok(w1, 'a second window handle appeared');
  const windows = { main, w1 };
  const inWindow = async (label) => {
    await app.driver.switchTo().window(windows[label]);
    return app;
  };
  await inWindow('w1');
  await app.waitForPage();
  assert.equal(await app.execute('return window.__FENNOWICK_INTERNALS__.metadata.current_window.label'), 'w1');
  // The launcher shows once the window's settings are loaded.
  await app.waitForSelector('.AppShell__launcher');
  return { sandbox, app, inWindow };
}

const CROSS_WINDOW_CASES = [
  // Set out of range, so both windows show the clamped value the first one stored.
  { from: 'main', to: 'w1', key: 'font_size', value: 3, stored: 1.25, property: '--editor-font-size', shown: '1.25rem' },
  { from: 'w1', to: 'main', key: 'editor_max_width_ch', value: 120, stored: 120, property: '--editor-column-limit', shown: '120ch' },
];

test('a setting changed in one document window applies in the other, and once only in its own', async (t) => {
  const { sandbox, app, inWindow } = await twoWindows(t);
  for (const label of ['main', 'w1']) await (await inWindow(label)).listen(CHANGED_EVENT);

  for (const { from, to, key, value, stored, property, shown } of CROSS_WINDOW_CASES) {
    await t.test(`${key} set in ${from} reaches ${to}`, async () => {
      for (const label of [from, to]) await (await inWindow(label)).execute(WATCH);
      const before = await rootProperty(await inWindow(to), property);
      assert.notEqual(before, shown, 'the other window does not show the value yet');

      assert.deepEqual(await runAction(await inWindow(from), 'settings.set', { key, value }), { ok: true });
      assert.equal(await rootProperty(app, property), shown, 'the window shows its own change at once');

      await inWindow(to);
      assert.ok(await waitUntil(async () => (await rootProperty(app, property)) === shown, { timeout: 5000 }), `${to} shows ${shown}`);
      const announced = { scope: 'global', vault_id: null, keys: [key], origin: from };
      for (const label of [to, from]) {
        await (await inWindow(label)).waitForEvent(CHANGED_EVENT, (payload) => payload.keys.includes(key));
      }
      // The origin window has heard of its own change; give it the time to act on it wrongly.
      await sleep(SETTLE_MS);

      const own = await (await inWindow(from)).execute(WATCHED, property);
      const other = await (await inWindow(to)).execute(WATCHED, property);
      for (const label of [from, to]) {
        const events = (await (await inWindow(label)).events(CHANGED_EVENT)).filter((payload) => payload.keys.includes(key));
        assert.deepEqual(events, [announced], `the events ${label} received`);
      }
      assert.deepEqual(commandsOf(own, key), [{ command: 'set_settings', args: { entries: { [key]: stored } } }],
        `${from} writes the value once and does not read back its own change`);
      assert.deepEqual(own.changes, [shown], `${from} applied the value once`);
      assert.deepEqual(commandsOf(other, key), [{ command: 'get_settings', args: { keys: [key] } }],
        `${to} reads the changed key once and writes nothing`);
      assert.deepEqual(other.changes, [shown], `${to} applied the value once`);
      assert.equal(storedSettings(sandbox)[key], stored);
    });
  }
});

// The nordic preset's dark background; the light background of the page's own style block.
const NORDIC_DARK = { hex: '#2e3440', rgb: '46,52,64', css: 'rgb(46, 52, 64)' };
const STYLE_BLOCK_BACKGROUND = '251,250,247';
const NOTHING_PAINTED = '0,0,0';

const blank = (colours) => colours.size === 1 && colours.has(NOTHING_PAINTED);
const mostCommon = (colours) => [...colours].sort((a, b) => b[1] - a[1])[0]?.[0];
const describeColours = (colours) =>
  [...colours]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 4)
    .map(([colour, count]) => `rgb(${colour}) x${count}`)
    .join(', ');

test('a dark theme chosen in one window is on the first frame of the next window opened', async (t) => {
  const sandbox = sandboxFor(t);
  const app = await sandbox.start();
  await app.waitForSelector('.AppShell__launcher');
  await app.waitForVisible();
  const main = await app.driver.getWindowHandle();

  assert.deepEqual(await runAction(app, 'theme.activate', 'nordic'), { ok: true });
  assert.deepEqual(await runAction(app, 'settings.set', { key: 'appearance_mode', value: 'dark' }), { ok: true });
  const facts = await app.execute(ROOT, [], ['data-theme-preset', 'data-color-scheme']);
  assert.deepEqual(facts.attributes, { 'data-theme-preset': 'nordic', 'data-color-scheme': 'dark' });
  assert.equal(facts.background, NORDIC_DARK.css);
  const cache = JSON.parse(await app.execute('return localStorage.getItem(arguments[0])', THEME_CACHE_KEY));
  assert.equal(cache.preset, 'nordic');
  assert.equal(cache.mode, 'dark');
  assert.equal(cache.dark?.background, NORDIC_DARK.hex);
  assert.equal(storedSettings(sandbox).appearance_mode, 'dark');
  assert.equal(storedSettings(sandbox).active_theme_id, 'nordic');

  // Builds the frame reader now, so that it is ready the moment the new window exists.
  await watchFrames(app, viewableWindows(app), { duration: 1 });
  const before = allWindows(app);
  assert.deepEqual(await app.invoke('open_new_window', {}), { ok: null });
  // The new window is realised at once but mapped only when its page asks to be shown.
  const fresh = allWindows(app).filter((id) => !before.includes(id));
  assert.ok(fresh.length > 0, 'the new window exists before it is shown');
  const mappedEarly = viewableWindows(app).some((id) => fresh.includes(id));
  // Read from the map until the new window's page is interactive, however slowly it starts.
  const interactive = async () => {
    const w1 = (await app.driver.getAllWindowHandles()).find((handle) => handle !== main);
    if (w1 === undefined) return false;
    await app.driver.switchTo().window(w1);
    return app.execute("return document.querySelector('.AppShell__launcher') !== null").catch(() => false);
  };
  const frames = mappedEarly ? null : await watchFramesUntilShown(app, fresh, interactive);

  await t.test('every frame of the new window on the screen, from its map on, has the dark background', (t) => {
    if (frames === null) return t.skip('the window was mapped before its frames could be read');
    t.diagnostic(frames.map(({ at, colours }) => `${at.toFixed(0)} ms: ${describeColours(colours)}`).join('; '));
    // Until the window has drawn itself the screen shows what lies under it: the first window
    // (dark by now) and the empty screen's black. Without the cache the next frame is light.
    const painted = frames.filter(({ colours }) => !blank(colours));
    assert.ok(painted.length > 0, 'the window showed nothing');
    for (const { at, colours } of painted) {
      const what = `the screen ${at.toFixed(0)} ms after the map (${describeColours(colours)})`;
      assert.ok(!colours.has(STYLE_BLOCK_BACKGROUND), `${what} shows the light background`);
      assert.equal(mostCommon(colours), NORDIC_DARK.rgb, what);
    }
  });

  await t.test('the new window carries the dark scheme and preset', async () => {
    const w1 = await waitUntil(async () => (await app.driver.getAllWindowHandles()).find((handle) => handle !== main));
    await app.driver.switchTo().window(w1);
    await app.waitForPage();
    await app.waitForSelector('.AppShell__launcher');
    const shown = await app.execute(ROOT, [], ['data-theme-preset', 'data-color-scheme']);
    assert.deepEqual(shown.attributes, { 'data-theme-preset': 'nordic', 'data-color-scheme': 'dark' });
    assert.equal(shown.background, NORDIC_DARK.css);
  });
});

// Values a hand edit could leave behind, and what the page shows for each.
const HAND_EDITED = [
  { key: 'font_size', stored: 3, property: '--editor-font-size', shown: '1.25rem', why: 'clamped to the range' },
  { key: 'editor_max_width_ch', stored: 20, property: '--editor-column-limit', shown: '60ch', why: 'clamped to the range' },
  { key: 'line_height', stored: 1.23, property: '--editor-line-height', shown: '1.23', why: 'inside the range: kept off the step' },
  { key: 'heading_font_weight', stored: '700', property: '--editor-heading-weight', shown: '500', why: 'a numeric text is no number' },
  { key: 'glass_blur_px', stored: -8, property: '--glass-blur', shown: '0px', why: 'clamped to the range' },
  { key: 'content_spacing', stored: 'roomy', property: '--editor-spacing', shown: '1.5rem', why: 'not a choice: the default' },
  { key: 'bold_style', stored: 'Heavier', attribute: 'data-bold-style', shown: 'default', why: 'choices are case-sensitive' },
  { key: 'code_block_style', stored: null, attribute: 'data-code-block-style', shown: 'default', why: 'null: the default' },
  {
    key: 'font_family_sans',
    stored: '   ',
    property: '--font-family-sans',
    shown: '"Inter", system-ui, -apple-system, sans-serif',
    why: 'blank: the default',
  },
];

test('a hand-edited settings file with bad values: the page shows them coerced and the file stays as written', async (t) => {
  const sandbox = sandboxFor(t);
  const settings = { ...Object.fromEntries(HAND_EDITED.map(({ key, stored }) => [key, stored])), appearance_mode: 'Dark' };
  // One line, unlike the app's own pretty form, so that any rewrite shows.
  const file = writeSettingsFile(sandbox, `${JSON.stringify({ settings })}\n`);
  const written = fileIdentity(file);

  const app = await sandbox.start();
  await app.waitForSelector('.AppShell__launcher');
  const facts = await app.execute(
    ROOT,
    HAND_EDITED.filter((row) => row.property).map((row) => row.property),
    [...HAND_EDITED.filter((row) => row.attribute).map((row) => row.attribute), 'data-color-scheme', 'data-glass'],
  );
  for (const { key, stored, property, attribute, shown, why } of HAND_EDITED) {
    const actual = property ? facts.properties[property] : facts.attributes[attribute];
    assert.equal(actual, shown, `${key} stored as ${JSON.stringify(stored)} (${why})`);
  }
  assert.equal(facts.attributes['data-glass'], 'off', 'a blur clamped to 0 turns the glass off');
  assert.equal(facts.attributes['data-color-scheme'], facts.system_scheme, 'the mode "Dark" is not a choice: the system scheme');

  await sleep(SETTLE_MS);
  assert.deepEqual(fileIdentity(file), written, 'reading the file leaves it as it was');

  await t.test('a change writes its own key only: the other hand-edited values stay stored as they were', async () => {
    assert.deepEqual(await runAction(app, 'settings.set', { key: 'font_size', value: 1.125 }), { ok: true });
    assert.equal(await rootProperty(app, '--editor-font-size'), '1.125rem');
    assert.deepEqual(storedSettings(sandbox), { ...settings, font_size: 1.125 });
  });
});

// DejaVu Sans is on every machine that runs these (fonts-dejavu-core); the mono family is on none.
const FONT_FACTS = `
  const root = document.documentElement;
  const code = document.body.appendChild(document.createElement('code'));
  const facts = {
    applied: [root.style.getPropertyValue('--font-sans'), root.style.getPropertyValue('--font-mono')],
    settings: [root.style.getPropertyValue('--font-family-sans'), root.style.getPropertyValue('--font-family-mono')],
    computed: [getComputedStyle(root).fontFamily, getComputedStyle(document.body).fontFamily, getComputedStyle(code).fontFamily],
    cached: JSON.parse(localStorage.getItem('${THEME_CACHE_KEY}') ?? '{}').typography?.tokens ?? {},
  };
  code.remove();
  return facts;
`;

test('the applied font stacks name only the installed families, in order; the settings\' stacks stay whole; the cache keeps the applied ones', async (t) => {
  const sandbox = sandboxFor(t);
  const families = { font_family_sans: 'DejaVu Sans', font_family_mono: 'Fennowick Missing Mono' };
  writeSettingsFile(sandbox, `${JSON.stringify({ settings: families })}\n`);
  const sans = '"DejaVu Sans", system-ui, sans-serif';
  const settings_stacks = [
    '"DejaVu Sans", system-ui, -apple-system, sans-serif',
    '"Fennowick Missing Mono", ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace',
  ];
  for (const start of ['first start', 'next start, from the cache']) {
    const app = await sandbox.start();
    await app.waitForSelector('.AppShell__launcher');
    const facts = await waitUntil(async () => {
      const read = await app.execute(FONT_FACTS);
      return read.applied[0] === sans ? read : null;
    }, { timeout: 10000 });
    assert.deepEqual(facts.applied, [sans, 'monospace'], start);
    assert.deepEqual(facts.settings, settings_stacks, `${start}: the settings' stacks as they are`);
    assert.deepEqual(facts.computed, [sans, sans, 'monospace'], `${start}: what the root, the body and code resolve`);
    assert.equal(facts.cached['--font-sans'], sans, start);
    assert.equal(facts.cached['--font-mono'], 'monospace', start);
    if (start === 'first start') {
      // The Settings window applies the same stacks; its font pickers keep the settings' family.
      const main = await app.driver.getWindowHandle();
      assert.deepEqual(await runAction(app, 'settings.open', { tab: 'typography' }), { ok: true });
      const handle = await waitUntil(
        async () => (await app.driver.getAllWindowHandles()).find((candidate) => candidate !== main),
        { timeout: 10000 },
      );
      await app.driver.switchTo().window(handle);
      await app.waitForPage();
      await app.waitForSelector('.SettingsWindow');
      const shown = await waitUntil(async () => {
        const read = await app.execute(FONT_FACTS);
        return read.applied[0] === sans ? read : null;
      }, { timeout: 10000 });
      assert.deepEqual([shown.applied, shown.computed], [[sans, 'monospace'], [sans, sans, 'monospace']], 'the Settings window');
    }
    await app.stop();
  }
  assert.deepEqual(storedSettings(sandbox), families, 'the stored families stay as written');
});

// A hand edit that left a comma behind: not JSON any more.
const DAMAGED = '{\n  "settings": {\n    "font_size": 1.125,\n  }\n}\n';
const READER_ERROR = 'trailing comma at line 4 column 3';

test('the glass look: plain by default where web views composite on the CPU, as set once a blur is chosen, and after a restart', async (t) => {
  const sandbox = sandboxFor(t);
  let app = await sandbox.start();
  await app.waitForSelector('.AppShell__launcher');
  const software = await app.execute('return window.__FENNOWICK_INTERNALS__.metadata.software_compositing');
  // Without a DRM device node there is no graphics device to composite with.
  if (!fs.existsSync('/dev/dri')) assert.equal(software, true, 'no /dev/dri: the shell tells software compositing');
  const look = () => app.execute(ROOT, ['--glass-blur'], ['data-glass']);
  const defaults = await look();
  assert.equal(defaults.attributes['data-glass'], software ? 'off' : 'on', `the default look (software compositing: ${software})`);

  assert.deepEqual(await runAction(app, 'settings.set', { key: 'glass_blur_px', value: 24 }), { ok: true });
  const chosen = await look();
  assert.deepEqual([chosen.properties['--glass-blur'], chosen.attributes['data-glass']], ['24px', 'on'], 'a chosen blur shows');
  assert.equal(storedSettings(sandbox).glass_blur_px, 24, 'stored as a plain number');
  // Where pages are drawn on the CPU, only GL compositing draws a blur: the open window moves to it.
  assertBlurDrawn(await glassOverBars(app), 'the window the blur was chosen in');

  await app.stop();
  app = await sandbox.start();
  await app.waitForSelector('.AppShell__launcher');
  const restarted = await waitUntil(async () => ((await look()).attributes['data-glass'] === 'on' ? 'on' : null), { timeout: 10000 });
  assert.equal(restarted, 'on', 'the chosen blur is back after a restart');
  assertBlurDrawn(await glassOverBars(app), 'after a restart');
});

test('a settings file that is not JSON: the window shows the reader\'s error with its place, and the file is left as it is', async (t) => {
  const sandbox = sandboxFor(t);
  const file = writeSettingsFile(sandbox, DAMAGED);
  const written = fileIdentity(file);

  const app = await sandbox.start();
  await app.waitForSelector('.VaultPanel__error');
  const startup = `Desktop shell invoke failed: get_settings: ${READER_ERROR}`;
  assert.equal(await app.execute("return document.querySelector('.VaultPanel__error').textContent.trim()"), startup);
  await app.waitForLog(`[ERROR][webview:fennowick://localhost/] [app_actions] App mount failed ${startup}`);
  assert.equal(await rootProperty(app, '--editor-font-size'), '', 'nothing of the damaged file is applied');

  await t.test('every command fails with the reader\'s error, writes included, and nothing is written', async () => {
    const answers = await app.invokeAll([
      ['get_settings', { keys: ['font_size'] }],
      ['get_setting', { key: 'font_size' }],
      ['set_setting', { key: 'font_size', value: 1 }],
      ['set_settings', { entries: { font_size: 1 } }],
    ]);
    assert.deepEqual(answers, Array(4).fill({ err: READER_ERROR }));

    const lines = app.logLines().length;
    await runAction(app, 'settings.set', { key: 'font_size', value: 1.25 });
    await app.waitForLog(
      `[ERROR][webview:fennowick://localhost/] [settings_service] Save settings failed Desktop shell invoke failed: set_settings: ${READER_ERROR}`,
      { after: lines },
    );
    await sleep(SETTLE_MS);
    assert.deepEqual(fileIdentity(file), written);
  });
});

// The page's own window label and path.
const WHERE = `return { label: window.__FENNOWICK_INTERNALS__.metadata.current_window.label, path: location.pathname }`;

// Records in the page when its root first shows the theme preset, by the wall clock both pages share.
const WATCH_PRESET = `
  const [preset] = arguments;
  const root = document.documentElement;
  window.__e2e_preset_at = root.getAttribute('data-theme-preset') === preset ? Date.now() : null;
  new MutationObserver((records, observer) => {
    if (root.getAttribute('data-theme-preset') !== preset) return;
    window.__e2e_preset_at = Date.now();
    observer.disconnect();
  }).observe(root, { attributes: true, attributeFilter: ['data-theme-preset'] });
`;

// A change reaches the other window within 500 ms; a machine busier than its cores stretches that.
const followBound = () => 500 * Math.max(1, os.loadavg()[0] / os.cpus().length);

test('Settings opens from a document window by key and from the menu, finds "font", and its theme reaches the document window and a restart', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const folder = fs.realpathSync(sandbox.folder('vaults', 'Field Notes'));
  fs.writeFileSync(path.join(folder, 'first.md'), '# First\n');
  let { app } = await openVaultFromLauncher(sandbox, folder);
  await closeDashboard(app);
  const main = await app.driver.getWindowHandle();
  const [mainWindow] = viewableWindows(app);
  assert.ok(mainWindow, 'the document window is mapped');

  const settingsHandle = async () => {
    const handle = await waitUntil(
      async () => (await app.driver.getAllWindowHandles()).find((candidate) => candidate !== main),
      { timeout: 10000 },
    );
    assert.ok(handle, 'a Settings window appeared');
    await app.driver.switchTo().window(handle);
    await app.waitForPage();
    assert.deepEqual(await app.execute(WHERE), { label: 'settings', path: '/settings' });
    await app.waitForSelector('.SettingsWindow');
    await app.waitForVisible();
    return handle;
  };
  const closeSettings = async () => {
    // Run after the script has answered: the window is gone before any later answer could come.
    await app.execute(`setTimeout(() => window.__fennowick_automation.execute('settings_window.close'), 0)`);
    assert.ok(
      await waitUntil(async () => (await app.driver.getAllWindowHandles()).length === 1, { timeout: 10000 }),
      'the Settings window closed',
    );
    await app.driver.switchTo().window(main);
  };

  await t.test('Ctrl+, in the document window opens Settings on its vault, and opening it again keeps one', async () => {
    pressKeys(app, ['ctrl+comma']);
    await settingsHandle();
    await app.driver.findElement(By.css('[role="tab"]:nth-child(4)')).click();
    const chosen = await waitUntil(
      () => app.execute(`return document.querySelector('[aria-label="Vault"]')?.textContent.trim()`),
      { timeout: 5000 },
    );
    assert.equal(chosen, 'Field Notes', 'the Files tab edits the vault of the asking window');
    await app.driver.switchTo().window(main);
    assert.deepEqual(await runAction(app, 'settings.open', { tab: 'typography', entry_id: 'typography.font_size' }), {
      ok: true,
    });
    const handles = await app.driver.getAllWindowHandles();
    assert.equal(handles.length, 2, 'still one Settings window');
    await settingsHandle();
    const shown = await waitUntil(
      () => app.execute(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent.trim()`),
      { timeout: 5000 },
    );
    assert.equal(shown, 'Typography', 'the second request navigated the open window');
    await closeSettings();
  });

  await t.test('Fennowick > Settings… opens it too', async () => {
    await chooseMenuItem(app, mainWindow, 'Fennowick', 'Settings…');
    await settingsHandle();
  });

  await t.test('typing "font" lists the font settings under their tabs', async () => {
    const field = await app.driver.findElement(By.css('input[aria-label="Search settings"]'));
    await field.sendKeys('font');
    const found = await waitUntil(
      () =>
        app.execute(`return [...document.querySelectorAll('[role="listbox"] [role="group"]')].map((group) => ({
          tab: group.getAttribute('aria-label'),
          labels: [...group.querySelectorAll('.SettingsSearchResults__label')].map((label) => label.textContent.trim()),
        }))`),
      { timeout: 5000 },
    );
    const tabs = found.map(({ tab }) => tab);
    assert.ok(tabs.includes('Typography') && tabs.includes('Syntax & Code'), `groups: ${tabs.join(', ')}`);
    const labels = found.flatMap(({ labels }) => labels);
    assert.ok(labels.includes('Font Size'), `labels: ${labels.join(', ')}`);
    assert.ok(labels.every((label) => label !== ''), 'every result is labelled');
    await field.sendKeys(webdriver.Key.ESCAPE);
    assert.equal(await field.getAttribute('value'), '');
  });

  await t.test('choosing a theme in Settings changes the document window at once', async () => {
    const settings = await app.driver.getWindowHandle();
    await app.driver.switchTo().window(main);
    await app.execute(WATCH_PRESET, 'nordic');
    await app.driver.switchTo().window(settings);
    const clickedAt = await app.execute(`
      const card = [...document.querySelectorAll('[data-entry-id="appearance.theme"] [role="radio"]')].find((radio) =>
        radio.getAttribute('aria-label').startsWith('Nordic'),
      );
      const at = Date.now();
      card.click();
      return at;`);
    await app.driver.switchTo().window(main);
    const shownAt = await waitUntil(() => app.execute('return window.__e2e_preset_at'), { timeout: 10000 });
    assert.ok(shownAt, 'the document window shows the nordic theme');
    const bound = followBound();
    t.diagnostic(`the document window followed after ${shownAt - clickedAt} ms (bound ${bound.toFixed(0)} ms)`);
    assert.ok(shownAt - clickedAt < bound, `followed after ${shownAt - clickedAt} ms`);
    assert.equal(storedSettings(sandbox).active_theme_id, 'nordic');
  });

  await t.test('after a restart the theme is still chosen', async () => {
    await app.stop();
    app = await sandbox.start();
    await app.waitForVisible();
    const preset = await waitUntil(
      async () => {
        const shown = await app.execute(`return document.documentElement.getAttribute('data-theme-preset')`);
        return shown === 'nordic' ? shown : null;
      },
      { timeout: 5000 },
    );
    assert.equal(preset, 'nordic');
    assert.equal(storedSettings(sandbox).active_theme_id, 'nordic');
  });
});
