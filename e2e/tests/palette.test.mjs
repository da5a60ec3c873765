import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { pressKeys } from '../support/x11.mjs';

const { By } = webdriver;

// What the palette shows: its placeholder, its rows (id, highlighted runs, text), its empty text
// and its footer; null while it is closed.
const PALETTE = `
  const palette = document.querySelector('.Omnibar');
  if (palette === null) return null;
  return {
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

async function waitForPalette(app, check, what) {
  let last = null;
  const ok = await waitUntil(
    async () => {
      last = await app.execute(PALETTE);
      return check(last);
    },
    { timeout: 10_000 },
  );
  assert.ok(ok, `${what}: the palette shows ${JSON.stringify(last)}`);
  return last;
}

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
  fs.writeFileSync(path.join(folder, 'projects', 'roadmap-plan.md'), '# Roadmap\n');
}

test('the palette finds a note of a large vault by a few letters, runs commands and remembers them', async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'big'));
  writeVault(vault);
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher .VaultPanel');
  const opened = await app.invoke('open_vault', { args: { vault_path: vault } });
  assert.ok(opened.ok, JSON.stringify(opened));
  await app.driver.navigate().refresh();
  await app.waitForPage();
  await app.waitForSelector(`.VaultPanel__vault-item[data-vault-id="${opened.ok.id}"] .VaultPanel__vault-select-btn`);
  await app.driver
    .findElement(By.css(`.VaultPanel__vault-item[data-vault-id="${opened.ok.id}"] .VaultPanel__vault-select-btn`))
    .click();
  await app.waitForSelector('.AppShell__workspace');
  // The dashboard greets the vault; the palette's key works over it as well.

  await t.test('Ctrl+P searches the files and highlights the letters that matched', async () => {
    pressKeys(app, ['ctrl+p']);
    const empty = await waitForPalette(app, (shown) => shown?.empty === 'Type to search vault files', 'file mode');
    assert.equal(empty.placeholder, "Search files \u2014 'exact ^prefix suffix$ !invert a | b");
    assert.equal(empty.footer, '↑↓ to navigate · ↵ to open · fzf syntax');
    pressKeys(app, letters('roadpl'));
    const found = await waitForPalette(app, (shown) => shown?.rows.length > 0, 'hits for roadpl');
    assert.equal(found.rows[0].id, 'omni-file-projects/roadmap-plan.md');
    assert.deepEqual(found.rows[0].marks, ['road', 'pl']);
    assert.equal(found.rows[0].selected, true);

    // The query syntax reaches the back end as typed: an exact suffix over the notes of one folder.
    pressKeys(app, ['ctrl+a', ...letters('^area-3 13.md$')]);
    const suffix = await waitForPalette(
      app,
      (shown) => shown?.rows.length > 0 && shown.rows.every((row) => /^omni-file-area-3\/note-\d*13\.md$/.test(row.id)),
      'hits for ^area-3 13.md$',
    );
    assert.equal(suffix.rows.length, 3, JSON.stringify(suffix.rows));

    pressKeys(app, ['ctrl+a', ...letters('zzzzqqq')]);
    await waitForPalette(app, (shown) => shown?.empty === 'No results found', 'no hits');
    pressKeys(app, ['Escape']);
    await waitForPalette(app, (shown) => shown === null, 'closed');
  });

  await t.test('Ctrl+Shift+P runs a command and puts it first among the recent ones, saved a second later', async () => {
    const zoom = async () => (await app.invoke('get_setting', { key: 'zoom_percent' })).ok ?? 100;
    const before = await zoom();
    pressKeys(app, ['ctrl+shift+p']);
    await waitForPalette(app, (shown) => shown?.rows.some((row) => row.id === 'omni-cmd-zoom_in'), 'command mode');
    pressKeys(app, letters('zoom in'));
    const listed = await waitForPalette(app, (shown) => shown?.rows[0]?.id === 'omni-cmd-zoom_in', 'zoom in first');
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
});
