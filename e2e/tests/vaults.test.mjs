import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { PIXEL, loadImage } from '../support/images.mjs';
import { answerFileChooser, viewableWindowNamed } from '../support/x11.mjs';

const { By } = webdriver;

const SERVICE_TARGET = '[fennowick_lib::features::vault::service]';
const STORAGE_TARGET = '[fennowick_lib::shared::storage]';
// The page shows a failed command's whole text: this prefix, the command, ": " and the back end's text.
const INVOKE_FAILED = 'Desktop shell invoke failed: ';

const registryPath = (sandbox) => path.join(sandbox.appDataDir, 'fennowick', 'vaults.json');
const readRegistry = (sandbox) => JSON.parse(fs.readFileSync(registryPath(sandbox), 'utf8'));
const registeredVault = (sandbox, name) => readRegistry(sandbox).vaults.find((entry) => entry.vault.name === name)?.vault;

// What the launcher shows: its rows by section, its error box and its empty text.
const LAUNCHER = `
  const panel = document.querySelector('.AppShell__launcher .VaultPanel');
  if (!panel) return null;
  const rows = (section) =>
    [...panel.querySelectorAll('section[aria-label="' + section + '"] .VaultPanel__vault-item')].map((row) => ({
      id: row.dataset.vaultId,
      name: row.querySelector('.VaultPanel__vault-name').textContent,
      documents: row.querySelector('.VaultPanel__vault-meta').textContent.split('·')[1].trim(),
      unavailable: row.querySelector('.VaultPanel__badge--unavailable') !== null,
      selectable: !row.querySelector('.VaultPanel__vault-select-btn').disabled,
      pin: row.querySelector('.VaultPanel__icon-btn--pin').getAttribute('aria-label'),
    }));
  return {
    pinned: rows('Pinned'),
    recent: rows('Recent'),
    error: panel.querySelector('.VaultPanel__error')?.textContent ?? null,
    empty: panel.querySelector('.VaultPanel__empty-title')?.textContent ?? null,
  };
`;

const launcher = (app) => app.execute(LAUNCHER);

// Waits until what the launcher shows passes the check; gives the last reading either way.
async function waitForLauncher(app, check, what) {
  let last = null;
  const ok = await waitUntil(
    async () => {
      last = await launcher(app).catch(() => null);
      return last !== null && check(last);
    },
    { timeout: 5000 },
  );
  assert.ok(ok, `${what}: the launcher shows ${JSON.stringify(last)}`);
  return last;
}

const row = (id, part) => By.css(`.VaultPanel__vault-item[data-vault-id="${id}"] ${part}`);

// The root the window shows, by the sidebar's title; null while the launcher shows.
async function waitForRoot(app, name) {
  await app.waitForSelector('.AppShell__workspace .SidebarHeader__title');
  const shown = await waitUntil(
    async () =>
      (await app.execute("return document.querySelector('.SidebarHeader__title')?.textContent.trim()")) === name,
    { timeout: 5000 },
  );
  assert.ok(shown, `the window shows the root ${name}`);
}

async function startAtLauncher(sandbox) {
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher .VaultPanel');
  return app;
}

// "Choose Vault Directory", then the folder typed into the native dialog.
async function chooseVaultFolder(app, folder) {
  await app.click(By.css('.VaultPanel__action-btn--choose'));
  const dialog = await waitUntil(() => viewableWindowNamed(app, 'Choose a folder'), { timeout: 5000 });
  assert.ok(dialog, 'the folder dialog is shown');
  await answerFileChooser(app, dialog, folder);
  assert.ok(await waitUntil(() => !viewableWindowNamed(app, 'Choose a folder'), { timeout: 5000 }), 'the dialog closed');
}

