import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';

const { By } = webdriver;

// Slow machines under load: every wait is for a condition, this long at most.
const WAIT = { timeout: 15000 };

// The explorer's rows by path, in the order shown.
const EXPLORER_PATHS = `
  const tree = document.querySelector('[data-view="explorer"]:not([hidden])');
  return tree ? [...tree.querySelectorAll('.TreeRow[data-path]')].map((row) => row.dataset.path) : [];
`;

const explorerPaths = (app) => app.execute(EXPLORER_PATHS);

// Waits until the explorer lists exactly these paths, in this order.
async function waitForTree(app, expected, what) {
  let shown = null;
  const ok = await waitUntil(async () => {
    shown = await explorerPaths(app).catch(() => null);
    return JSON.stringify(shown) === JSON.stringify(expected);
  }, WAIT);
  assert.ok(ok, `${what}: the explorer shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
}

const row = (app, rowPath) => app.driver.findElement(By.css(`[data-view="explorer"] .TreeRow[data-path="${rowPath}"]`));

async function openVaultFromLauncher(sandbox, folder) {
  let app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher .VaultPanel');
  const answer = await app.invoke('open_vault', { args: { vault_path: folder } });
  assert.ok(answer.ok, JSON.stringify(answer));
  // The launcher lists vaults it read at start: start again to see this one.
  await app.stop();
  app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector(`.VaultPanel__vault-item[data-vault-id="${answer.ok.id}"]`);
  await app.driver.findElement(By.css(`.VaultPanel__vault-item[data-vault-id="${answer.ok.id}"] .VaultPanel__vault-select-btn`)).click();
  await app.waitForSelector('[data-view="explorer"]', WAIT);
  return { app, vaultId: answer.ok.id };
}

const DASHBOARD_COUNTS = `
  const value = (stat) => document.querySelector('.VaultDashboard__stat[data-stat="' + stat + '"] .VaultDashboard__stat-value')?.textContent.trim();
  return [value('documents'), value('folders')];
`;

// The open dialog's button by its text, once the dialog shows it enabled.
async function dialogButton(app, dialogClass, label) {
  const button = await waitUntil(async () => {
    const buttons = await app.driver.findElements(By.css(`.${dialogClass} button`));
    for (const candidate of buttons) {
      if ((await candidate.getText()).trim() === label && (await candidate.isEnabled())) return candidate;
    }
    return null;
  }, WAIT);
  assert.ok(button, `${dialogClass} offers ${label}`);
  return button;
}

async function typeInto(app, dialogClass, text) {
  await app.waitForSelector(`.${dialogClass} input`, WAIT);
  const input = await app.driver.findElement(By.css(`.${dialogClass} input`));
  await input.clear();
  await input.sendKeys(text);
}

async function waitForDialogClosed(app, dialogClass) {
  const closed = await waitUntil(
    async () => (await app.execute(`return document.querySelector('.${dialogClass}') === null`)) === true,
    WAIT,
  );
  assert.ok(closed, `${dialogClass} closed`);
}

test('the explorer shows the vault, makes a folder through its dialog and follows changes made outside', async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'garden'));
  fs.mkdirSync(path.join(vault, 'Projects'));
  fs.writeFileSync(path.join(vault, 'Projects', 'plan.md'), '# Plan\n');
  fs.writeFileSync(path.join(vault, 'inbox.md'), '# Inbox\n');
  fs.writeFileSync(path.join(vault, 'ideas.md'), '# Ideas\n');
  const { app } = await openVaultFromLauncher(sandbox, vault);

  await t.test('opening the vault shows its counts on the dashboard, then its root in the explorer, folders first', async () => {
    const counts = await waitUntil(async () => {
      const shown = await app.execute(DASHBOARD_COUNTS);
      return shown[0] === '3' ? shown : null;
    }, WAIT);
    assert.deepEqual(counts, ['3', '1']);
    await app.driver.findElement(By.css('body')).sendKeys(webdriver.Key.ESCAPE);
    await waitForDialogClosed(app, 'VaultDashboard__title');
    await waitForTree(app, ['Projects', 'ideas.md', 'inbox.md'], 'the root');
    await row(app, 'Projects').click();
    await waitForTree(app, ['Projects', 'Projects/plan.md', 'ideas.md', 'inbox.md'], 'Projects expanded');
  });

  // [what is done outside, how, the tree afterwards]
  const outside = [
    ['a new note', () => fs.writeFileSync(path.join(vault, 'fresh.md'), '# Fresh\n'),
      ['Projects', 'Projects/plan.md', 'fresh.md', 'ideas.md', 'inbox.md']],
    ['a renamed note', () => fs.renameSync(path.join(vault, 'ideas.md'), path.join(vault, 'thoughts.md')),
      ['Projects', 'Projects/plan.md', 'fresh.md', 'inbox.md', 'thoughts.md']],
    ['a note moved into a shown folder', () => fs.renameSync(path.join(vault, 'fresh.md'), path.join(vault, 'Projects', 'fresh.md')),
      ['Projects', 'Projects/fresh.md', 'Projects/plan.md', 'inbox.md', 'thoughts.md']],
    ['a deleted note', () => fs.rmSync(path.join(vault, 'Projects', 'plan.md')),
      ['Projects', 'Projects/fresh.md', 'inbox.md', 'thoughts.md']],
    ['a new folder with a note', () => {
      fs.mkdirSync(path.join(vault, 'Journal'));
      fs.writeFileSync(path.join(vault, 'Journal', 'day.md'), '# Day\n');
    }, ['Journal', 'Projects', 'Projects/fresh.md', 'inbox.md', 'thoughts.md']],
    ['a renamed folder', () => fs.renameSync(path.join(vault, 'Projects'), path.join(vault, 'Work')),
      ['Journal', 'Work', 'inbox.md', 'thoughts.md']],
    ['a deleted folder', () => fs.rmSync(path.join(vault, 'Journal'), { recursive: true }),
      ['Work', 'inbox.md', 'thoughts.md']],
  ];
  for (const [what, change, expected] of outside) {
    await t.test(`${what} outside the app reaches the tree`, async () => {
      change();
      await waitForTree(app, expected, what);
    });
  }
  await t.test('a folder renamed outside keeps nothing of its old name: expanding it lists its notes', async () => {
    await row(app, 'Work').click();
    await waitForTree(app, ['Work', 'Work/fresh.md', 'inbox.md', 'thoughts.md'], 'Work expanded');
  });

  await t.test('a folder made through the header dialog goes into the selected folder, on disk and in the tree', async () => {
    await app.driver.findElement(By.css('.SidebarHeader__actions button[aria-label="New Folder"]')).click();
    await typeInto(app, 'CreateFolderDialog', 'Archive');
    const where = await waitUntil(
      () => app.execute("return document.querySelector('.CreateFolderDialog [data-slot=\"dialog-description\"]')?.textContent.trim()"),
      WAIT,
    );
    assert.equal(where, 'Create in ./Work');
    await (await dialogButton(app, 'CreateFolderDialog', 'Save')).click();
    await waitForDialogClosed(app, 'CreateFolderDialog');
    assert.ok(await waitUntil(() => fs.existsSync(path.join(vault, 'Work', 'Archive')), WAIT), JSON.stringify(fs.readdirSync(vault, { recursive: true })));
    await waitForTree(app, ['Work', 'Work/Archive', 'Work/fresh.md', 'inbox.md', 'thoughts.md'], 'the new folder');
  });

});
