import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { openVaultHere, runAction } from '../support/vaults.mjs';
import { startWindowManager, viewableWindowNamed } from '../support/x11.mjs';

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

// The save dialog's name field holds the suggested name with its stem selected: the whole of it
// is replaced by the path typed.
function answerSaveDialog(app, dialog, file) {
  const xdotool = (args) => execFileSync('xdotool', args, { env: app.sandbox.env(), timeout: 20000 });
  xdotool(['windowfocus', '--sync', dialog]);
  xdotool(['key', '--clearmodifiers', 'ctrl+a']);
  xdotool(['type', '--clearmodifiers', '--delay', '10', file]);
  xdotool(['key', '--clearmodifiers', 'Return']);
}

const ACTIVE_TAB = `return document.querySelector('.TabBar__tab[aria-selected="true"] .TabBar__tab-title')?.textContent ?? null`;

const SHOWN_BLOCK = `
  const img = document.querySelector('${EDITOR} .image-block img');
  const block = img?.closest('.image-block');
  return img ? { src: img.getAttribute('src'), state: block.dataset.renderState, width: img.naturalWidth } : null;
`;

async function waitForShownBlock(app, what) {
  let image = null;
  const ok = await waitUntil(async () => {
    image = await app.execute(SHOWN_BLOCK).catch(() => null);
    return image !== null && image.state === 'ready' && image.width === 3;
  }, WAIT);
  assert.ok(ok, `${what}: the image block shows the picture; the editor has ${JSON.stringify(image)}`);
  return image;
}

test('an image pasted into an untitled note is linked from where the note is saved', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const folder = fs.realpathSync(sandbox.folder('notes'));
  fs.writeFileSync(path.join(folder, 'start.md'), 'Start\n');
  fs.mkdirSync(path.join(folder, 'trips'));
  const app = await sandbox.start({ args: ['notes/start.md'] });
  await app.waitForVisible();
  assert.ok(
    await waitUntil(async () => (await app.execute(ACTIVE_TAB).catch(() => null)) === 'start', WAIT),
    'the note opens',
  );
  assert.ok(await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton, .AppShell__startup'), WAIT));
  await app.click(By.css(`${EDITOR} > p`));
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('n').keyUp(Key.CONTROL).perform();
  let title = null;
  assert.ok(
    await waitUntil(async () => {
      title = await app.execute(ACTIVE_TAB).catch(() => null);
      return title === 'Untitled-1';
    }, WAIT),
    `a new untitled note opens; the active tab is ${JSON.stringify(title)}`,
  );
  assert.ok(
    await waitUntil(async () => (await app.execute(`return document.querySelector('${EDITOR}')?.textContent ?? null`)) === '', WAIT),
    'its editor is empty',
  );
  await app.click(By.css(EDITOR));

  assert.equal(await app.execute(PASTE_IMAGE, PNG_BASE64, 'Screen Shot.png'), true, 'the editor takes the paste');
  await app.waitForSelector('.ImagePasteDialog input', WAIT);
  await (await app.driver.findElement(By.css('.ImagePasteDialog input'))).sendKeys('Beach', Key.ENTER);
  const stored = path.join(folder, '.assets', 'Beach.png');
  assert.ok(await waitUntil(() => fs.existsSync(stored), WAIT), 'the image is written when it is pasted');
  const before = await waitForShownBlock(app, 'in the untitled note');

  // The keyboard's way to save, from the editor (the closing dialog may still cover it).
  await app.execute(`document.querySelector('${EDITOR}').focus()`);
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
  const dialog = await waitUntil(() => viewableWindowNamed(app, 'Save File'), WAIT);
  assert.ok(dialog, 'the save dialog is shown');
  const saved = path.join(folder, 'trips', 'beach.md');
  answerSaveDialog(app, dialog, saved);

  let text = null;
  assert.ok(
    await waitUntil(() => {
      text = fs.existsSync(saved) ? fs.readFileSync(saved, 'utf8') : null;
      return text !== null && text.includes('](');
    }, WAIT),
    `the note is written into the subfolder; it holds ${JSON.stringify(text)}`,
  );
  const link = /^!\[Screen Shot\]\(([^)]+)\)\n+$/.exec(text);
  assert.ok(link, `the note holds the image's link alone: ${JSON.stringify(text)}`);
  assert.equal(link[1], '../.assets/Beach.png');
  const target = path.resolve(path.dirname(saved), decodeURIComponent(link[1]));
  assert.deepEqual(fs.readFileSync(target), Buffer.from(PNG_BASE64, 'base64'), 'the link names the pasted image');

  assert.ok(
    await waitUntil(async () => (await app.execute(ACTIVE_TAB).catch(() => null)) === 'beach', WAIT),
    'the tab is the saved note',
  );
  const after = await waitForShownBlock(app, 'in the saved note');
  assert.equal(after.src, before.src, 'the same file is shown');
  assert.match(after.src, /^fennowick-asset:\/\/vault\/[^/]+\/\.assets\/Beach\.png$/);
});

