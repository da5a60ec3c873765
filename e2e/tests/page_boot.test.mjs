import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, sleep, startApp, waitUntil } from '../support/index.mjs';
import { PAGE_OFFSET_SCRIPT, allWindows, viewableWindows, watchFramesUntilShown } from '../support/x11.mjs';

const THEME_CACHE_KEY = 'fennowick_active_theme_cache';
// What a document window leaves behind after applying a custom dark theme: a background no
// stylesheet rule has, so before the settings have loaded only the replay can have painted it.
const DARK_THEME_CACHE = {
  mode: 'dark',
  preset: 'nordic',
  light: { background: '#ECEFF4', tokens: { '--background': '#ECEFF4' } },
  dark: {
    background: '#1F232B',
    tokens: { '--background': '#1F232B', '--editor-text': '#E5E9F0', '--editor-link': '#88C0D0' },
  },
  typography: { tokens: { '--editor-font-size': '1.0625rem' }, attributes: { 'data-code-block-style': 'filled' } },
};
// The stored settings that give the same theme and typography, so that the page's own apply after
// the load keeps the colours the replay painted.
const STORED_SETTINGS = {
  settings: {
    appearance_mode: 'dark',
    active_theme_id: 'e2e-night',
    user_themes: [
      {
        id: 'e2e-night',
        name: 'Night',
        description: '',
        preset_id: 'nordic',
        is_builtin: false,
        light: { background_color: '#ECEFF4' },
        dark: { background_color: '#1F232B', editor_text_color: '#E5E9F0', link_color: '#88C0D0' },
      },
    ],
    font_size: 1.0625,
    code_block_style: 'filled',
  },
};
const CACHED_BACKGROUND = '31,35,43';
// The light colour of the page's own style block, which the replay has to cover.
const STYLE_BLOCK_BACKGROUND = '251,250,247';
const NOTHING_PAINTED = '0,0,0';

const PAGE_TARGET = 'webview:fennowick://localhost/';
const FAILURE_TOAST = 'Something went wrong';
const DEFAULT_LINE = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\]\[([^\]]+)\] (.*)$/;

function parseLine(line) {
  const match = DEFAULT_LINE.exec(line);
  assert.ok(match, `not a default-format line: ${JSON.stringify(line)}`);
  return { level: match[1], target: match[2], message: match[3] };
}

// WebKit keeps local storage in its own files under the data folder and writes them a moment
// after the page does; a restart before that would find nothing.
function storedOnDisk(sandbox, key) {
  const needle = Buffer.from(key);
  const walk = (dir) =>
    fs.readdirSync(dir, { withFileTypes: true }).some((entry) => {
      const file = path.join(dir, entry.name);
      return entry.isDirectory() ? walk(file) : entry.isFile() && fs.readFileSync(file).includes(needle);
    });
  try {
    return walk(path.join(sandbox.appDataDir, 'webview'));
  } catch {
    return false;
  }
}

const FRAME_STATE = `return {
  visible: document.visibilityState === 'visible',
  interactive: document.querySelector('.AppShell__launcher, .AppShell__workspace') !== null,
  at: Math.round(performance.now()),
}`;

const ROOT_FACTS = `
  const root = document.documentElement;
  const [theme_names, typography_names] = arguments;
  return {
    scheme: root.getAttribute('data-color-scheme'),
    preset: root.getAttribute('data-theme-preset'),
    color_scheme: root.style.getPropertyValue('color-scheme'),
    code_block_style: root.getAttribute('data-code-block-style'),
    inline_background: root.style.backgroundColor,
    background: getComputedStyle(root).backgroundColor,
    theme_values: theme_names.map((name) => root.style.getPropertyValue(name)),
    typography_values: typography_names.map((name) => root.style.getPropertyValue(name)),
    replayed: window.__fennowick_replayed_tokens,
  };
`;

// A frame where nothing was drawn at all reads as black everywhere.
function blank(colours) {
  return colours.size === 1 && colours.has(NOTHING_PAINTED);
}

// The launcher and the start-up cover leave the outer fifths of the window to the background.
const inMargins = (x, width) => x < width / 5 || x >= (width * 4) / 5;

