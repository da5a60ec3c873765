import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';

const recentFile = (sandbox) => path.join(sandbox.appDataDir, 'fennowick', 'recent_files.json');

// The rows of the launcher's recent-files list: title and tooltip (the full path).
const RECENT_ROWS = `
  return [...document.querySelectorAll('.AppShell__launcher .RecentFiles__item')].map((row) => ({
    title: row.querySelector('.RecentFiles__item-title').textContent,
    path: row.getAttribute('title'),
  }));
`;

const TOASTS = `return [...document.querySelectorAll('[data-sonner-toast]')].map((toast) => toast.textContent.trim());`;

async function startAtLauncher(sandbox) {
  const app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher .VaultPanel');
  return app;
}

test('the launcher lists the stored recent files; a damaged list is moved aside and the user told', async (t) => {
  const sandbox = sandboxFor(t);
  fs.mkdirSync(path.dirname(recentFile(sandbox)), { recursive: true });
  const stored = [
    { path: '/home/me/notes/Plan.md', title: 'Plan', last_visited_at: Date.now() - 1000 },
    { path: '/home/me/notes/a\\b.md', title: '', last_visited_at: Date.now() - 7_200_000 },
  ];
  fs.writeFileSync(recentFile(sandbox), JSON.stringify(stored));

  let app = await startAtLauncher(sandbox);
  const rows = await waitUntil(
    async () => {
      const found = await app.execute(RECENT_ROWS);
      return found.length === 2 ? found : null;
    },
    { timeout: 5000 },
  );
  assert.deepEqual(rows, [
    { title: 'Plan', path: '/home/me/notes/Plan.md' },
    { title: 'a\\b', path: '/home/me/notes/a\\b.md' },
  ]);
  // A visit recorded by the page goes into the file, backslash and all.
  const recorded = await app.invoke('record_recent_file', {
    entry: { path: '/home/me/notes/a\\b.md', title: '', last_visited_at: Date.now() },
  });
  assert.deepEqual(
    recorded.ok.map((entry) => entry.path),
    ['/home/me/notes/a\\b.md', '/home/me/notes/Plan.md'],
  );
  await app.stop();

  fs.writeFileSync(recentFile(sandbox), '[{"path": "/home/me/x.md",');
  app = await startAtLauncher(sandbox);
  const toasts = await waitUntil(
    async () => {
      const shown = await app.execute(TOASTS);
      return shown.some((text) => text.startsWith('Recent files could not be read')) ? shown : null;
    },
    { timeout: 5000 },
  );
  assert.ok(toasts, 'a toast says that the list was set aside');
  const aside = fs.readdirSync(path.dirname(recentFile(sandbox))).filter((name) => name.startsWith('recent_files.json.invalid-'));
  assert.equal(aside.length, 1);
  assert.equal(fs.readFileSync(path.join(path.dirname(recentFile(sandbox)), aside[0]), 'utf8'), '[{"path": "/home/me/x.md",');
  assert.ok(toasts.some((text) => text.includes(aside[0])), `the toast names the kept file: ${toasts}`);
  assert.equal(fs.existsSync(recentFile(sandbox)), false);
  assert.deepEqual(await app.invoke('list_recent_files', {}), { ok: [] });
  assert.deepEqual(await app.execute(RECENT_ROWS), []);
});

test('search_files ranks a vault’s notes with UTF-16 positions, and a vault that is gone is not cached', async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'work'));
  fs.mkdirSync(path.join(vault, 'notes', '2024'), { recursive: true });
  fs.mkdirSync(path.join(vault, '\u{1F600}'));
  fs.mkdirSync(path.join(vault, '.git'));
  for (const note of ['plan.md', 'notes/2024/plan.md', 'cafe\u0301.md', '\u{1F600}/x.md', '.git/plan.md', 'Plan.MD']) {
    fs.writeFileSync(path.join(vault, note), '# Note\n');
  }
  const app = await startAtLauncher(sandbox);
  const opened = await app.invoke('open_vault', { args: { vault_path: vault } });
  assert.ok(opened.ok, JSON.stringify(opened));
  const vaultId = opened.ok.id;

  const search = (query) => app.invoke('search_files', { vaultId, query, limit: 50 });
  const plans = await search('plan');
  assert.deepEqual(
    plans.ok.map((hit) => [hit.path, hit.name_offset, hit.match_indices]),
    [
      ['plan.md', 0, [0, 1, 2, 3]],
      ['notes/2024/plan.md', 11, [11, 12, 13, 14]],
    ],
  );
  // The decomposed é is matched whole, and the positions slice the page's own string.
  const [cafe] = (await search('caf\u00e9')).ok;
  assert.equal(cafe.path, 'cafe\u0301.md');
  assert.deepEqual(cafe.match_indices, [0, 1, 2, 3, 4]);
  assert.equal(cafe.path.slice(0, 5).normalize('NFC'), 'caf\u00e9');
  const [emoji] = (await search('\u{1F600}')).ok;
  assert.deepEqual([emoji.path, emoji.name_offset, emoji.match_indices], ['\u{1F600}/x.md', 3, [0, 1]]);
  assert.deepEqual(await search('   '), { ok: [] });

  const supplied = await app.invoke('search_paths', { paths: ['/gone/b.md', '/gone/a.md'], query: 'md$', limit: 1 });
  assert.deepEqual(
    supplied.ok.map((hit) => hit.path),
    ['/gone/b.md'],
  );

  // A fresh window searching a vault whose folder went away finds nothing, and finds the notes
  // again once the folder is back: the empty result was never cached.
  const other = fs.realpathSync(sandbox.folder('vaults', 'other'));
  fs.writeFileSync(path.join(other, 'todo.md'), '');
  const otherId = (await app.invoke('open_vault', { args: { vault_path: other } })).ok.id;
  fs.renameSync(other, `${other}.moved`);
  assert.deepEqual(await app.invoke('search_files', { vaultId: otherId, query: 'todo', limit: 5 }), { ok: [] });
  fs.renameSync(`${other}.moved`, other);
  const back = await app.invoke('search_files', { vaultId: otherId, query: 'todo', limit: 5 });
  assert.deepEqual(
    back.ok.map((hit) => hit.path),
    ['todo.md'],
  );
});
