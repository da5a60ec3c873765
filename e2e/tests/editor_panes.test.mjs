// The notes kept open in tabs, each in a pane of its own that stays laid out while another is
// shown: each keeps its scroll position, the keyboard never reaches a hidden one, and a resized
// window lays out the shown one to the new size and the others once they are shown again.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { closeDashboard, openVaultFromLauncher, runAction } from '../support/vaults.mjs';

const { Key } = webdriver;
const WAIT = { timeout: 30000, interval: 100 };
const NAMES = ['alpha', 'bravo', 'charlie'];

// Long enough to scroll, with code blocks whose buttons take the keyboard.
const note = (name) =>
  [
    `# ${name}`,
    '',
    ...Array.from({ length: 60 }, (_, i) => `Paragraph ${i} of ${name}, with a [link](https://example.org/${i}) and words.\n`),
    '```js',
    `const name = '${name}';`,
    '```',
    '',
    ...Array.from({ length: 20 }, (_, i) => `Closing paragraph ${i} of ${name}.\n`),
    '```sh',
    `echo ${name}`,
    '```',
    '',
  ].join('\n');

// Each pane by the note it shows, with its box, its scroll position and whether it is hidden; the
// editor area's box; where the keyboard is.
const PANES = `
  const box = (element) => { const r = element.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };
  const name = (pane) => pane.querySelector('.ProseMirror h1')?.textContent ?? null;
  const panes = {};
  for (const pane of document.querySelectorAll('.NoteEditor__pane')) {
    if (name(pane) !== null) panes[name(pane)] = { hidden: pane.hidden, box: box(pane), scroll: pane.scrollTop };
  }
  const focused = document.activeElement?.closest('.NoteEditor__pane');
  return {
    panes,
    area: box(document.querySelector('.NoteEditor__content')),
    focus: focused ? (focused.hidden ? 'hidden:' : 'shown:') + name(focused) : 'outside',
  };
`;

const state = (app) => app.execute(PANES);

async function show(app, name) {
  await runAction(app, 'tab.activate', `${name}.md`);
  const shown = await waitUntil(async () => {
    const { panes } = await state(app);
    return NAMES.every((other) => panes[other]?.hidden === (other !== name));
  }, WAIT);
  assert.ok(shown, `${name} is the one pane shown: ${JSON.stringify(await state(app))}`);
}

test('notes in tabs keep their own panes: scroll, keyboard and window size', async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'panes'));
  for (const name of NAMES) fs.writeFileSync(path.join(vault, `${name}.md`), note(name));
  const { app } = await openVaultFromLauncher(sandbox, vault);
  await closeDashboard(app);
  for (const name of NAMES) {
    await runAction(app, 'note.open', { note_path: `${name}.md` });
    assert.ok(await waitUntil(async () => (await state(app)).panes[name]?.hidden === false, WAIT), `${name} opens`);
  }

  await t.test('each note keeps its scroll position while another is shown', async () => {
    const positions = { alpha: 300, bravo: 700, charlie: 0 };
    for (const name of ['alpha', 'bravo']) {
      await show(app, name);
      await app.execute(
        `document.querySelector('.NoteEditor__pane:not([hidden])').scrollTop = arguments[0]; return true`,
        positions[name],
      );
    }
    await show(app, 'charlie');
    for (const name of ['alpha', 'bravo', 'charlie', 'alpha']) {
      await show(app, name);
      const shown = await waitUntil(async () => (await state(app)).panes[name].scroll === positions[name], WAIT);
      assert.ok(shown, `${name} is at ${positions[name]}: ${JSON.stringify(await state(app))}`);
    }
  });

  await t.test('Tab into the editor reaches the shown note, never a hidden one before it', async () => {
    for (const name of ['bravo', 'charlie']) {
      await show(app, name);
      // The control before the editor's area in the page.
      const placed = await app.execute(
        `const host = document.querySelector('.NoteEditor__content');
         const control = [...document.querySelectorAll('button, a[href], input, [tabindex]')]
           .filter((element) => !host.contains(element) && element.tabIndex >= 0 && !element.disabled && element.getClientRects().length > 0)
           .filter((element) => element.compareDocumentPosition(host) & Node.DOCUMENT_POSITION_FOLLOWING)
           .at(-1);
         control?.focus();
         return control !== undefined && document.activeElement === control;`,
      );
      assert.ok(placed, "a control before the editor's area has the keyboard");
      let reached = 'outside';
      for (let press = 0; press < 12 && reached === 'outside'; press++) {
        await app.driver.actions().sendKeys(Key.TAB).perform();
        reached = (await state(app)).focus;
      }
      assert.equal(reached, `shown:${name}`, `Tab from before the editor's area with ${name} shown`);
    }
  });

  await t.test('a resized window fits the shown note to it, and each other once it is shown', async () => {
    await show(app, 'alpha');
    const window = app.driver.manage().window();
    const before = await window.getRect();
    await window.setRect({ width: before.width - 160, height: before.height - 120 });
    const resized = await waitUntil(async () => {
      const { area, panes } = await state(app);
      return area[2] < (panes.bravo.box[2] ?? 0) ? { area, panes } : null;
    }, WAIT);
    assert.ok(resized, `the editor's area shrank: ${JSON.stringify(await state(app))}`);
    assert.deepEqual(resized.panes.alpha.box, resized.area, 'the shown note fills the area');
    for (const name of ['bravo', 'charlie']) {
      await show(app, name);
      const { area, panes } = await state(app);
      assert.deepEqual(panes[name].box, area, `${name} fills the area once shown`);
    }
    await window.setRect(before);
  });

  await t.test('a table stored wider than the column keeps its width in its pane, shown again too', async () => {
    // Two columns of 900 px: the table grows past the text's column, and the pane's, by its widths.
    const table = ['# delta', '', '<!-- fennowick:column-widths 900 900 -->', '| a | b |', '|---|---|', '| 1 | 2 |', ''];
    fs.writeFileSync(path.join(vault, 'delta.md'), table.join('\n'));
    const widths = () =>
      app.execute(`
        const pane = [...document.querySelectorAll('.NoteEditor__pane:not([hidden])')].find((p) => p.querySelector('h1')?.textContent === 'delta');
        const block = pane?.querySelector('.table-block[data-sized]');
        return block ? { table: Math.round(block.getBoundingClientRect().width), pane: Math.round(pane.getBoundingClientRect().width) } : null;`);
    await runAction(app, 'note.open', { note_path: 'delta.md' });
    for (const step of ['opened', 'shown again']) {
      const sized = await waitUntil(widths, WAIT);
      assert.ok(sized, `the table of delta is shown with its widths (${step})`);
      assert.ok(sized.table > sized.pane, `wider than its pane (${step}): ${JSON.stringify(sized)}`);
      assert.ok(Math.abs(sized.table - 1802) <= 1, `the stored widths and its borders (${step}): ${JSON.stringify(sized)}`);
      await show(app, 'alpha');
      await runAction(app, 'tab.activate', 'delta.md');
    }
  });
});