function mostCommon(colours) {
  return [...colours].sort((a, b) => b[1] - a[1])[0]?.[0];
}

function assertCachedBackground(colours, what) {
  assert.ok(!colours.has(STYLE_BLOCK_BACKGROUND), `${what} shows the light background rgb(${STYLE_BLOCK_BACKGROUND})`);
  assert.equal(mostCommon(colours), CACHED_BACKGROUND, `${what} shows ${describeColours(colours)}`);
}

function describeColours(counts) {
  return [...counts]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 4)
    .map(([colour, count]) => `rgb(${colour}) x${count}`)
    .join(', ');
}

test('a window started with a cached dark theme shows the cached background from its first painted frame', async (t) => {
  const sandbox = sandboxFor(t);
  const settingsFile = path.join(sandbox.appDataDir, 'fennowick', 'settings.json');
  fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
  fs.writeFileSync(settingsFile, JSON.stringify(STORED_SETTINGS));
  const first = await sandbox.start();
  // The page writes the entry itself once its settings have loaded and it applies the theme;
  // written before that, ours would be overwritten.
  await first.waitForSelector('.AppShell__launcher');
  await first.execute('localStorage.setItem(arguments[0], arguments[1])', THEME_CACHE_KEY, JSON.stringify(DARK_THEME_CACHE));
  assert.ok(await waitUntil(() => storedOnDisk(sandbox, THEME_CACHE_KEY), { timeout: 30000 }), 'WebKit stored the entry');
  await first.stop();

  // The session exists before the page has shown its window: what the screen shows of the
  // window is read from its map until the shell is interactive with the cached background up
  // (until the page draws, the screen shows the web view's own background, which the shell takes
  // from the page before it maps the window).
  const app = await sandbox.start({ waitForPage: false });
  const mappedEarly = viewableWindows(app).length > 0;
  let state = null;
  const frames = mappedEarly
    ? null
    : await watchFramesUntilShown(app, allWindows(app), async (sofar) => {
        state = await app.execute(FRAME_STATE).catch(() => null);
        return state?.interactive === true && mostCommon(sofar.at(-1).colours) === CACHED_BACKGROUND;
      });

  await t.test('every frame of the window on the screen has the cached background', async (t) => {
    if (frames === null) return t.skip('the window was mapped before its frames could be read');
    t.diagnostic(frames.map(({ at, colours }) => `${at.toFixed(0)} ms: ${describeColours(colours)}`).join('; '));
    // The page starts below the window's menu bar.
    const { top } = await app.execute(`${PAGE_OFFSET_SCRIPT} return { top: dy };`);
    // Until the window has drawn itself the screen shows the empty screen's black under it; once
    // it has, a frame with nothing drawn would be a flash of its own.
    const firstPainted = frames.findIndex(({ colours }) => !blank(colours));
    assert.ok(firstPainted >= 0, `the window showed nothing in ${frames.length} frames`);
    for (const frame of frames.slice(firstPainted)) {
      const what = `the screen ${frame.at.toFixed(0)} ms after the map`;
      assert.ok(!blank(frame.colours), `${what} shows nothing`);
      assertCachedBackground(frame.colours, what);
      const margins = frame.coloursWhere((x, y) => y >= top && inMargins(x, frame.width));
      assert.deepEqual([...margins.keys()], [CACHED_BACKGROUND], `the margins of ${what} show ${describeColours(margins)}`);
    }
    t.diagnostic(`${frames.length} frames; the shell was interactive ${state?.at} ms after navigation start`);
  });

  await t.test('the root element carries the cached scheme, preset, tokens and attributes', async () => {
    const themeNames = Object.keys(DARK_THEME_CACHE.dark.tokens);
    const typographyNames = Object.keys(DARK_THEME_CACHE.typography.tokens);
    await app.waitForSelector('.AppShell__launcher');
    const facts = await app.execute(ROOT_FACTS, themeNames, typographyNames);
    assert.equal(facts.scheme, 'dark');
    assert.equal(facts.preset, 'nordic');
    assert.equal(facts.color_scheme, 'dark');
    assert.equal(facts.code_block_style, 'filled');
    assert.equal(facts.inline_background, 'rgb(31, 35, 43)');
    assert.equal(facts.background, 'rgb(31, 35, 43)', 'the stylesheet leaves the replayed background alone');
    assert.deepEqual(facts.theme_values, Object.values(DARK_THEME_CACHE.dark.tokens));
    assert.deepEqual(facts.typography_values, Object.values(DARK_THEME_CACHE.typography.tokens));
    // The first applies after the settings load took the replayed names over.
    assert.deepEqual(facts.replayed, { theme: [], typography: [] });
  });
});

