// Reliability runs in the real binary, counted rather than timed (they take minutes; not part of
// make test). Run them with e2e/run-reliability.sh.
//
// 1. Killed while saving: a vault window holds 100 notes in tabs; every note is saved at once
//    through the page's own save command, with the time check autosave sends, and the program is
//    killed with SIGKILL as soon as the first new version reaches the disk. Every note must then be
//    one whole version, the one before or the new one, never empty or cut; the program must start
//    again with its tabs, and the next round saves every note again.
// 2. Changed outside while unsaved: a note is typed into and, before autosave has run, written
//    from outside. Neither text may be lost before the user chooses: the file keeps the outside
//    text, the editor the typed one; then the choice alternates between "Reload from disk" and
//    "Keep my changes", each checked on both sides.
//
//   node reliability/run.mjs [--rounds 10] [--runs 100]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import webdriver from 'selenium-webdriver';

import { option } from '../bench/figures.mjs';
import { Sandbox, waitUntil } from '../support/index.mjs';
import { editorText, typeAtEnd } from '../support/editor.mjs';
import { openVaultHere, runAction } from '../support/vaults.mjs';

const { By } = webdriver;

const ROUNDS = option('rounds', 10);
const RUNS = option('runs', 100);
const NOTES = 100;

const noteName = (i) => `note-${String(i).padStart(3, '0')}.md`;

// Large enough that a write takes a while; every line carries the version, so any mix of two
// versions or a cut file reads as neither.
function version(i, round) {
  const line = `Note ${i}, version ${round}: the plan, the budget and the roadmap, written in full.`;
  return `# Note ${i}\n\n${Array.from({ length: 800 }, () => line).join('\n\n')}\n`;
}

async function openVault(sandbox, vault) {
  const app = await sandbox.start();
  return { app, vaultId: await openVaultHere(app, vault) };
}

// Every note saved at once from the page, each with the modification time it was read at;
// the page does not wait for the answers.
const SAVE_ALL = `
  const [vaultId, notes] = arguments;
  const invoke = window.__FENNOWICK_INTERNALS__.invoke;
  for (const { id, markdown, mtime } of notes) {
    invoke('write_note', { args: { vault_id: vaultId, note_id: id, markdown, expected_mtime_ms: mtime } }).catch(() => {});
  }
  return true;
`;

async function killedWhileSaving(sandbox) {
  const vault = fs.realpathSync(sandbox.folder('vaults', 'saved'));
  for (let i = 0; i < NOTES; i++) fs.writeFileSync(path.join(vault, noteName(i)), version(i, 0));
  let { app, vaultId } = await openVault(sandbox, vault);
  for (let i = 0; i < NOTES; i++) await runAction(app, 'note.open', { note_path: noteName(i) });
  const sessionFile = path.join(vault, '.fennowick', 'sessions', 'latest.json');
  const tabsInSession = () => {
    try {
      return JSON.parse(fs.readFileSync(sessionFile, 'utf8')).tabs.filter((tab) => tab.note_path.startsWith('note-')).length;
    } catch {
      return -1;
    }
  };
  if (!(await waitUntil(() => tabsInSession() === NOTES, { timeout: 60000 }))) {
    throw new Error('the session never listed every tab');
  }

  const counts = { rounds: 0, notes: 0, old: 0, new: 0, broken: 0, tabsBack: 0, temporariesLeft: 0 };
  const onDisk = new Map();
  for (let i = 0; i < NOTES; i++) onDisk.set(i, 0);
  for (let round = 1; round <= ROUNDS; round++) {
    const metas = await app.invokeAll(
      Array.from({ length: NOTES }, (_, i) => ['read_note_meta', { vaultId, noteId: noteName(i) }]),
    );
    const notes = metas.map((meta, i) => {
      if (!meta.ok) throw new Error(`${noteName(i)}: ${JSON.stringify(meta)}`);
      return { id: noteName(i), markdown: version(i, round), mtime: meta.ok.mtime_ms };
    });
    await app.execute(SAVE_ALL, vaultId, notes);
    const firstNew = await waitUntil(
      () => {
        for (let i = 0; i < NOTES; i++) {
          if (fs.readFileSync(path.join(vault, noteName(i)), 'utf8').includes(`version ${round}:`)) return true;
        }
        return false;
      },
      { timeout: 60000, interval: 5 },
    );
    process.kill(app.pid, 'SIGKILL');
    if (!firstNew) throw new Error(`round ${round}: no save reached the disk`);
    await app.stop();

    counts.rounds++;
    for (let i = 0; i < NOTES; i++) {
      const text = fs.readFileSync(path.join(vault, noteName(i)), 'utf8');
      counts.notes++;
      if (text === version(i, round)) {
        counts.new++;
        onDisk.set(i, round);
      } else if (text === version(i, onDisk.get(i))) {
        counts.old++;
      } else {
        counts.broken++;
        console.log(`  round ${round}: ${noteName(i)} is neither version (${text.length} bytes)`);
      }
    }
    const left = fs.readdirSync(vault).filter((name) => !name.startsWith('note-') && name !== '.fennowick');
    counts.temporariesLeft += left.length;

    // The program starts again; the vault chosen in the launcher opens with its tabs.
    app = await sandbox.start();
    await app.waitForVisible();
    const choose = `.VaultPanel__vault-item[data-vault-id="${vaultId}"] .VaultPanel__vault-select-btn`;
    await app.waitForSelector(choose, { timeout: 30000 });
    await app.driver.findElement(By.css(choose)).click();
    const strip = await waitUntil(
      async () => {
        const shown = await app.execute("return document.querySelectorAll('.TabBar__tabs [data-tab-id^=\"note-\"]').length");
        return shown === NOTES ? shown : null;
      },
      { timeout: 120000 },
    );
    if (strip) counts.tabsBack++;
    else console.log(`  round ${round}: the tabs did not all come back`);
  }
  await app.stop();
  return counts;
}