test('vaults are registered through the folder dialog, then pinned, removed and selected in the launcher', async (t) => {
  const sandbox = sandboxFor(t);
  const alpha = fs.realpathSync(sandbox.folder('vaults', 'alpha'));
  const beta = fs.realpathSync(sandbox.folder('vaults', 'beta'));
  const outside = fs.realpathSync(sandbox.folder('outside'));
  // No subfolders: the dialog's location field would offer them for completion (see answerFileChooser).
  fs.writeFileSync(path.join(alpha, 'one.md'), '# One\n\n![pixel](pixel.png)\n');
  fs.writeFileSync(path.join(alpha, 'two.md'), '# Two\n');
  fs.writeFileSync(path.join(alpha, 'pixel.png'), PIXEL);
  fs.writeFileSync(path.join(beta, 'b.md'), '# B\n');
  fs.writeFileSync(path.join(beta, 'pixel.png'), PIXEL);
  fs.writeFileSync(path.join(outside, 'secret.png'), PIXEL);
  fs.symlinkSync(path.join(outside, 'secret.png'), path.join(alpha, 'escape.png'));

  let app = await startAtLauncher(sandbox);
  let alphaVault;

  await t.test('a folder chosen in the launcher becomes a vault and opens in the window', async () => {
    const shown = await waitForLauncher(app, (view) => view.empty !== null, 'no vaults yet');
    assert.equal(shown.empty, 'No recent vaults');
    assert.ok(viewableWindowNamed(app, 'Fennowick'), 'the window has the product name while no root is open');
    await chooseVaultFolder(app, alpha);
    await waitForRoot(app, 'alpha');
    // The dashboard greets a vault opened from the launcher.
    await app.waitForSelector('.VaultDashboard__title');
    // A vault without stored tabs starts on a blank draft; the title names it and the vault.
    assert.ok(
      await waitUntil(() => viewableWindowNamed(app, 'Untitled-1 \u2014 alpha'), { timeout: 5000 }),
      "the window takes the vault's name",
    );
    alphaVault = registeredVault(sandbox, 'alpha');
    assert.ok(alphaVault, JSON.stringify(readRegistry(sandbox)));
    assert.match(alphaVault.id, /^[0-9a-f]{64}$/);
    assert.deepEqual(
      [alphaVault.path, alphaVault.note_count, alphaVault.is_available, alphaVault.is_scratch],
      [alpha, 2, true, false],
    );
    assert.equal(readRegistry(sandbox).last_vault_id, alphaVault.id);
  });

  await t.test("the vault's images load through the asset scheme; files outside its root do not", async () => {
    assert.equal(await loadImage(app, `fennowick-asset://vault/${alphaVault.id}/pixel.png`), 'load');
    assert.equal(await loadImage(app, `fennowick-asset://folder/${encodeURIComponent(alpha)}/pixel.png`), 'load');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${alphaVault.id}/escape.png`), 'error', 'a link out of the vault');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${alphaVault.id}/..%2F..%2Foutside%2Fsecret.png`), 'error');
    assert.equal(await loadImage(app, `fennowick-asset://folder/${encodeURIComponent(outside)}/secret.png`), 'error');
    const unopened = `fennowick-asset://folder/${encodeURIComponent(beta)}/pixel.png`;
    assert.equal(await loadImage(app, unopened), 'error', 'a folder no window opened');
  });

  let betaVault;
  await t.test('after a restart the launcher lists the vault; a second folder chosen there joins it', async () => {
    await app.stop();
    app = await startAtLauncher(sandbox);
    const shown = await waitForLauncher(app, (view) => view.recent.length === 1, 'one known vault');
    assert.deepEqual(shown, {
      pinned: [],
      recent: [{ id: alphaVault.id, name: 'alpha', documents: '2 documents', unavailable: false, selectable: true, pin: 'Pin vault' }],
      error: null,
      empty: null,
    });
    await chooseVaultFolder(app, beta);
    await waitForRoot(app, 'beta');
    betaVault = registeredVault(sandbox, 'beta');
    assert.ok(betaVault);
    assert.deepEqual(
      readRegistry(sandbox).vaults.map((entry) => entry.vault.name),
      ['alpha', 'beta'],
      'one entry each, in the order of registration',
    );
  });

  await t.test('pinning moves a vault to "Pinned" and survives a restart', async () => {
    await app.stop();
    app = await startAtLauncher(sandbox);
    const before = await waitForLauncher(app, (view) => view.recent.length === 2, 'two known vaults');
    assert.deepEqual(
      before.recent.map((vault) => vault.name),
      ['beta', 'alpha'],
      'the most recently opened first',
    );
    await app.click(row(alphaVault.id, '.VaultPanel__icon-btn--pin'));
    const pinned = await waitForLauncher(app, (view) => view.pinned.length === 1, 'a pinned vault');
    assert.deepEqual(
      [pinned.pinned.map((vault) => [vault.name, vault.pin]), pinned.recent.map((vault) => vault.name)],
      [[['alpha', 'Unpin vault']], ['beta']],
    );
    // The pin shows at once; the setting is written after it.
    const stored = await waitUntil(async () => {
      const answer = await app.invoke('get_setting', { key: 'pinned_vault_ids' });
      return Array.isArray(answer.ok) && answer;
    });
    assert.deepEqual(stored, { ok: [alphaVault.id] });

    await app.stop();
    app = await startAtLauncher(sandbox);
    const again = await waitForLauncher(app, (view) => view.pinned.length + view.recent.length === 2, 'both vaults');
    assert.deepEqual([again.pinned.map((vault) => vault.name), again.recent.map((vault) => vault.name)], [['alpha'], ['beta']]);
  });

  await t.test('removing a vault forgets it and leaves its folder alone', async () => {
    await app.click(row(betaVault.id, '.VaultPanel__icon-btn--remove'));
    const shown = await waitForLauncher(app, (view) => view.recent.length === 0, 'beta gone');
    assert.deepEqual(shown.pinned.map((vault) => vault.name), ['alpha']);
    assert.deepEqual(readRegistry(sandbox).vaults.map((entry) => entry.vault.name), ['alpha']);
    assert.equal(readRegistry(sandbox).last_vault_id, null, 'beta was the last vault opened');
    assert.equal(fs.readFileSync(path.join(beta, 'b.md'), 'utf8'), '# B\n');
    await app.waitForLog(`${SERVICE_TARGET} Removing vault from registry vault_id=${betaVault.id}`);
  });

  await t.test('selecting a vault in the launcher opens it in the window', async () => {
    const linesBefore = app.logLines().length;
    await app.click(row(alphaVault.id, '.VaultPanel__vault-select-btn'));
    await waitForRoot(app, 'alpha');
    await app.waitForLog(`${SERVICE_TARGET} Opening vault by id vault_id=${alphaVault.id}`, { after: linesBefore });
    assert.equal(readRegistry(sandbox).last_vault_id, alphaVault.id);
    const later = app.logLines().slice(linesBefore);
    assert.ok(!later.some((line) => line.includes('[ERROR]')), later.join('\n'));
  });
});

