import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { closeDashboard, openVaultFromLauncher } from '../support/vaults.mjs';
import { dragPointer, pointer, startWindowManager, viewableWindows, PAGE_OFFSET_SCRIPT } from '../support/x11.mjs';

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

// Where a row of the explorer is, in the window's coordinates: over its name, halfway down.
const rowPoint = (app, window, rowPath) =>
  app
    .execute(
      `${PAGE_OFFSET_SCRIPT}
       const box = document.querySelector('[data-view="explorer"] .TreeRow[data-path="' + arguments[0] + '"]').getBoundingClientRect();
       return { x: dx + box.left + Math.min(48, box.width / 2), y: dy + box.top + box.height / 2 };`,
      rowPath,
    )
    .then((point) => ({ window, ...point }));

const rowHasClass = (app, rowPath, name) =>
  app.execute(
    `return document.querySelector('[data-view="explorer"] .TreeRow[data-path="' + arguments[0] + '"]')?.classList.contains(arguments[1]) === true`,
    rowPath,
    name,
  );

// Opens the row's menu with a real right click and chooses the item.
async function chooseFromRowMenu(app, window, rowPath, label) {
  pointer(app).click(await rowPoint(app, window, rowPath), 3);
  const item = await waitUntil(async () => {
    for (const candidate of await app.driver.findElements(By.css('[data-slot="context-menu-item"]'))) {
      if ((await candidate.getText().catch(() => '')).trim() === label) return candidate;
    }
    return null;
  }, WAIT);
  assert.ok(item, `the menu of ${rowPath} offers ${label}`);
  await item.click();
}

test('in the explorer a note dragged onto a folder moves into it; the row menu renames and deletes', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'orchard'));
  for (const folder of ['Projects', 'Archive', 'old']) fs.mkdirSync(path.join(vault, folder));
  fs.writeFileSync(path.join(vault, 'Projects', 'plan.md'), '# Plan\n');
  fs.writeFileSync(path.join(vault, 'Archive', 'done.md'), '# Done\n');
  fs.writeFileSync(path.join(vault, 'old', 'notes.md'), '# Notes\n');
  fs.writeFileSync(path.join(vault, 'inbox.md'), '# Inbox\n');
  fs.writeFileSync(path.join(vault, 'ideas.md'), '# Ideas\n');
  const { app } = await openVaultFromLauncher(sandbox, vault);
  await closeDashboard(app);
  await waitForTree(app, ['Archive', 'Projects', 'old', 'ideas.md', 'inbox.md'], 'the root');
  const [window] = viewableWindows(app);

  await t.test('dragging a note onto a folder with the pointer moves it there, on disk and in the tree', async () => {
    await dragPointer(app, await rowPoint(app, window, 'inbox.md'), await rowPoint(app, window, 'Projects'), {
      started: () => rowHasClass(app, 'inbox.md', 'TreeRow--drag-source'),
      over: () => rowHasClass(app, 'Projects', 'TreeRow--drop-valid'),
    });
    const moved = await waitUntil(() => fs.existsSync(path.join(vault, 'Projects', 'inbox.md')) && !fs.existsSync(path.join(vault, 'inbox.md')), WAIT);
    assert.ok(moved, JSON.stringify(fs.readdirSync(vault, { recursive: true })));
    assert.equal(fs.readFileSync(path.join(vault, 'Projects', 'inbox.md'), 'utf8'), '# Inbox\n');
    await waitForTree(app, ['Archive', 'Projects', 'old', 'ideas.md'], 'after the drop');
    await row(app, 'Projects').click();
    await waitForTree(app, ['Archive', 'Projects', 'Projects/inbox.md', 'Projects/plan.md', 'old', 'ideas.md'], 'Projects expanded');
  });

  await t.test('a folder dropped onto itself stays where it is', async () => {
    await row(app, 'Projects').click(); // collapse again: the drag runs over rows that stay put
    await waitForTree(app, ['Archive', 'Projects', 'old', 'ideas.md'], 'Projects collapsed');
    await dragPointer(app, await rowPoint(app, window, 'Archive'), await rowPoint(app, window, 'Archive'), {
      started: () => rowHasClass(app, 'Archive', 'TreeRow--drag-source'),
      over: () => rowHasClass(app, 'Archive', 'TreeRow--drop-invalid'),
    });
    assert.ok(await waitUntil(async () => !(await rowHasClass(app, 'Archive', 'TreeRow--drag-source')), WAIT), 'the drag ended');
    assert.deepEqual(fs.readdirSync(vault).filter((name) => !name.startsWith('.')).sort(), ['Archive', 'Projects', 'ideas.md', 'old']);
  });

  // [row, the new name typed, what is on disk afterwards, the tree afterwards]
  const renames = [
    ['old', 'Old', 'Old', ['Archive', 'Old', 'Projects', 'ideas.md']],
    ['ideas.md', 'Old Ideas', 'Old Ideas.md', ['Archive', 'Old', 'Projects', 'Old Ideas.md']],
    // A vault note is a ".md" file: another extension typed stays part of its name.
    ['Old Ideas.md', 'todo.txt', 'todo.txt.md', ['Archive', 'Old', 'Projects', 'todo.txt.md']],
    ['todo.txt.md', 'Old Ideas', 'Old Ideas.md', ['Archive', 'Old', 'Projects', 'Old Ideas.md']],
  ];
  for (const [rowPath, typed, onDisk, expected] of renames) {
    await t.test(`the row menu renames ${rowPath} to ${typed}, keeping the case typed`, async () => {
      await chooseFromRowMenu(app, window, rowPath, 'Rename');
      const dialogClass = rowPath.endsWith('.md') ? 'RenameNoteDialog' : 'RenameFolderDialog';
      await typeInto(app, dialogClass, typed);
      await (await dialogButton(app, dialogClass, 'Rename')).click();
      await waitForDialogClosed(app, dialogClass);
      assert.ok(await waitUntil(() => fs.readdirSync(vault).includes(onDisk), WAIT), JSON.stringify(fs.readdirSync(vault)));
      assert.ok(!fs.readdirSync(vault).includes(rowPath));
      await waitForTree(app, expected, `after renaming ${rowPath}`);
    });
  }

  // [row, the dialog, the tree afterwards]
  const deletes = [
    ['Archive', 'DeleteFolderDialog', ['Old', 'Projects', 'Old Ideas.md']],
    ['Old Ideas.md', 'DeleteNoteDialog', ['Old', 'Projects']],
  ];
  for (const [rowPath, dialogClass, expected] of deletes) {
    await t.test(`the row menu deletes ${rowPath} after asking`, async () => {
      await chooseFromRowMenu(app, window, rowPath, 'Delete');
      await (await dialogButton(app, dialogClass, 'Delete')).click();
      await waitForDialogClosed(app, dialogClass);
      assert.ok(await waitUntil(() => !fs.existsSync(path.join(vault, rowPath)), WAIT), `${rowPath} is gone from the disk`);
      await waitForTree(app, expected, `after deleting ${rowPath}`);
      assert.equal(fs.readFileSync(path.join(vault, 'Projects', 'plan.md'), 'utf8'), '# Plan\n');
    });
  }
});