const TOAST_BUTTONS = `return [...document.querySelectorAll('[data-sonner-toast] button')].map((button) => button.textContent.trim())`;

async function changedOutsideWhileUnsaved(sandbox) {
  const vault = fs.realpathSync(sandbox.folder('vaults', 'conflicts'));
  const file = path.join(vault, 'shared.md');
  fs.writeFileSync(file, '# Shared\n\nstart\n');
  const { app } = await openVault(sandbox, vault);
  // Short, so that autosave and the outside change race each other.
  await app.invoke('set_setting', { key: 'autosave_delay_ms', value: 500 });
  await runAction(app, 'note.open', { note_path: 'shared.md' });
  if (!(await waitUntil(async () => (await editorText(app))?.includes('start'), { timeout: 15000 }))) {
    throw new Error('the note was not shown');
  }

  const counts = { runs: 0, asked: 0, outsideLost: 0, typedLost: 0, reloaded: 0, kept: 0, wrongAfterChoice: 0 };
  for (let run = 1; run <= RUNS; run++) {
    const typed = ` mine${run}`;
    const outside = `# Shared\n\noutside ${run}\n`;
    await typeAtEnd(app, typed);
    fs.writeFileSync(file, outside);
    counts.runs++;
    const asked = await waitUntil(
      async () => {
        const buttons = await app.execute(TOAST_BUTTONS);
        return buttons.includes('Keep my changes') && buttons.includes('Reload from disk');
      },
      { timeout: 20000 },
    );
    if (asked) counts.asked++;
    else console.log(`  run ${run}: no choice was offered`);
    // Before any choice: both texts are still there.
    if (fs.readFileSync(file, 'utf8') !== outside) {
      counts.outsideLost++;
      console.log(`  run ${run}: the outside text was overwritten`);
    }
    if (!(await editorText(app))?.includes(typed.trim())) {
      counts.typedLost++;
      console.log(`  run ${run}: the typed text is gone from the editor`);
    }
    if (!asked) continue;
    const choice = run % 2 === 0 ? 'Keep my changes' : 'Reload from disk';
    await app.execute(
      `[...document.querySelectorAll('[data-sonner-toast] button')].find((button) => button.textContent.trim() === arguments[0])?.click()`,
      choice,
    );
    const settled =
      choice === 'Keep my changes'
        ? await waitUntil(() => fs.readFileSync(file, 'utf8').includes(typed.trim()), { timeout: 20000 })
        : await waitUntil(async () => (await editorText(app))?.includes(`outside ${run}`), { timeout: 20000 });
    if (settled) counts[choice === 'Keep my changes' ? 'kept' : 'reloaded']++;
    else {
      counts.wrongAfterChoice++;
      console.log(`  run ${run}: "${choice}" did not settle`);
    }
    await waitUntil(async () => !(await app.execute(TOAST_BUTTONS)).includes('Keep my changes'), { timeout: 20000 });
    // Clean again before the next run: a kept edit is saved, a reload shows the file.
    await waitUntil(
      () => app.execute("return document.querySelector('.TabBar__tab--active .TabBar__dirty-dot') === null"),
      { timeout: 20000 },
    );
  }
  await app.stop();
  return counts;
}

const sandbox = await Sandbox.create();
try {
  console.log(`Reliability; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs.`);
  const saving = await killedWhileSaving(sandbox);
  console.log(
    `  killed while saving ${NOTES} notes, ${saving.rounds} rounds: ${saving.notes} notes checked, ${saving.new} new, ` +
      `${saving.old} old, ${saving.broken} empty or cut; tabs back after the restart in ${saving.tabsBack} of ` +
      `${saving.rounds}; ${saving.temporariesLeft} temporary files left beside the notes`,
  );
  const conflicts = await changedOutsideWhileUnsaved(sandbox);
  console.log(
    `  changed outside while unsaved, ${conflicts.runs} runs: asked ${conflicts.asked}, outside text lost ` +
      `${conflicts.outsideLost}, typed text lost ${conflicts.typedLost}; "Reload from disk" ${conflicts.reloaded}, ` +
      `"Keep my changes" ${conflicts.kept}, a choice that did not hold ${conflicts.wrongAfterChoice}`,
  );
  const failed =
    saving.broken + (saving.rounds - saving.tabsBack) + conflicts.outsideLost + conflicts.typedLost +
    (conflicts.runs - conflicts.asked) + conflicts.wrongAfterChoice;
  process.exitCode = failed === 0 ? 0 : 1;
} finally {
  await sandbox.dispose();
}