test('"New File" in the launcher opens the Scratch vault, which the launcher then lists', async (t) => {
  const sandbox = sandboxFor(t);
  let app = await startAtLauncher(sandbox);
  await app.click(By.css('.VaultPanel__action-btn--new-file'));
  await waitForRoot(app, 'Scratch');
  const scratch = registeredVault(sandbox, 'Scratch');
  const folder = path.join(sandbox.appDataDir, 'fennowick', 'scratch');
  assert.ok(fs.statSync(folder).isDirectory(), 'the Scratch folder was made');
  assert.deepEqual([scratch.path, scratch.is_scratch, scratch.note_count], [fs.realpathSync(folder), true, 0]);
  // A new file starts on an empty document: no dashboard in between.
  assert.equal(await app.execute("return document.querySelector('.VaultDashboard__title') === null"), true);

  await app.stop();
  app = await startAtLauncher(sandbox);
  const shown = await waitForLauncher(app, (view) => view.recent.length === 1, 'the Scratch vault');
  assert.deepEqual(shown.recent, [
    { id: scratch.id, name: 'Scratch', documents: '0 documents', unavailable: false, selectable: true, pin: 'Pin vault' },
  ]);
  await app.click(row(scratch.id, '.VaultPanel__vault-select-btn'));
  await waitForRoot(app, 'Scratch');
});

