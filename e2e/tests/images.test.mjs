import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';

const { By, Key } = webdriver;

// Slow machines under load: every wait is for a condition, this long at most.
const WAIT = { timeout: 20000 };

const EDITOR = '.NoteEditor__pane:not([hidden]) .ProseMirror';

// A red picture three pixels wide and two high.
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8AAQQxwFgBB0gX7h/C5SAAAAABJRU5ErkJggg==';

// The page's own paste event, carrying the picture as a file as a screenshot tool puts it there.
const PASTE_IMAGE = `
  const [base64, name] = arguments;
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const data = new DataTransfer();
  data.items.add(new File([bytes], name, { type: 'image/png' }));
  const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
  document.querySelector('${EDITOR}').dispatchEvent(event);
  return event.defaultPrevented;
`;

const SHOWN_IMAGE = `
  const img = document.querySelector('${EDITOR} img');
  return img ? { src: img.getAttribute('src'), complete: img.complete, width: img.naturalWidth, height: img.naturalHeight } : null;
`;

test('a pasted image is stored in the attachment folder under the typed name, shown, and linked from the note', async (t) => {
  const sandbox = sandboxFor(t);
  const folder = fs.realpathSync(sandbox.folder('notes'));
  // A file opened by path opens its folder as the window's root.
  const noteFile = path.join(folder, 'trip.md');
  fs.writeFileSync(noteFile, 'Start\n');
  const app = await sandbox.start({ args: ['notes/trip.md'] });
  await app.waitForVisible();

  let shown = null;
  assert.ok(
    await waitUntil(async () => {
      shown = await app.execute(`return document.querySelector('${EDITOR}')?.textContent ?? null`).catch(() => null);
      return shown === 'Start';
    }, WAIT),
    `the note opens; the editor shows ${JSON.stringify(shown)}`,
  );
  assert.ok(await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton, .AppShell__startup'), WAIT));
  await app.click(By.css(`${EDITOR} > p`));
  await app.driver.actions().sendKeys(Key.END, ' ').perform();

  assert.equal(await app.execute(PASTE_IMAGE, PNG_BASE64, 'Screen Shot.png'), true, 'the editor takes the paste');
  await app.waitForSelector('.ImagePasteDialog input', WAIT);
  const texts = await app.execute('return document.querySelector(".ImagePasteDialog").innerText');
  assert.match(texts, /Save Image/);
  assert.match(texts, /Size:\s*\d+ B/);
  assert.match(texts, /Location:\s*\.assets\//);
  const input = await app.driver.findElement(By.css('.ImagePasteDialog input'));
  await input.sendKeys('My Shot', Key.ENTER);

  const stored = path.join(folder, '.assets', 'My Shot.png');
  assert.ok(
    await waitUntil(() => fs.existsSync(stored), WAIT),
    `the image lands in the attachment folder; it holds ${JSON.stringify(fs.readdirSync(folder))}`,
  );
  assert.deepEqual(fs.readFileSync(stored), Buffer.from(PNG_BASE64, 'base64'), 'the bytes are written unchanged');

  let image = null;
  assert.ok(
    await waitUntil(async () => {
      image = await app.execute(SHOWN_IMAGE).catch(() => null);
      return image !== null && image.complete && image.width > 0;
    }, WAIT),
    `the image is shown; the editor has ${JSON.stringify(image)}`,
  );
  assert.deepEqual([image.width, image.height], [3, 2]);
  assert.match(image.src, /^fennowick-asset:\/\/vault\/[^/]+\/\.assets\/My%20Shot\.png$/);

  let saved = null;
  assert.ok(
    await waitUntil(() => {
      saved = fs.readFileSync(noteFile, 'utf8');
      return saved.includes('](.assets/My%20Shot.png)');
    }, WAIT),
    `autosave writes the link; the file holds ${JSON.stringify(saved)}`,
  );
  assert.equal(saved, 'Start ![Screen Shot](.assets/My%20Shot.png)\n');
});
