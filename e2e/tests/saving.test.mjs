import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { E2E_DIR, chord, sandboxFor, waitUntil } from '../support/index.mjs';
import { EDITOR, waitForFile } from '../support/editor.mjs';

const { By, Key } = webdriver;

const WAIT = { timeout: 20000 };
const WORD = ' Zqvxj';

// A real README from the packages installed for the front end: it begins with a raw HTML block,
// and holds badges, reference-style links, lists and code.
const README = path.join(E2E_DIR, '..', 'frontend', 'node_modules', 'picomatch', 'README.md');

// The text of a top-level paragraph that stands alone on one line of the file, once.
const PLAIN_PARAGRAPH = `
  const source = arguments[0];
  const lines = new Set(source.split('\\n'));
  const paragraphs = [...document.querySelectorAll('${EDITOR} > p')];
  const index = paragraphs.findIndex((p) => {
    const text = p.textContent;
    return text.length > 20 && lines.has(text) && source.indexOf(text) === source.lastIndexOf(text);
  });
  return index < 0 ? null : { index, text: paragraphs[index].textContent };
`;

const CARET_AT_END_OF = `
  const paragraph = document.querySelectorAll('${EDITOR} > p')[arguments[0]];
  paragraph.scrollIntoView({ block: 'center' });
  document.querySelector('${EDITOR}').focus();
  const range = document.createRange();
  range.selectNodeContents(paragraph);
  range.collapse(false);
  window.getSelection().removeAllRanges();
  window.getSelection().addRange(range);
`;

// A note of `source` in a folder, opened at start as `fennowick notes/README.md`; resolves once its window shows.
async function openAtStart(t, source) {
  const sandbox = sandboxFor(t);
  const file = path.join(fs.realpathSync(sandbox.folder('notes')), 'README.md');
  fs.writeFileSync(file, source);
  const app = await sandbox.start({ args: ['notes/README.md'] });
  await app.waitForVisible();
  return { app, file };
}

test('a word typed into a real README saves as the README with that word, and a key at its start keeps its HTML heading', async (t) => {
  const source = fs.readFileSync(README, 'utf8');
  assert.ok(source.startsWith('<h1 align="center">'), 'the README begins with a raw HTML block');
  const { app, file } = await openAtStart(t, source);

  let target = null;
  assert.ok(await waitUntil(async () => (target = await app.execute(PLAIN_PARAGRAPH, source).catch(() => null)) !== null, WAIT), 'a plain paragraph is shown');
  assert.ok(await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton, .AppShell__startup'), WAIT), 'the cover goes away');

  // Straight after opening, as a user would: to the start of the note and one key.
  await chord(app, [Key.CONTROL], Key.HOME);
  await app.driver.actions().sendKeys('Z').perform();
  await chord(app, [Key.CONTROL], 's');
  const started = `Z\n\n${source}`;
  await waitForFile(file, started, 'after Ctrl+Home, a key and Ctrl+S');

  await app.execute(CARET_AT_END_OF, target.index + 1);
  await app.driver.actions().sendKeys(WORD).perform();
  await chord(app, [Key.CONTROL], 's');
  await waitForFile(file, started.replace(target.text, target.text + WORD), 'after a word and Ctrl+S');
});

// Puts the caret right after the first shown text that ends with arguments[0], as a click there would.
const CARET_AFTER = `
  const needle = arguments[0];
  const editor = document.querySelector('${EDITOR}');
  const walker = document.createTreeWalker(editor, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const at = node.data.indexOf(needle);
    if (at < 0) continue;
    node.parentElement.scrollIntoView({ block: 'center' });
    editor.focus();
    const range = document.createRange();
    range.setStart(node, at + needle.length);
    range.collapse(true);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
    return true;
  }
  return false;
`;

// Installed READMEs, each with a word typed after `typed_after` (in a table cell, a list item of a
// list indented in its file, a quote) and a new list item made with Enter after `item_end`.
const EDITED_READMES = [
  { readme: 'debug/README.md', typed_after: 'Enables/disables specific', item_end: 'Nathan Rajlich', new_line: ' - Zqvxj' },
  { readme: 'decimal.js/README.md', typed_after: 'Integers and', item_end: 'Simple but full-featured API', new_line: '  - Zqvxj' },
  { readme: 'dequal/readme.md', typed_after: 'utility to check for deep', item_end: 'does not matter', new_line: '> * Zqvxj' },
];

for (const { readme, typed_after, item_end, new_line } of EDITED_READMES) {
  test(`an edit in ${readme}, in a table cell, an indented list or a quote, saves as only that edit, and undone saves its bytes`, async (t) => {
    const source = fs.readFileSync(path.join(E2E_DIR, '..', 'frontend', 'node_modules', readme), 'utf8');
    const line_end = source.includes('\r\n') ? '\r\n' : '\n';
    const { app, file } = await openAtStart(t, source);
    assert.ok(await waitUntil(async () => (await app.execute(CARET_AFTER, typed_after).catch(() => false)) === true, WAIT), `the note shows ${typed_after}`);
    assert.ok(await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton, .AppShell__startup'), WAIT), 'the cover goes away');
    const save_and_wait = async (expected, what) => {
      await chord(app, [Key.CONTROL], 's');
      await waitForFile(file, expected, what);
    };

    assert.ok(await app.execute(CARET_AFTER, typed_after));
    await app.driver.actions().sendKeys(WORD.trim()).perform();
    await save_and_wait(source.replace(typed_after, typed_after + WORD.trim()), 'after a word');
    await chord(app, [Key.CONTROL], 'z');
    await save_and_wait(source, 'after the word is undone');

    assert.ok(await app.execute(CARET_AFTER, item_end));
    await app.driver.actions().sendKeys(Key.ENTER, WORD.trim()).perform();
    const line_ends_at = source.indexOf(line_end, source.indexOf(item_end));
    await save_and_wait(source.slice(0, line_ends_at) + line_end + new_line + source.slice(line_ends_at), 'after a new list item');
    await chord(app, [Key.CONTROL], 'z');
    await chord(app, [Key.CONTROL], 'z');
    await save_and_wait(source, 'after the new item is undone');
  });
}