test('a vault whose folder is gone shows the error when selected and is listed as unavailable after a restart', async (t) => {
  const sandbox = sandboxFor(t);
  const kept = fs.realpathSync(sandbox.folder('vaults', 'kept'));
  const gone = fs.realpathSync(sandbox.folder('vaults', 'gone'));
  fs.writeFileSync(path.join(gone, 'note.md'), '# Note\n');

  // The folder dialog is covered above; these two are registered through the command it leads to.
  let app = await startAtLauncher(sandbox);
  for (const folder of [kept, gone]) {
    const answer = await app.invoke('open_vault', { args: { vault_path: folder } });
    assert.ok(answer.ok, JSON.stringify(answer));
  }
  const goneVault = registeredVault(sandbox, 'gone');
  await app.stop();
  app = await startAtLauncher(sandbox);
  await waitForLauncher(app, (view) => view.recent.length === 2 && view.recent.every((vault) => vault.selectable), 'two vaults');

  await t.test('selecting it after its folder went away shows the error and marks it unavailable', async () => {
    fs.rmSync(gone, { recursive: true });
    await app.click(row(goneVault.id, '.VaultPanel__vault-select-btn'));
    const shown = await waitForLauncher(app, (view) => view.error !== null, 'an error');
    assert.equal(shown.error, `${INVOKE_FAILED}open_vault_by_id: vault unavailable at path: ${gone}`);
    assert.deepEqual(
      shown.recent.map((vault) => [vault.name, vault.unavailable, vault.selectable]),
      [
        ['gone', true, false],
        ['kept', false, true],
      ],
    );
    await app.waitForLog(`${SERVICE_TARGET} Open vault by id skipped: vault unavailable at path: ${gone}`);
    assert.ok(registeredVault(sandbox, 'gone'), 'the registry still knows the vault');
  });

  await t.test('after a restart the launcher lists it as unavailable, and it cannot be selected', async () => {
    await app.stop();
    app = await startAtLauncher(sandbox);
    const shown = await waitForLauncher(app, (view) => view.recent.length === 2, 'two vaults');
    assert.deepEqual(
      shown.recent.map((vault) => [vault.name, vault.unavailable, vault.selectable]),
      [
        ['gone', true, false],
        ['kept', false, true],
      ],
    );
    assert.equal(shown.error, null);
    // Without a reveal action in the window the control is not there at all.
    const reveal = await app.execute(
      `const button = document.querySelector(arguments[0]);
       return button === null ? 'absent' : button.disabled ? 'disabled' : 'enabled';`,
      `.VaultPanel__vault-item[data-vault-id="${goneVault.id}"] .VaultPanel__icon-btn--reveal`,
    );
    assert.notEqual(reveal, 'enabled', 'nothing to reveal');
  });
});

// [what, the file's content, the reader's error]
const BAD_REGISTRIES = [
  ['an empty file', '', 'EOF while parsing a value at line 1 column 0'],
  ['a file cut short', '{\n  "vaults": [\n', 'EOF while parsing a list at line 3 column 0'],
  ['an object without vaults', '{}', 'missing field `vaults` at line 1 column 2'],
  ['a repeated key', '{"vaults": [], "vaults": []}', 'duplicate field `vaults` at line 1 column 23'],
];

for (const [what, content, error] of BAD_REGISTRIES) {
  test(`a registry file that is ${what} shows its error in the launcher and stays as it was`, async (t) => {
    const sandbox = sandboxFor(t);
    const file = registryPath(sandbox);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, content);

    const app = await startAtLauncher(sandbox);
    const shown = await waitForLauncher(app, (view) => view.error !== null, 'an error');
    const shownError = `${INVOKE_FAILED}list_vaults: ${error}`;
    assert.deepEqual(shown, { pinned: [], recent: [], error: shownError, empty: 'No recent vaults' });
    await app.waitForLog(`${STORAGE_TARGET} Failed to parse vault store at ${file}: ${error}`);

    // A change of the registry fails the same way instead of starting it afresh.
    const linesBefore = app.logLines().length;
    await app.click(By.css('.VaultPanel__action-btn--new-file'));
    await app.waitForLog(`${STORAGE_TARGET} Failed to parse vault store at ${file}: ${error}`, { after: linesBefore });
    const after = await waitForLauncher(app, (view) => view.error !== null, 'the error');
    assert.equal(after.error, shownError);
    assert.equal(fs.readFileSync(file, 'utf8'), content, 'the file is untouched');
    assert.ok(app.alive());
  });
}