// Counts every toast the page adds, whatever happens to it later (toasts time out).
const COUNT_TOASTS = `
  window.__e2e_toasts = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof Element)) continue;
        // The first toast arrives inside the list the toaster adds for it.
        const added = node.matches('[data-sonner-toast]') ? [node] : node.querySelectorAll('[data-sonner-toast]');
        for (const toast of added) {
          window.__e2e_toasts.push({ type: toast.getAttribute('data-type'), text: toast.textContent.trim() });
        }
      }
    }
  }).observe(document.body, { subtree: true, childList: true });
`;

async function pageFailures(app, count) {
  const lines = await waitUntil(
    () => {
      const found = app.logLines().filter((line) => line.includes('[app] Unhandled'));
      return found.length >= count ? found : null;
    },
    { timeout: 10000 },
  );
  assert.ok(lines, `fewer than ${count} failures logged under "app":\n${app.readLog()}`);
  // A line that should not be there would arrive a moment later.
  await sleep(300);
  return app.logLines().filter((line) => line.includes('[app] Unhandled')).map(parseLine);
}

async function toasts(app, count) {
  const shown = await waitUntil(
    async () => {
      const list = await app.execute('return window.__e2e_toasts');
      return list.length >= count ? list : null;
    },
    { timeout: 5000 },
  );
  if (shown) await sleep(300);
  return app.execute('return window.__e2e_toasts');
}

test('a failed action shows the toast "Something went wrong" and reaches the log file under the scope "app"', async (t) => {
  const app = await startApp(t);
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  await app.execute(COUNT_TOASTS);

  await t.test('an action started without waiting, as controls start them, fails', async () => {
    // The window registers no action under this id, so executing it rejects.
    await app.execute("setTimeout(() => { window.__fennowick_automation.execute('no_such.action'); }, 0)");
    const lines = await pageFailures(app, 1);
    assert.deepEqual(
      lines.map((line) => [line.level, line.target, line.message]),
      [['ERROR', PAGE_TARGET, '[app] Unhandled rejection Unknown action: no_such.action']],
    );
    assert.deepEqual(await toasts(app, 1), [{ type: 'error', text: FAILURE_TOAST }]);
  });

  await t.test('rejections and errors of page tasks: one line and one toast each, in order', async () => {
    await app.execute(`
      setTimeout(() => {
        Promise.reject(new Error('e2e first'));
        Promise.reject('e2e second');
        // Falsy reasons are not failures worth a toast.
        Promise.reject(undefined);
        Promise.reject('');
      }, 0);
    `);
    await pageFailures(app, 3);
    // The engine reports rejections in a task of their own, so the error comes after them.
    await app.execute("setTimeout(() => { throw new Error('e2e task failed'); }, 0)");
    const lines = await pageFailures(app, 4);
    assert.deepEqual(lines.slice(1).map((line) => [line.level, line.target, line.message]), [
      ['ERROR', PAGE_TARGET, '[app] Unhandled rejection e2e first'],
      ['ERROR', PAGE_TARGET, '[app] Unhandled rejection e2e second'],
      ['ERROR', PAGE_TARGET, '[app] Unhandled error e2e task failed'],
    ]);
    assert.deepEqual((await toasts(app, 4)).slice(1), Array(3).fill({ type: 'error', text: FAILURE_TOAST }));
  });

  await t.test('the page keeps running', async () => {
    assert.ok(app.alive());
    assert.equal(await app.execute("return document.querySelector('.AppShell__launcher') !== null"), true);
    assert.match(app.output, /\[ERROR\]\[webview:fennowick:\/\/localhost\/\] \[app\] Unhandled error e2e task failed\n/);
  });
});
