// Killed in the middle of note writes and renames: when the vault opens again, every note is
// under exactly one of its names with its whole text, and nothing the cut writes left behind
// stays in the vault.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';

const ROUNDS = 4;
const WRITTEN = 20;
const MOVED = 10;

const written = (i) => `n${i}.md`;
const moved = (i, side) => `m${i}-${side}.md`;

// Large enough that a write takes a while; every line carries the version, so a cut or mixed
// file reads as no version. The page builds the same text from this function's source.
function version(i, round) {
  const line = `Note ${i}, version ${round}: the plan, the budget and the roadmap, written in full.`;
  return `# Note ${i}\n\n${Array.from({ length: 6000 }, () => line).join('\n\n')}\n`;
}
const movedText = (i) => `# Moved ${i}\n\nThis note moves between two names and keeps this text.\n`;

// Starts, from the page, a chain of ever newer versions of every written note and a chain of
// renames of every moved note back and forth, all running until the program ends; returns at
// once. Version k of a round is numbered round * 1000 + k.
const CHANGE_ALL = `
  const [vaultId, round, written, moves] = arguments;
  const version = ${version};
  const invoke = window.__FENNOWICK_INTERNALS__.invoke;
  const forever = async (step) => {
    for (let k = 1; ; k++) await step(k);
  };
  setTimeout(() => {
    written.forEach((id, i) =>
      forever((k) =>
        invoke('write_note', { args: { vault_id: vaultId, note_id: id, markdown: version(i, round * 1000 + k), expected_mtime_ms: null } }),
      ).catch(() => {}),
    );
    for (const names of moves) {
      forever(async (k) => {
        const [from, to] = k % 2 === 1 ? names : [names[1], names[0]];
        await invoke('rename_note', { args: { vault_id: vaultId, from, to } });
      }).catch(() => {});
    }
  }, 0);
  return true;
`;

// Every file below the folder, by its path relative to it.
function filesBelow(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else found.push(path.relative(root, full));
    }
  };
  walk(root);
  return found;
}

const leftovers = (vault) => filesBelow(vault).filter((name) => name.endsWith('.tmp'));

// Kills the program with SIGKILL after `ms`, or earlier, at the first temporary of a write in
// the vault's folder, when `atTemporary`; resolves with the time it was killed after.
async function killWhen(app, vault, ms, atTemporary) {
  const started = performance.now();
  let watcher = null;
  await new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    if (!atTemporary) return;
    watcher = fs.watch(vault, (_, name) => {
      if (!/\.\d+\.\d+\.tmp$/.test(name ?? '')) return;
      clearTimeout(timer);
      resolve();
    });
  });
  process.kill(app.pid, 'SIGKILL');
  const killedAfter = Math.round(performance.now() - started);
  watcher?.close();
  assert.ok(await waitUntil(() => !app.alive(), { timeout: 10000 }), 'the program ended');
  await app.stop();
  return killedAfter;
}

async function reopen(sandbox, vault) {
  const app = await sandbox.start();
  await app.waitForVisible();
  const opened = await app.invoke('open_vault', { args: { vault_path: vault } });
  assert.ok(opened.ok, JSON.stringify(opened));
  return { app, vaultId: opened.ok.id };
}

test('killed during note writes and renames, the reopened vault holds every note whole under one name and no leftovers', async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'moving'));
  for (let i = 0; i < WRITTEN; i++) fs.writeFileSync(path.join(vault, written(i)), version(i, 0));
  for (let i = 0; i < MOVED; i++) fs.writeFileSync(path.join(vault, moved(i, 'a')), movedText(i));
  let { app, vaultId } = await reopen(sandbox, vault);
  const last = Array.from({ length: WRITTEN }, () => 0);
  const cut = [];

  for (let round = 1; round <= ROUNDS; round++) {
    const moves = Array.from({ length: MOVED }, (_, i) =>
      fs.existsSync(path.join(vault, moved(i, 'a'))) ? [moved(i, 'a'), moved(i, 'b')] : [moved(i, 'b'), moved(i, 'a')],
    );
    const notes = Array.from({ length: WRITTEN }, (_, i) => written(i));
    assert.equal(await app.execute(CHANGE_ALL, vaultId, round, notes, moves), true);
    // Killed after 0-700 ms; every other round as soon as a write's temporary shows, to be sure
    // some writes are cut short.
    const delay = Math.floor(Math.random() * 700);
    const killedAfter = await killWhen(app, vault, round % 2 === 0 ? 700 : delay, round % 2 === 0);
    cut.push(`${killedAfter} ms (${leftovers(vault).length} left)`);

    ({ app, vaultId } = await reopen(sandbox, vault));
    assert.deepEqual(leftovers(vault), [], `round ${round} (killed after ${killedAfter} ms)`);
    for (let i = 0; i < WRITTEN; i++) {
      const text = fs.readFileSync(path.join(vault, written(i)), 'utf8');
      const held = Number(/version (\d+):/.exec(text)?.[1]);
      assert.equal(text, version(i, held), `round ${round}: ${written(i)} is one whole version`);
      assert.ok(held >= last[i], `round ${round}: ${written(i)} went back from version ${last[i]} to ${held}`);
      last[i] = held;
    }
    for (let i = 0; i < MOVED; i++) {
      const names = ['a', 'b'].filter((side) => fs.existsSync(path.join(vault, moved(i, side))));
      assert.equal(names.length, 1, `round ${round}: m${i} is under exactly one name, not ${JSON.stringify(names)}`);
      assert.equal(fs.readFileSync(path.join(vault, moved(i, names[0])), 'utf8'), movedText(i), `round ${round}: m${i}'s text`);
    }
  }
  t.diagnostic(`killed after ${cut.join(', ')}`);
});
