import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { sandboxFor, waitUntil } from "../support/index.mjs";

// The editor's text as the user sees it.
const editorText = (app) =>
  app.execute(
    "return document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror')?.innerText ?? null",
  );

async function waitForEditorText(app, predicate, timeout = 15000) {
  const text = await waitUntil(
    async () => {
      const shown = await editorText(app);
      return shown !== null && predicate(shown) ? shown : null;
    },
    { timeout },
  );
  assert.ok(
    text !== null,
    `the editor never showed the expected text (it shows ${JSON.stringify(await editorText(app))})`,
  );
  return text;
}

// Types at the end of the document through the editor's own input handling.
async function typeAtEnd(app, text) {
  const editor = await app.driver.findElement({
    css: ".NoteEditor__pane:not([hidden]) .ProseMirror",
  });
  await app.execute(`
    const editor = document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(editor.lastElementChild ?? editor);
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  `);
  await editor.sendKeys(text);
}

const conflictButton = (app, label) =>
  app.execute(
    `return [...document.querySelectorAll('[data-sonner-toast] button')].some((button) => button.textContent.trim() === ${JSON.stringify(label)})`,
  );

async function choose(app, label) {
  assert.ok(
    await waitUntil(() => conflictButton(app, label), { timeout: 15000 }),
    `no "${label}" button`,
  );
  await app.execute(
    `[...document.querySelectorAll('[data-sonner-toast] button')].find((button) => button.textContent.trim() === ${JSON.stringify(label)}).click()`,
  );
}

const read = (file) => fs.readFileSync(file, "utf8");

test("a Markdown file outside any vault opens from the command line, is saved in place, and a change from outside is a choice", async (t) => {
  const sandbox = sandboxFor(t);
  const folder = fs.realpathSync(sandbox.folder("letters"));
  const file = path.join(folder, "draft.md");
  fs.writeFileSync(file, "# Draft\n\nfirst line\n");

  const app = await sandbox.start({ args: [file] });
  await waitForEditorText(app, (text) => text.includes("first line"));

  await t.test(
    "an edit is written to the file itself after the autosave delay",
    async () => {
      await typeAtEnd(app, " typed");
      assert.ok(
        await waitUntil(() => read(file).includes("first line typed"), {
          timeout: 15000,
        }),
        read(file),
      );
      assert.deepEqual(
        fs.readdirSync(folder).sort(),
        ["draft.md"],
        "no temporary file is left",
      );
    },
  );

  await t.test(
    '"Keep my changes" writes the edits over a file changed outside',
    async () => {
      fs.writeFileSync(file, "# Draft\n\nchanged outside\n");
      await typeAtEnd(app, " mine");
      await choose(app, "Keep my changes");
      assert.ok(
        await waitUntil(() => read(file).includes("first line typed mine"), {
          timeout: 15000,
        }),
        read(file),
      );
    },
  );

  await t.test(
    '"Reload from disk" shows the file as it is now and writes nothing',
    async () => {
      fs.writeFileSync(file, "# Draft\n\nchanged outside again\n");
      await typeAtEnd(app, " lost");
      await choose(app, "Reload from disk");
      await waitForEditorText(
        app,
        (text) =>
          text.includes("changed outside again") && !text.includes("lost"),
      );
      assert.equal(read(file), "# Draft\n\nchanged outside again\n");
    },
  );
});
