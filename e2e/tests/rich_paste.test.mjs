import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { dragPointer, pointer, startWindowManager, viewableWindows, PAGE_OFFSET_SCRIPT } from '../support/x11.mjs';

const { By, Key } = webdriver;

// Slow machines under load: every wait is for a condition, this long at most.
const WAIT = { timeout: 20000 };

const EDITOR = '.NoteEditor__pane:not([hidden]) .ProseMirror';

async function openNote(t, name, text) {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const folder = fs.realpathSync(sandbox.folder('notes'));
  const file = path.join(folder, name);
  fs.writeFileSync(file, text);
  const app = await sandbox.start({ args: [`notes/${name}`] });
  await app.waitForVisible();
  await app.waitForSelector(EDITOR, WAIT);
  assert.ok(await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton, .AppShell__startup'), WAIT), 'the cover goes away');
  return { app, file };
}

async function save(app) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
}

async function waitForFileMatching(file, pattern, what) {
  let bytes = null;
  const ok = await waitUntil(() => {
    bytes = fs.readFileSync(file, 'utf8');
    return pattern.test(bytes);
  }, WAIT);
  assert.ok(ok, `${what}: the file holds ${JSON.stringify(bytes)}`);
  return bytes;
}

// The clipboard event a paste of plain text gives the page.
const PASTE_TEXT = `
  const editor = document.querySelector(arguments[0]);
  const data = new DataTransfer();
  data.setData('text/plain', arguments[1]);
  editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
`;

const TABLE_CELLS = `
  return [...document.querySelectorAll(arguments[0] + ' table tr')].map((row) => [...row.children].map((cell) => cell.textContent.trim()));
`;

test('pasting terminal output with a box-drawing table gives a Markdown table, saved as one', async (t) => {
  const { app, file } = await openNote(t, 'paste.md', 'Results\n');
  await app.click(By.css(`${EDITOR} > p`));
  await app.driver.actions().sendKeys(Key.END, Key.ENTER).perform();
  const output = '$ report\n┌──────┬───────┐\n│ name │ count │\n├──────┼───────┤\n│ a    │ 1     │\n│ b    │ 22    │\n└──────┴───────┘\n';
  await app.execute(PASTE_TEXT, EDITOR, output);
  let cells = null;
  const shown = await waitUntil(async () => {
    cells = await app.execute(TABLE_CELLS, EDITOR);
    return cells.length === 3;
  }, WAIT);
  assert.ok(shown, `the table shows: ${JSON.stringify(cells)}`);
  assert.deepEqual(cells, [
    ['name', 'count'],
    ['a', '1'],
    ['b', '22'],
  ]);
  await save(app);
  const written = await waitForFileMatching(file, /\| b +\| 22 +\|/, 'after the save');
  assert.match(written, /^Results\n\n\$ report\n\n\| name \| count \|\n\| -+ \| -+ \|\n\| a +\| 1 +\|\n\| b +\| 22 +\|\n$/);
  assert.doesNotMatch(written, /[│┌└]/);
});

// Where the border right of the first column is, in the window, and how wide the columns are.
const FIRST_BORDER = `
  ${PAGE_OFFSET_SCRIPT}
  const cells = [...document.querySelectorAll(arguments[0] + ' .table-block tr:first-child > *')];
  const box = cells[0].getBoundingClientRect();
  return { x: dx + box.right - 1, y: dy + box.top + box.height / 2, widths: cells.map((cell) => cell.getBoundingClientRect().width) };
`;

test('dragging a column border with the pointer sizes the column, and the save writes the widths comment', async (t) => {
  const { app, file } = await openNote(t, 'widths.md', 'Table:\n\n| first | second |\n| - | - |\n| 1 | 2 |\n');
  const [window] = viewableWindows(app);
  const border = await app.execute(FIRST_BORDER, EDITOR);
  const from = { window, x: border.x, y: border.y };
  const handleActive = () => app.execute(`return document.querySelector('${EDITOR} .table-column-handle[data-active]') !== null`);
  let wiggle = 0;
  const hovering = await waitUntil(async () => {
    wiggle = (wiggle + 1) % 2;
    pointer(app).move({ ...from, x: from.x - wiggle });
    return handleActive();
  }, WAIT);
  assert.ok(hovering, 'the handle shows over the border');
  const travel = 80;
  const firstWidth = () =>
    app.execute(
      `return parseFloat(document.querySelector('${EDITOR} .table-block col')?.style.getPropertyValue('--column-width') ?? 'NaN')`,
    );
  await dragPointer(app, from, { window, x: from.x + travel, y: from.y }, {
    started: async () => (await firstWidth()) > 0,
    over: async () => (await firstWidth()) >= Math.round(border.widths[0]) + travel - 4,
  });
  await save(app);
  const written = await waitForFileMatching(file, /column-widths/, 'after the drag and a save');
  const match = /^Table:\n\n<!-- fennowick:column-widths (\d+) (\d+) -->\n\n\| first \| second \|\n\| -+ \| -+ \|\n\| 1 +\| 2 +\|\n$/.exec(written);
  assert.ok(match, JSON.stringify(written));
  const [first, second] = [Number(match[1]), Number(match[2])];
  assert.ok(Math.abs(first - (border.widths[0] + travel)) <= 4, `the first column is ${first} px, dragged from ${border.widths[0]} by ${travel}`);
  assert.ok(Math.abs(second - border.widths[1]) <= 1, `the second column keeps ${border.widths[1]} px: ${second}`);
});

// The middle of the first link's text in the window, and a point under the note's text.
const LINK_POINTS = `
  ${PAGE_OFFSET_SCRIPT}
  const editor = document.querySelector(arguments[0]);
  const box = editor.querySelector('a').getBoundingClientRect();
  const text = editor.getBoundingClientRect();
  return { link: { x: dx + box.left + box.width / 2, y: dy + box.top + box.height / 2 }, away: { x: dx + box.left + box.width / 2, y: dy + Math.min(text.bottom - 8, box.bottom + 120) } };
`;

const LINK_CARD = `
  const card = document.querySelector('.milkdown-link-preview');
  return card === null ? null : { shown: card.dataset.show === 'true', href: card.querySelector('.link-display')?.textContent ?? '' };
`;

test('the pointer over a link shows its card with the target, and moving off the link closes it', async (t) => {
  const { app } = await openNote(t, 'links.md', 'See [Plan](plan.md) now.\n\nMore text.\n');
  await app.click(By.css(`${EDITOR} p:last-child`));
  await app.driver.actions().sendKeys(Key.END).perform();
  const [window] = viewableWindows(app);
  const points = await app.execute(LINK_POINTS, EDITOR);
  let card = null;
  let wiggle = 0;
  // Motion arrives as the toolkit coalesces it: a pixel back and forth until the card answers.
  const hoverUntil = (point, shown) =>
    waitUntil(async () => {
      wiggle = (wiggle + 1) % 2;
      pointer(app).move({ window, x: point.x - wiggle, y: point.y });
      card = await app.execute(LINK_CARD);
      return card?.shown === shown;
    }, WAIT);
  assert.ok(await hoverUntil(points.link, true), `the card shows over the link: ${JSON.stringify(card)}`);
  assert.equal(card.href, 'plan.md');
  assert.ok(await hoverUntil(points.away, false), `the card closes off the link: ${JSON.stringify(card)}`);
});
