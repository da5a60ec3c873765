// A vault window as a new user meets it: the status bar of a new draft, the sidebar header at its
// default width, the slash menu on the last visible line, and a tab dragged onto a window it
// cannot join. Openbox places and focuses the windows.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { EDITOR, editorText, typeAtEnd } from '../support/editor.mjs';
import { closeDashboard, openVaultFromLauncher, runAction } from '../support/vaults.mjs';
import {
  PAGE_OFFSET_SCRIPT,
  dragPointer,
  moveWindow,
  pointer,
  pressKeys,
  startWindowManager,
  viewableWindowNamed,
  viewableWindows,
} from '../support/x11.mjs';

const WAIT = { timeout: 15000 };
const VAULT_NAME = 'Orchard Research Notes';
const PARAGRAPHS = Array.from({ length: 80 }, (_, i) => `Paragraph ${i + 1} of the long note.`);

const statusItem = (app, name) =>
  app.execute(`return document.querySelector('.StatusBar [data-item="' + arguments[0] + '"]')?.textContent ?? null`, name);

// Where an element is on the page, or null.
const rectOf = (app, selector) =>
  app.execute(
    `const box = document.querySelector(arguments[0])?.getBoundingClientRect();
     return box ? { top: box.top, bottom: box.bottom, left: box.left, right: box.right, width: box.width } : null;`,
    selector,
  );

