// Keys pressed right after a click on another tab, while a note of about a megabyte is being left
// or shown: they reach the field that has the keyboard once the switch is done (the new note, the
// find bar, the palette), never the note being left. Pressed through XTEST, as a keyboard's; and
// every frame of a switch made with the pointer shows the strip and the pane of one note.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { caretAtEnd } from '../support/editor.mjs';
import { closeDashboard, openVaultFromLauncher, runAction } from '../support/vaults.mjs';
import { PAGE_OFFSET_SCRIPT, startWindowManager, viewableWindows } from '../support/x11.mjs';

const WAIT = { timeout: 60000, interval: 100 };

// About 956 KB of paragraphs.
const BIG = `# big\n\n${Array.from({ length: 9000 }, (_, i) => `Paragraph ${i} of the big note, with some words to fill a line.`).join('\n\n')}\n`;
const SMALL = '# small\n\nsmall text\n';

// Which panes hold the text, named by the note they show; the shown pane and the focused field.
const STATE = `
  const word = arguments[0];
  const name = (pane) => (pane.textContent.includes('small text') ? 'small' : pane.textContent.includes('Paragraph 1 of the big') ? 'big' : 'other');
  const panes = [...document.querySelectorAll('.NoteEditor__pane')];
  const focused = document.activeElement;
  return {
    holding: panes.filter((pane) => pane.textContent.includes(word)).map(name),
    shown: panes.filter((pane) => !pane.hidden).map(name),
    active_tab: document.querySelector('.TabBar__tab[aria-selected="true"] .TabBar__tab-title')?.textContent ?? null,
    find: document.querySelector('.FindInFileBar__input')?.value ?? null,
    palette: document.querySelector('.Omnibar__input')?.value ?? null,
    held: document.querySelector('.NoteEditor__key-sink')?.value ?? null,
    events: window.__keys ?? [],
    texts: panes.map((pane) => name(pane) + ': ' + pane.textContent.slice(0, 60)),
    focus: focused?.closest('.NoteEditor__pane') ? 'editor:' + name(focused.closest('.NoteEditor__pane')) : focused?.className ?? null,
  };
`;

async function tabPoint(app, title) {
  return app.execute(
    `${PAGE_OFFSET_SCRIPT}
     const tab = [...document.querySelectorAll('.TabBar__tab')].find((t) => t.querySelector('.TabBar__tab-title').textContent === arguments[0]);
     const box = tab.getBoundingClientRect();
     return { x: dx + box.left + Math.min(30, box.width / 2), y: dy + box.top + box.height / 2 };`,
    title,
  );
}

