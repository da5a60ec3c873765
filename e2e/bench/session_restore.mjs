// A vault reopened after a restart, in the real binary: from the launch of the program (the vault
// chosen in the launcher as soon as it is listed) to the frame that paints the active tab's text, with 50 tabs in the vault's latest session, beside the
// same vault with a session of that one tab and without a session (to the painted editor of its
// blank draft), in the same run and in turns; and the same from the click that chooses the vault,
// which leaves out the start-up every variant shares. Aim: 50 tabs under 1.5 s beyond the start
// without a session. A benchmark: it prints numbers and asserts none. Run it with e2e/run-bench.sh.
//
//   node bench/session_restore.mjs [--runs 5]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import webdriver from 'selenium-webdriver';

import { Sandbox, waitUntil } from '../support/index.mjs';
import { openVaultHere, runAction } from '../support/vaults.mjs';

import { median, option } from './figures.mjs';

const { By } = webdriver;

const RUNS = option('runs', 5);
const TABS = 50;

const noteName = (i) => `note-${String(i).padStart(2, '0')}.md`;

// Waits until the shown editor's first heading reads `heading` (any shown editor when it is
// null), then for the next painted frame; answers the epoch ms of that frame.
const PAINTED_AT = `
  const [heading, done] = arguments;
  const shown = () => {
    const editor = document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
    if (editor === null) return false;
    return heading === null || editor.querySelector('h1')?.textContent === heading;
  };
  const check = () => {
    if (!shown()) return void setTimeout(check, 0);
    requestAnimationFrame(() => done(performance.timeOrigin + performance.now()));
  };
  check();
`;

// The moment the page takes the click that chooses the vault: everything before it is the same
// start-up whatever the session holds, and varies the most on a busy machine.
const CHOSEN_AT = `
  document.addEventListener('click', () => (window.__vault_chosen_at = performance.timeOrigin + performance.now()), {
    capture: true,
    once: true,
  });
`;

const sandbox = await Sandbox.create();
try {
  const vault = fs.realpathSync(sandbox.folder('vaults', 'restored'));
  for (let i = 0; i < TABS; i++) {
    const body = Array.from({ length: 40 }, (_, line) => `Paragraph ${line} of note ${i}, a few words on the plan.`).join('\n\n');
    fs.writeFileSync(path.join(vault, noteName(i)), `# Note ${i}\n\n${body}\n`);
  }
  const sessionFile = path.join(vault, '.fennowick', 'sessions', 'latest.json');

  // The session as the app writes it: every note opened as a tab, the last one active.
  let app = await sandbox.start();
  const vaultId = await openVaultHere(app, vault);
  for (let i = 0; i < TABS; i++) await runAction(app, 'note.open', { note_path: noteName(i) });
  const written = await waitUntil(
    () => {
      try {
        const session = JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
        // The vault's blank starting draft is left out.
        const tabs = session.tabs?.filter((tab) => tab.note_path.startsWith('note-')) ?? [];
        return tabs.length === TABS && session.active_tab_path === noteName(TABS - 1) ? { ...session, tabs } : null;
      } catch {
        return null;
      }
    },
    { timeout: 60000 },
  );
  if (!written) throw new Error(`the session never listed the ${TABS} tabs`);
  await app.stop();

  const fullSession = JSON.stringify(written);
  const active = written.tabs.find((tab) => tab.note_path === written.active_tab_path);
  const oneTabSession = JSON.stringify({ ...written, tabs: [active] });
  const variants = [
    { name: `${TABS} tabs`, heading: `Note ${TABS - 1}`, session: fullSession },
    { name: '1 tab', heading: `Note ${TABS - 1}`, session: oneTabSession },
    { name: 'no session', heading: null, session: null },
  ];

  // From the launch to the painted text; the vault is chosen in the launcher the moment it lists it.
  const choose = `.VaultPanel__vault-item[data-vault-id="${vaultId}"] .VaultPanel__vault-select-btn`;
  const restart = async ({ heading, session }) => {
    if (session === null) fs.rmSync(sessionFile, { force: true });
    else fs.writeFileSync(sessionFile, session);
    const launched = Date.now();
    app = await sandbox.start();
    await app.waitForSelector(choose, { timeout: 30000 });
    await app.execute(CHOSEN_AT);
    await app.driver.findElement(By.css(choose)).click();
    const painted = await app.executeAsync(PAINTED_AT, heading);
    const chosen = await app.execute('return window.__vault_chosen_at ?? null');
    await app.stop();
    return { launch: painted - launched, chosen: chosen === null ? null : painted - chosen };
  };

  const times = new Map(variants.map((variant) => [variant.name, { launch: [], chosen: [] }]));
  // One warm-up round (the page's caches and the disk), then the runs, the variants in turns.
  for (let run = 0; run <= RUNS; run++) {
    for (const variant of variants) {
      const { launch, chosen } = await restart(variant);
      if (run === 0) continue;
      times.get(variant.name).launch.push(launch);
      if (chosen !== null) times.get(variant.name).chosen.push(chosen);
    }
  }

  console.log(`Session restore; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs.`);
  const report = (what, key) => {
    const bare = median(times.get('no session')[key]);
    for (const variant of variants) {
      const values = times.get(variant.name)[key];
      const middle = median(values);
      const beyond = variant.session === null ? '' : `, ${(middle - bare).toFixed(0)} ms beyond no session`;
      console.log(
        `  ${what} to the active tab's painted text, ${variant.name}: median ${middle.toFixed(0)} ms${beyond}` +
          ` (${values.map((ms) => ms.toFixed(0)).join(', ')})`,
      );
    }
  };
  report('launch', 'launch');
  report('the vault chosen in the launcher', 'chosen');
  console.log(`  (aim: ${TABS} tabs under 1500 ms beyond no session)`);
} finally {
  await sandbox.dispose();
}
