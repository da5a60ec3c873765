// Pasting terminal output with a box-drawing table of 10,000 rows into a note of the real binary,
// from the page's paste event to the frame that paints the converted table, next to its peer in
// the same run: the same text through `convert_unicode_tables` alone (the page's command call,
// the back end's conversion and the answer's way back). A benchmark: it prints numbers and asserts
// none. Run it with e2e/run-bench.sh.
//
//   node bench/box_table_paste.mjs [--paste-runs 3] [--rows 10000]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import webdriver from 'selenium-webdriver';

import { Sandbox } from '../support/index.mjs';

import { median, option } from './figures.mjs';

const { By, Key } = webdriver;
const RUNS = option('paste-runs', 3);
const ROWS = option('rows', 10_000);
const EDITOR = '.NoteEditor__pane:not([hidden]) .ProseMirror';

function boxTable(rows) {
  const lines = ['┌────────┬──────────────────┬───────┐', '│ id     │ name             │ count │', '├────────┼──────────────────┼───────┤'];
  for (let row = 1; row <= rows; row++) lines.push(`│ ${String(row).padEnd(6)} │ item number ${String(row).padEnd(4)} │ ${String(row % 97).padEnd(5)} │`);
  lines.push('└────────┴──────────────────┴───────┘');
  return `${lines.join('\n')}\n`;
}

// Pastes the text over the selection and resolves with the ms to the frame after the table's last
// row is in the editor.
const PASTE_AND_TIME = `
  const [editorCss, text, rows, done] = arguments;
  const editor = document.querySelector(editorCss);
  const data = new DataTransfer();
  data.setData('text/plain', text);
  const started = performance.now();
  editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  const check = () => {
    const table = editor.querySelector('table');
    if (table === null || table.rows.length !== rows + 1) return void setTimeout(check, 0);
    requestAnimationFrame(() => setTimeout(() => done(performance.now() - started), 0));
  };
  check();
`;

const CONVERT_AND_TIME = `
  const [text, done] = arguments;
  const started = performance.now();
  window.__FENNOWICK_INTERNALS__.invoke('convert_unicode_tables', { tables: [text] })
    .then((result) => done(result.length === 1 ? performance.now() - started : -1), () => done(-1));
`;

const sandbox = await Sandbox.create();
try {
  const folder = fs.realpathSync(sandbox.folder('notes'));
  fs.writeFileSync(path.join(folder, 'paste.md'), 'Before\n');
  const app = await sandbox.start({ args: ['notes/paste.md'] });
  await app.waitForVisible();
  await app.waitForSelector(EDITOR, { timeout: 20000 });
  await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton, .AppShell__startup'), { timeout: 20000 });
  await app.click(By.css(EDITOR));
  // A paste of this size takes far longer than the harness's usual script limit.
  await app.driver.manage().setTimeouts({ script: 600_000 });
  const text = boxTable(ROWS);
  const pastes = [];
  const commands = [];
  for (let run = 0; run < RUNS; run++) {
    commands.push(await app.executeAsync(CONVERT_AND_TIME, text));
    // The note is emptied first, so every run times a table of its own and not the one before.
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.BACK_SPACE).perform();
    await app.waitForGone(By.css(`${EDITOR} table`), { timeout: 600_000 });
    pastes.push(await app.executeAsync(PASTE_AND_TIME, EDITOR, text, ROWS));
  }
  const show = (values) => values.map((value) => `${value.toFixed(0)} ms`).join(', ');
  const paste = median(pastes);
  const command = median(commands);
  console.log(`Box-table paste; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs.`);
  console.log(`  convert_unicode_tables from the page, ${ROWS} rows (${(text.length / 1e6).toFixed(2)} MB): median ${command.toFixed(0)} ms (${show(commands)})`);
  console.log(`  pasted to the painted table: median ${paste.toFixed(0)} ms (${show(pastes)}), ${(paste / command).toFixed(1)} × the command alone`);
} finally {
  await sandbox.dispose();
}