// A file too large to decode at once is never handed to the page: the image shows its error
// state with the file's size, and the pictures beside it still load; in a vault's note and in a
// single file opened by its path alike.
test('an image file too large to decode at once shows its size instead, and the others still load', async (t) => {
  const BLOCKS = `
    return [...document.querySelectorAll('${EDITOR} .image-block')].map((block) => {
      const img = block.querySelector('img');
      return { state: block.dataset.renderState ?? null, text: block.dataset.errorText ?? null, width: img.naturalWidth };
    });
  `;
  const openings = {
    'a vault note': async (sandbox, folder) => {
      const app = await sandbox.start();
      await openVaultHere(app, folder);
      await runAction(app, 'note.open', { note_path: 'photos.md' });
      return app;
    },
    'a single file': (sandbox) => sandbox.start({ args: ['photos/photos.md'] }),
    // A vault whose session holds a note outside it, in a folder the program opened as a root.
    'a note outside the window\'s root': async (sandbox, folder) => {
      const app = await sandbox.start({ args: ['photos/other.md'] });
      const vault = fs.realpathSync(sandbox.folder('vault'));
      const note = path.join(folder, 'photos.md');
      fs.mkdirSync(path.join(vault, '.fennowick', 'sessions'), { recursive: true });
      fs.writeFileSync(
        path.join(vault, '.fennowick', 'sessions', 'latest.json'),
        JSON.stringify({ tabs: [{ note_path: note }], active_tab_path: note }),
      );
      await app.waitForSelector(EDITOR, WAIT);
      const opened = await app.invoke('open_vault', { args: { vault_path: vault } });
      assert.ok(opened.ok, JSON.stringify(opened));
      await runAction(app, 'vault.select', opened.ok.id);
      await runAction(app, 'ui.close_vault_dashboard');
      return app;
    },
  };
  for (const [opened, open] of Object.entries(openings)) {
    await t.test(opened, async (t) => {
      const sandbox = sandboxFor(t);
      const folder = fs.realpathSync(sandbox.folder('photos'));
      // Sparse: 300 MB on paper, nothing on disk.
      fs.closeSync(fs.openSync(path.join(folder, 'big.png'), 'w'));
      fs.truncateSync(path.join(folder, 'big.png'), 300 * 1024 * 1024);
      fs.writeFileSync(path.join(folder, 'small.png'), Buffer.from(PNG_BASE64, 'base64'));
      fs.writeFileSync(path.join(folder, 'photos.md'), 'Before\n\n![](big.png)\n\n![](small.png)\n');
      fs.writeFileSync(path.join(folder, 'other.md'), 'Other\n');
      const app = await open(sandbox, folder);

      let blocks = null;
      assert.ok(
        await waitUntil(async () => {
          blocks = await app.execute(BLOCKS).catch(() => null);
          return blocks?.length === 2 && blocks[0].text !== null && blocks[1].state === 'ready';
        }, WAIT),
        `the large one shows its size, the small one loads; the blocks are ${JSON.stringify(blocks)}`,
      );
      assert.equal(blocks[0].state, 'error');
      assert.equal(blocks[0].text, 'Image not shown (300 MB)');
      assert.equal(blocks[1].width, 3);
      // The page still answers (no timing asserted here: it answers at all).
      assert.ok('ok' in (await app.invoke('get_window_target', {})), 'the page answers a command');
    });
  }
});
