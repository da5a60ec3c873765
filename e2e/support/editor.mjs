// The note editor shown in a document window, as the tests read and type into it.

import assert from 'node:assert/strict';
import fs from 'node:fs';

import webdriver from 'selenium-webdriver';

import { waitUntil } from './processes.mjs';

const { By } = webdriver;

export const EDITOR = '.NoteEditor__pane:not([hidden]) .ProseMirror';

// The shown editor's text as the user sees it; null without one.
export const editorText = (app) => app.execute(`return document.querySelector('${EDITOR}')?.innerText ?? null`);

// Puts the caret at the end of the shown editor's text, with the editor focused.
export function caretAtEnd(app) {
  return app.execute(`
    const editor = document.querySelector('${EDITOR}');
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(editor.lastElementChild ?? editor);
    range.collapse(false);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
  `);
}

// Types at the end of the shown editor's text through the editor's own input handling.
export async function typeAtEnd(app, text) {
  await caretAtEnd(app);
  await app.driver.findElement(By.css(EDITOR)).sendKeys(text);
}

// Waits until a file holds exactly the expected text; fails showing where it differs.
export async function waitForFile(file, expected, what, wait = { timeout: 20000 }) {
  let bytes = null;
  const ok = await waitUntil(() => {
    bytes = fs.readFileSync(file, 'utf8');
    return bytes === expected;
  }, wait);
  if (ok) return;
  let at = 0;
  while (at < bytes.length && bytes[at] === expected[at]) at += 1;
  assert.fail(`${what}: the file differs at ${at}: ${JSON.stringify(bytes.slice(Math.max(0, at - 80), at + 80))}`);
}
