import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { pressKeys } from '../support/x11.mjs';

const { By } = webdriver;

// What the palette shows: its query, its placeholder, its rows (id, highlighted runs, text), its empty text
// and its footer; null while it is closed.
const PALETTE = `
  const palette = document.querySelector('.Omnibar');
  if (palette === null) return null;
  return {
    query: palette.querySelector('input').value,
    placeholder: palette.querySelector('input').placeholder,
    rows: [...palette.querySelectorAll('[role="option"]')].map((row) => ({
      id: row.id,
      marks: [...row.querySelectorAll('mark')].map((mark) => mark.textContent),
      selected: row.getAttribute('aria-selected') === 'true',
    })),
    empty: palette.querySelector('.Omnibar__empty')?.textContent.trim() ?? null,
    footer: palette.querySelector('.Omnibar__footer').textContent.replace(/\\s+/g, ' ').trim(),
  };
`;

// Runs the script until what it returns passes the check; that value, or a failure saying what
// was shown last.
async function waitForShown(app, script, check, what) {
  let last = null;
  const ok = await waitUntil(
    async () => {
      last = await app.execute(script);
      return check(last);
    },
    { timeout: 10_000 },
  );
  assert.ok(ok, `${what}: ${JSON.stringify(last)}`);
  return last;
}

const waitForPalette = (app, check, what) => waitForShown(app, PALETTE, check, what);

// Whether the palette lists hits for the whole query: the hits of a query still being typed, or
// of one typed a moment ago, may show first.
const hitsFor = (shown, query) => shown?.query === query && shown.rows.length > 0;

// Key names of the characters typed here, as xdotool takes them.
const KEY_NAMES = { ' ': 'space', '^': 'asciicircum', $: 'dollar', '-': 'minus', '.': 'period' };
const letters = (text) => [...text].map((letter) => KEY_NAMES[letter] ?? letter);

// A vault of a few hundred notes in ten folders, and the one note the test looks for.
function writeVault(folder) {
  for (let i = 0; i < 300; i++) {
    const area = path.join(folder, `area-${i % 10}`);
    fs.mkdirSync(area, { recursive: true });
    fs.writeFileSync(path.join(area, `note-${i}.md`), `# Note ${i}\n`);
  }
  fs.mkdirSync(path.join(folder, 'projects'));
  fs.writeFileSync(
    path.join(folder, 'projects', 'roadmap-plan.md'),
    '# Roadmap\n\nThe plan for spring.\n\nA second plan, and a PLAN for summer.\n',
  );
}

// The find bar's input, count and buttons, and the editor's highlights in the pane on screen;
// null while the bar is closed.
const FIND = `
  const bar = document.querySelector('.FindInFileBar');
  const pane = [...document.querySelectorAll('.NoteEditor__pane')].find((element) => !element.hidden);
  const marks = pane === undefined ? [] : [...pane.querySelectorAll('.find-match')];
  return {
    bar: bar === null ? null : {
      query: bar.querySelector('input').value,
      focused: document.activeElement === bar.querySelector('input'),
      count: bar.querySelector('.FindInFileBar__count')?.textContent ?? null,
      steps_enabled: [...bar.querySelectorAll('.FindInFileBar__nav')].map((button) => !button.disabled),
    },
    marks: marks.map((mark) => mark.textContent),
    selected: marks.findIndex((mark) => mark.classList.contains('find-match--selected')),
  };
`;

const waitForFind = (app, check, what) => waitForShown(app, FIND, check, what);

const ACTIVE_TAB = `return document.querySelector('[role="tab"][aria-selected="true"]')?.getAttribute('data-tab-id') ?? null;`;

