import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { chord, sandboxFor, waitUntil } from '../support/index.mjs';
import { EDITOR } from '../support/editor.mjs';
import { closeDashboard, openVaultFromLauncher, runAction } from '../support/vaults.mjs';

const { By, Key } = webdriver;

// Slow machines under load: every wait is for a condition, this long at most.
const WAIT = { timeout: 20000 };

// A red picture three pixels wide and two high.
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8AAQQxwFgBB0gX7h/C5SAAAAABJRU5ErkJggg==';

const NOTES = {
  'shot.md': 'Start\n',
  'cut.md': 'Start\n',
  'table.md': 'Start\n',
  'front.md': '---\na: 1\n---\n\n# Head\n',
  'links.md': 'has `[[code]]` first\n',
};

// Puts a file on the X clipboard as the given type, as a screenshot tool or a terminal would;
// xclip stays behind to serve it until another program takes the clipboard.
async function putOnClipboard(sandbox, file, type) {
  const xclip = spawn('xclip', ['-selection', 'clipboard', '-t', type, '-i', file], {
    env: sandbox.env(),
    stdio: 'ignore',
  });
  const code = await new Promise((resolve, reject) => {
    xclip.on('error', reject);
    xclip.on('close', resolve);
  });
  assert.equal(code, 0, 'xclip takes the clipboard');
  let offered = '';
  const ready = await waitUntil(async () => {
    offered = await spawnText(sandbox, ['-selection', 'clipboard', '-t', 'TARGETS', '-o']);
    return offered.includes(type);
  }, WAIT);
  assert.ok(ready, `the clipboard offers ${type}; it offers ${JSON.stringify(offered)}`);
}