test('a vault window in its first minutes', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const vault = fs.realpathSync(sandbox.folder('vaults', VAULT_NAME));
  fs.writeFileSync(path.join(vault, 'long.md'), `# Long\n\n${PARAGRAPHS.join('\n\n')}\n`);
  for (const name of ['apple', 'birch']) fs.writeFileSync(path.join(vault, `${name}.md`), `# ${name}\n\n${name} text\n`);
  const { app } = await openVaultFromLauncher(sandbox, vault);
  await closeDashboard(app);
  const [main] = viewableWindows(app);

  await t.test('a new draft tells no save time, and one line and word read in the singular', async () => {
    await app.waitForSelector(EDITOR);
    assert.ok(await waitUntil(async () => (await statusItem(app, 'words')) === '0 words', WAIT), 'the draft is counted');
    assert.equal(await statusItem(app, 'saved'), null, 'nothing was saved');
    await typeAtEnd(app, 'hello');
    assert.ok(await waitUntil(async () => (await statusItem(app, 'words')) !== '0 words', WAIT), 'the typing is counted');
    assert.deepEqual([await statusItem(app, 'lines'), await statusItem(app, 'words')], ['1 line', '1 word']);
    assert.equal(await statusItem(app, 'saved'), null, 'still nothing was saved');
  });

  await t.test("the sidebar header shows the vault's name readably at the default width, whole on hover", async () => {
    const title = await rectOf(app, '.SidebarHeader__title');
    assert.ok(title && title.width >= 64, `the name has room: ${JSON.stringify(title)}`);
    const hover = await app.execute(`return document.querySelector('.SidebarHeader__title').getAttribute('title')`);
    assert.equal(hover, VAULT_NAME);
  });

  await t.test('on the last visible line the slash menu opens where it fits, and an inserted table is in view', async () => {
    await runAction(app, 'note.open', { note_path: 'long.md' });
    assert.ok(await waitUntil(async () => (await editorText(app))?.includes('Paragraph 80'), WAIT), 'the long note is shown');
    // The last paragraph whose line shows whole above the status bar.
    const line = await app.execute(`${PAGE_OFFSET_SCRIPT}
      const area = document.querySelector('.NoteEditor__scroll').getBoundingClientRect();
      const shown = [...document.querySelectorAll('${EDITOR} > p')].filter((p) => p.getBoundingClientRect().bottom <= area.bottom);
      const box = shown[shown.length - 1].getBoundingClientRect();
      return { x: dx + box.left + 4, y: dy + box.top + box.height / 2, bottom: box.bottom, area: area.bottom };`);
    assert.ok(line.area - line.bottom < 40, `the line is at the bottom of the note's area: ${JSON.stringify(line)}`);
    pointer(app).click({ window: main, x: line.x, y: line.y });
    pressKeys(app, ['End', 'Return', 'slash']);
    assert.ok(await waitUntil(() => app.execute(`return document.querySelector('.SlashMenu[data-show="true"]') !== null`), WAIT), 'the menu opens');
    const menu = await rectOf(app, '.SlashMenu[data-show="true"]');
    const area = await rectOf(app, '.NoteEditor__scroll');
    const first = await rectOf(app, '.SlashMenu[data-show="true"] .SlashMenu__item');
    assert.ok(menu.top >= area.top && menu.bottom <= area.bottom + 1, `the menu ${JSON.stringify(menu)} lies in the note's area ${JSON.stringify(area)}`);
    assert.ok(first.bottom <= menu.bottom, 'its first item shows whole');

    pressKeys(app, ['t', 'a', 'b', 'l', 'e', 'Return']);
    assert.ok(await waitUntil(() => app.execute(`return document.querySelector('${EDITOR} table') !== null`), WAIT), 'a table is inserted');
    let table = null;
    const inView = await waitUntil(async () => {
      table = await rectOf(app, `${EDITOR} table`);
      return table.top >= area.top - 1 && table.bottom <= area.bottom + 1;
    }, WAIT);
    assert.ok(inView, `the table ${JSON.stringify(table)} is in the note's area ${JSON.stringify(area)}`);
  });

  await t.test('a tab dragged onto the Settings window stays, with the reason', async () => {
    for (const name of ['apple', 'birch']) await runAction(app, 'note.open', { note_path: `${name}.md` });
    await runAction(app, 'settings.open', 'appearance');
    const settings = await waitUntil(() => viewableWindowNamed(app, 'Settings'), WAIT);
    assert.ok(settings, 'the Settings window is shown');
    moveWindow(app, settings, 1900 - 820, 180);
    const target = { x: 1850, y: 950 };
    const tabPoint = await app.execute(
      `${PAGE_OFFSET_SCRIPT}
       const box = document.querySelector('.TabBar__tabs [data-tab-id="birch.md"]').getBoundingClientRect();
       return { x: dx + box.left + Math.min(30, box.width / 2), y: dy + box.top + box.height / 2 };`,
    );
    const tabHas = (name) =>
      app.execute(`return document.querySelector('.TabBar__tabs [data-tab-id="birch.md"]')?.classList.contains(arguments[0]) === true`, name);
    await dragPointer(app, { window: main, ...tabPoint }, target, {
      started: () => tabHas('TabBar__tab--dragging'),
      over: () => tabHas('TabBar__tab--tearing'),
    });
    const reason = await waitUntil(
      () => app.execute(`return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent).join(' ')`),
      WAIT,
    );
    assert.match(reason ?? '', /A tab can move only to a window that shows its notes/);
    assert.equal(viewableWindows(app).length, 2, 'no third window');
    assert.ok(await app.execute(`return document.querySelector('.TabBar__tabs [data-tab-id="birch.md"]') !== null`), 'the tab stays');
  });

  await t.test('a tab dragged out over empty screen selects no text of its note on the way', async () => {
    await runAction(app, 'note.open', { note_path: 'apple.md' });
    const tabPoint = await app.execute(
      `${PAGE_OFFSET_SCRIPT}
       const box = document.querySelector('.TabBar__tabs [data-tab-id="apple.md"]').getBoundingClientRect();
       return { x: dx + box.left + Math.min(30, box.width / 2), y: dy + box.top + box.height / 2 };`,
    );
    const tabHas = (name) =>
      app.execute(`return document.querySelector('.TabBar__tabs [data-tab-id="apple.md"]')?.classList.contains(arguments[0]) === true`, name);
    let selected = '';
    await dragPointer(app, { window: main, ...tabPoint }, { x: 60, y: 1060 }, {
      started: () => tabHas('TabBar__tab--dragging'),
      over: async () => {
        selected ||= await app.execute('return String(document.getSelection())');
        return tabHas('TabBar__tab--tearing');
      },
    });
    assert.equal(selected, '', 'no text was selected while the tab travelled');
    assert.ok(await waitUntil(() => viewableWindows(app).length === 3, WAIT), 'the tab opens a window of its own');
  });
});