test('the palette finds a note of a large vault by a few letters, runs commands and remembers them', async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'big'));
  writeVault(vault);
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher .VaultPanel');
  const opened = await app.invoke('open_vault', { args: { vault_path: vault } });
  assert.ok(opened.ok, JSON.stringify(opened));
  await app.load();
  await app.waitForSelector(`.VaultPanel__vault-item[data-vault-id="${opened.ok.id}"] .VaultPanel__vault-select-btn`);
  await app.driver
    .findElement(By.css(`.VaultPanel__vault-item[data-vault-id="${opened.ok.id}"] .VaultPanel__vault-select-btn`))
    .click();
  await app.waitForSelector('.AppShell__workspace');
  // The dashboard greets the vault a moment after the workspace shows, and takes the focus as it
  // opens: keys typed into a palette opened before it would reach the dashboard. The palette's key
  // works over it.
  await app.waitForSelector('.VaultDashboard__title', { timeout: 15_000 });

  await t.test('Ctrl+P searches the files and highlights the letters that matched', async () => {
    pressKeys(app, ['ctrl+p']);
    const empty = await waitForPalette(app, (shown) => shown?.empty === 'Type to search vault files', 'file mode');
    assert.equal(empty.placeholder, "Search files \u2014 'exact ^prefix suffix$ !invert a | b");
    assert.equal(empty.footer, '↑↓ to navigate · ↵ to open · fzf syntax');
    pressKeys(app, letters('roadpl'));
    // Keys arrive one by one: the hits of a query still being typed may show first.
    const found = await waitForPalette(app, (shown) => hitsFor(shown, 'roadpl') && shown.rows[0].marks.join('') === 'roadpl', 'hits for roadpl');
    assert.equal(found.rows[0].id, 'omni-file-projects/roadmap-plan.md');
    assert.deepEqual(found.rows[0].marks, ['road', 'pl']);
    assert.equal(found.rows[0].selected, true);

    // The query syntax reaches the back end as typed: an exact suffix over the notes of one folder.
    pressKeys(app, ['ctrl+a', ...letters('^area-3 13.md$')]);
    const suffix = await waitForPalette(
      app,
      (shown) => hitsFor(shown, '^area-3 13.md$') && shown.rows.every((row) => /^omni-file-area-3\/note-\d*13\.md$/.test(row.id)),
      'hits for ^area-3 13.md$',
    );
    assert.equal(suffix.rows.length, 3, JSON.stringify(suffix.rows));

    pressKeys(app, ['ctrl+a', ...letters('zzzzqqq')]);
    await waitForPalette(app, (shown) => shown?.query === 'zzzzqqq' && shown.empty === 'No results found', 'no hits');
    pressKeys(app, ['Escape']);
    await waitForPalette(app, (shown) => shown === null, 'closed');
  });

  await t.test('Ctrl+Shift+P runs a command and puts it first among the recent ones, saved a second later', async () => {
    const zoom = async () => (await app.invoke('get_setting', { key: 'zoom_percent' })).ok ?? 100;
    const before = await zoom();
    pressKeys(app, ['ctrl+shift+p']);
    await waitForPalette(app, (shown) => shown?.rows.some((row) => row.id === 'omni-cmd-zoom_in'), 'command mode');
    pressKeys(app, letters('zoom in'));
    const listed = await waitForPalette(app, (shown) => hitsFor(shown, 'zoom in') && shown.rows[0].id === 'omni-cmd-zoom_in', 'zoom in first');
    assert.equal(listed.footer, '↑↓ to navigate · ↵ to open');
    pressKeys(app, ['Return']);
    await waitForPalette(app, (shown) => shown === null, 'closed after running');
    assert.ok(await waitUntil(async () => (await zoom()) > before, { timeout: 10_000 }), 'the zoom grew');
    const saved = await waitUntil(
      async () => {
        const stored = (await app.invoke('get_setting', { key: 'recent_command_ids' })).ok;
        return Array.isArray(stored) && stored[0] === 'zoom_in' ? stored : null;
      },
      { timeout: 10_000 },
    );
    assert.deepEqual(saved, ['zoom_in']);

    pressKeys(app, ['ctrl+shift+p']);
    const again = await waitForPalette(app, (shown) => shown?.rows.length > 0, 'command mode again');
    assert.equal(again.rows[0].id, 'omni-cmd-zoom_in');
    pressKeys(app, ['ctrl+shift+p']);
    await waitForPalette(app, (shown) => shown === null, 'toggled closed');
  });

  await t.test('Enter opens the chosen hit in a tab', async () => {
    pressKeys(app, ['ctrl+p']);
    await waitForPalette(app, (shown) => shown?.empty === 'Type to search vault files', 'file mode');
    pressKeys(app, letters('roadpl'));
    await waitForPalette(app, (shown) => hitsFor(shown, 'roadpl') && shown.rows[0].id === 'omni-file-projects/roadmap-plan.md', 'the hit');
    pressKeys(app, ['Return']);
    await waitForPalette(app, (shown) => shown === null, 'closed after opening');
    assert.ok(
      await waitUntil(async () => (await app.execute(ACTIVE_TAB)) === 'projects/roadmap-plan.md', { timeout: 10_000 }),
      `the note's tab is active: ${await app.execute(ACTIVE_TAB)}`,
    );
    await waitForFind(app, (shown) => shown.bar === null && shown.marks.length === 0, 'no highlights yet');
    const heading = await app.execute(
      `return [...document.querySelectorAll('.NoteEditor__pane')].find((pane) => !pane.hidden)?.querySelector('h1')?.textContent ?? null`,
    );
    assert.equal(heading, 'Roadmap');
  });

  await t.test('Ctrl+F finds a word in the open note and steps through its highlighted matches', async () => {
    // The dashboard that greeted the vault is a dialog that keeps the keyboard focus.
    await app.execute('return window.__fennowick_automation.execute("ui.close_vault_dashboard")');
    assert.ok(await app.waitForGone(By.css('[role="dialog"]')), 'the dashboard closed');
    pressKeys(app, ['ctrl+f']);
    await waitForFind(app, (shown) => shown.bar?.focused === true, 'the bar takes the focus');
    pressKeys(app, letters('plan'));
    // Keys arrive one by one, and "pl" has as many matches as "plan".
    const found = await waitForFind(
      app,
      (shown) => shown.bar?.query === 'plan' && shown.bar.count === '1 of 3' && shown.marks.length === 3 && shown.marks.every((mark) => /^plan$/i.test(mark)),
      'three matches',
    );
    assert.deepEqual(found.marks, ['plan', 'plan', 'PLAN']);
    assert.equal(found.selected, 0);
    assert.deepEqual(found.bar.steps_enabled, [true, true]);

    // Enter steps on, past the last back to the first; Shift+Enter steps back.
    for (const [key, selected] of [
      ['Return', 1],
      ['Return', 2],
      ['Return', 0],
      ['shift+Return', 2],
    ]) {
      pressKeys(app, [key]);
      await waitForFind(app, (now) => now.selected === selected && now.bar?.count === `${selected + 1} of 3`, key);
    }

    // A word typed into the note is counted and highlighted while the bar stays open.
    await app.execute(`
      const pane = [...document.querySelectorAll('.NoteEditor__pane')].find((element) => !element.hidden);
      const paragraph = pane.querySelector('p');
      paragraph.closest('[contenteditable]').focus();
      const range = document.createRange();
      range.selectNodeContents(paragraph);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    `);
    pressKeys(app, letters(' plan'));
    await waitForFind(app, (shown) => shown.bar?.count === '3 of 4' && shown.marks.length === 4, 'the typed match counts');

    pressKeys(app, ['ctrl+f']);
    await waitForFind(app, (shown) => shown.bar === null && shown.marks.length === 0, 'toggled closed');
    pressKeys(app, ['ctrl+f']);
    const reopened = await waitForFind(app, (shown) => shown.bar?.count === '1 of 4' && shown.marks.length === 4, 'reopened');
    assert.equal(reopened.bar.query, 'plan');
    pressKeys(app, ['Escape']);
    await waitForFind(app, (shown) => shown.bar === null && shown.marks.length === 0, 'closed with Escape');
  });
});