test('keys pressed during a switch from or to a large note go where the keyboard is once it is done', async (t) => {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'heavy'));
  fs.writeFileSync(path.join(vault, 'big.md'), BIG);
  fs.writeFileSync(path.join(vault, 'small.md'), SMALL);
  const { app } = await openVaultFromLauncher(sandbox, vault);
  await closeDashboard(app);
  for (const name of ['small', 'big']) {
    await runAction(app, 'note.open', { note_path: `${name}.md` });
    assert.ok(await waitUntil(async () => (await app.execute(STATE, '#')).shown.join() === name, WAIT), `${name} is shown`);
  }
  const [window] = viewableWindows(app);
  const press = (keys) =>
    execFileSync('xdotool', ['windowfocus', '--sync', window, 'key', '--clearmodifiers', '--delay', '30', ...keys], {
      env: sandbox.env(),
      timeout: 20000,
    });
  // A click on the tab with the pointer and then keys at once, as a fast hand gives them.
  const clickAndType = async (title, keys) => {
    const point = await tabPoint(app, title);
    const typing = keys.length > 0 ? ['key', '--clearmodifiers', '--delay', '30', ...keys] : [];
    execFileSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', '--window', window, String(Math.round(point.x)), String(Math.round(point.y)), 'click', '1', ...typing], {
      env: sandbox.env(),
      timeout: 20000,
    });
  };
  const letters = (word) => [...word];

  // [from, to, keys, the word, where it ends up]
  const cases = [
    ['big', 'small', ['ctrl+f', ...letters('alpha')], 'alpha', { find: 'alpha' }],
    ['small', 'big', ['ctrl+f', ...letters('bravo')], 'bravo', { find: 'bravo' }],
    ['big', 'small', letters('charlie'), 'charlie', { into: 'small' }],
    ['small', 'big', letters('delta'), 'delta', { into: 'big' }],
    ['big', 'small', ['ctrl+p', ...letters('echo')], 'echo', { palette: 'echo' }],
  ];
  for (const [from, to, keys, word, expected] of cases) {
    await t.test(`${from} to ${to}: ${keys[0].length > 1 ? `${keys[0]} then ${word}` : `typing ${word}`}`, async () => {
      await runAction(app, 'tab.activate', `${from}.md`);
      let before = null;
      assert.ok(await waitUntil(async () => (before = await app.execute(STATE, '#')).shown.join() === from, WAIT), `${from} is shown: ${JSON.stringify(before)}`);
      // The user was typing there, once the whole note could be edited (a large one shows its
      // first screen read-only first).
      const typing = async () => {
        await caretAtEnd(app);
        return (before = await app.execute(STATE, '#')).focus === `editor:${from}`;
      };
      assert.ok(await waitUntil(typing, { ...WAIT, interval: 500 }), `${from} has the keyboard: ${JSON.stringify(before)}`);
      // Where each key and focus change went, for the failure message.
      await app.execute(`
        window.__keys = [];
        if (!window.__keylog) {
          window.__keylog = true;
          const note = (what, target) => window.__keys.push(what + '@' + (target.className || target.tagName));
          document.addEventListener('keydown', (e) => note((e.ctrlKey ? 'ctrl+' : '') + e.key, e.target), true);
          document.addEventListener('focusin', (e) => note('focus', e.target), true);
          document.addEventListener('click', (e) => note('click', e.target), true);
        }
      `);
      await clickAndType(to, keys);
      // A key the page sees between the press and the click (a busy page takes the click late)
      // goes to the pressed tab, before any switch: the letters after it are what is asked for.
      const pressed_first = (events) => {
        const click = events.findIndex((event) => event.startsWith('click@'));
        return events.slice(0, click < 0 ? events.length : click).filter((event) => /^.@TabBar__tab/.test(event)).length;
      };
      let state = null;
      let kept = word;
      const done = await waitUntil(async () => {
        state = await app.execute(STATE, word);
        kept = word.slice(pressed_first(state.events));
        if (state.active_tab !== to || state.shown.join() !== to) return false;
        if (expected.find) return state.find === kept;
        if (expected.palette) return state.palette === kept;
        return (await app.execute(STATE, kept)).holding.includes(expected.into);
      }, WAIT);
      assert.ok(done, `after the switch: ${JSON.stringify(state)}`);
      state = await app.execute(STATE, kept);
      assert.deepEqual(state.holding, expected.into ? [expected.into] : [], `no note being left took a key: ${JSON.stringify(state)}`);
      // Close the find bar or the palette again.
      if (!expected.into) press(['Escape']);
      assert.ok(await waitUntil(async () => {
        const now = await app.execute(STATE, word);
        return now.find === null && now.palette === null;
      }, WAIT), 'the find bar and the palette are closed');
    });
  }
  assert.equal(fs.readFileSync(path.join(vault, 'big.md'), 'utf8').includes('alpha'), false);

  // What each frame of a switch shows: the strip's active tab beside the pane on top (the leading
  // one while a large pane lingers under it), or a cover over the editor.
  for (const [from, to] of [['big', 'small'], ['small', 'big']]) {
    await t.test(`${from} to ${to}: the strip and the pane change in the same frame`, async () => {
      await runAction(app, 'tab.activate', `${from}.md`);
      assert.ok(await waitUntil(async () => (await app.execute(STATE, '#')).shown.join() === from, WAIT), `${from} is shown`);
      await app.execute(`
        const name = (pane) => (pane.textContent.includes('small text') ? 'small' : 'big');
        window.__frames = [];
        const sample = () => {
          const panes = [...document.querySelectorAll('.NoteEditor__pane')].filter((pane) => !pane.hidden);
          const top = panes.find((pane) => pane.classList.contains('NoteEditor__pane--leading')) ?? panes[0];
          window.__frames.push({
            tab: document.querySelector('.TabBar__tab[aria-selected="true"] .TabBar__tab-title')?.textContent ?? null,
            pane: top ? name(top) : null,
            covered: document.querySelector('.EditorSwitchSkeleton, .EditorLoading') !== null,
          });
          if (window.__frames.length < 2000) requestAnimationFrame(sample);
        };
        requestAnimationFrame(sample);
      `);
      await clickAndType(to, []);
      assert.ok(await waitUntil(async () => (await app.execute(STATE, '#')).shown.join() === to, WAIT), `${to} is shown`);
      const frames = await app.execute('const frames = window.__frames; window.__frames = []; return frames;');
      const torn = frames.filter((frame) => !frame.covered && frame.pane !== null && frame.tab !== frame.pane);
      assert.deepEqual(torn, [], `frames where the strip and the pane disagree, of ${frames.length}`);
    });
  }
});
