// The note editor shown in a document window, as the tests read and type into it.

import webdriver from 'selenium-webdriver';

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