function spawnText(sandbox, args) {
  return new Promise((resolve) => {
    const child = spawn('xclip', args, { env: sandbox.env(), stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.on('close', () => resolve(out));
    child.on('error', () => resolve(''));
  });
}

async function openNote(app, name, shown) {
  await runAction(app, 'note.open', { note_path: name });
  let text = null;
  const ok = await waitUntil(async () => {
    text = await app.execute(`return document.querySelector('${EDITOR}')?.innerText ?? null`).catch(() => null);
    return text !== null && text.includes(shown);
  }, WAIT);
  assert.ok(ok, `${name} opens; the editor shows ${JSON.stringify(text)}`);
  assert.ok(await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton'), WAIT), 'the cover goes away');
}

async function saveAndRead(app, file, pattern) {
  await chord(app, [Key.CONTROL], 's');
  let bytes = null;
  const ok = await waitUntil(() => {
    bytes = fs.readFileSync(file, 'utf8');
    return pattern.test(bytes);
  }, WAIT);
  assert.ok(ok, `after the save the file holds ${JSON.stringify(bytes)}`);
  return bytes;
}

test('in a vault note: the system clipboard image, a box table pasted into an empty line, Backspace after front matter, a typed wiki link', async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'desk'));
  for (const [name, text] of Object.entries(NOTES)) fs.writeFileSync(path.join(vault, name), text);
  const { app } = await openVaultFromLauncher(sandbox, vault);
  await closeDashboard(app);

  await t.test('Ctrl+V with an image on the X clipboard stores it in the attachment folder and links it', async () => {
    const picture = path.join(sandbox.folder(), 'pic.png');
    fs.writeFileSync(picture, Buffer.from(PNG_BASE64, 'base64'));
    await putOnClipboard(sandbox, picture, 'image/png');
    await openNote(app, 'shot.md', 'Start');
    await app.click(By.css(`${EDITOR} > p`));
    await app.driver.actions().sendKeys(Key.END, ' ').perform();
    await chord(app, [Key.CONTROL], 'v');
    await app.waitForSelector('.ImagePasteDialog input', WAIT);
    await (await app.driver.findElement(By.css('.ImagePasteDialog input'))).sendKeys('Shot', Key.ENTER);
    const stored = path.join(vault, '.assets', 'Shot.png');
    assert.ok(await waitUntil(() => fs.existsSync(stored), WAIT), 'the image lands in the attachment folder');
    assert.deepEqual(fs.readFileSync(stored), Buffer.from(PNG_BASE64, 'base64'), 'the clipboard bytes are written unchanged');
    const written = await saveAndRead(app, path.join(vault, 'shot.md'), /\.assets\/Shot\.png/);
    assert.match(written, /^Start !\[[^\]]*\]\(\.assets\/Shot\.png\)\n$/);
    assert.doesNotMatch(written, /blob:/);
    // The dialog fades out after its save and holds the pointer until it has gone.
    assert.ok(await app.waitForGone(By.css('[role="dialog"]'), WAIT), 'the dialog goes away');
  });

  await t.test('an image on the X clipboard that cannot be read whole is reported, and nothing is stored', async () => {
    // The picture's first half: the clipboard hands over a PNG that never ends.
    const bytes = Buffer.from(PNG_BASE64, 'base64');
    const picture = path.join(sandbox.folder(), 'cut.png');
    fs.writeFileSync(picture, bytes.subarray(0, Math.floor(bytes.length / 2)));
    await putOnClipboard(sandbox, picture, 'image/png');
    const storedBefore = fs.readdirSync(path.join(vault, '.assets'));
    await openNote(app, 'cut.md', 'Start');
    await app.click(By.css(`${EDITOR} > p`));
    await app.driver.actions().sendKeys(Key.END, ' ').perform();
    await chord(app, [Key.CONTROL], 'v');
    let toasts = [];
    const told = await waitUntil(async () => {
      toasts = await app.elementTexts(By.css('[data-sonner-toast]'));
      return toasts.some((text) => text.includes('clipboard image'));
    }, WAIT);
    assert.ok(told, `a toast says why; the toasts are ${JSON.stringify(toasts)}`);
    assert.match(toasts.find((text) => text.includes('clipboard image')), /cut short/);
    assert.equal((await app.elementTexts(By.css('.ImagePasteDialog'))).length, 0, 'no dialog asks for a name');
    assert.deepEqual(fs.readdirSync(path.join(vault, '.assets')), storedBefore, 'nothing is stored');
  });

  await t.test('a box table pasted from the X clipboard into an empty line leaves no line break tag', async () => {
    const table = path.join(sandbox.folder(), 'table.txt');
    fs.writeFileSync(table, '┌──────┬───────┐\n│ name │ count │\n├──────┼───────┤\n│ a    │ 1     │\n└──────┴───────┘\n');
    await putOnClipboard(sandbox, table, 'UTF8_STRING');
    await openNote(app, 'table.md', 'Start');
    await app.click(By.css(`${EDITOR} > p`));
    await app.driver.actions().sendKeys(Key.END, Key.ENTER).perform();
    await chord(app, [Key.CONTROL], 'v');
    assert.ok(await waitUntil(() => app.execute(`return document.querySelectorAll('${EDITOR} table tr').length === 2`), WAIT), 'the table shows');
    const written = await saveAndRead(app, path.join(vault, 'table.md'), /\| a +\| 1 +\|/);
    assert.match(written, /^Start\n\n\| name \| count \|\n\| -+ \| -+ \|\n\| a +\| 1 +\|\n$/);
  });

  await t.test('Backspace before a heading right after front matter keeps the heading', async () => {
    await openNote(app, 'front.md', 'Head');
    await app.click(By.css(`${EDITOR} > h1`));
    await app.driver.actions().sendKeys(Key.HOME, Key.BACK_SPACE, 'X').perform();
    const written = await saveAndRead(app, path.join(vault, 'front.md'), /X/);
    assert.equal(written, '---\na: 1X\n---\n\n# Head\n');
  });

  await t.test('a wiki link typed after brackets in inline code becomes a link', async () => {
    await openNote(app, 'links.md', 'first');
    await app.click(By.css(`${EDITOR} > p`));
    await app.driver.actions().sendKeys(Key.END, ' [[Idea|my idea]]').perform();
    const written = await saveAndRead(app, path.join(vault, 'links.md'), /Idea/);
    assert.equal(written, 'has `[[code]]` first [my idea](Idea.md)\n');
  });
});
