// Keys pressed right after a click on another tab, or between its press and its release, while a
// note of about a megabyte is being left or shown: they reach the field that has the keyboard once the switch is done (the new note, the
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
  const xdotool = (...args) => execFileSync('xdotool', args, { env: sandbox.env(), timeout: 20000 });
  const focused = (...args) => xdotool('windowfocus', '--sync', window, ...args);
  const press = (keys) => focused('key', '--clearmodifiers', '--delay', '30', ...keys);
  // Waits until the page has seen the event `times` times.
  const logged = async (what, times = 1) => {
    let events = [];
    const seen = await waitUntil(async () => {
      events = (await app.execute(STATE, '#')).events;
      return events.filter((event) => event.startsWith(what)).length >= times;
    }, WAIT);
    assert.ok(seen, `the page saw ${what}: ${JSON.stringify(events)}`);
  };
  let nudge = 0;
  // A click on the tab with the pointer and then keys at once, as a fast hand gives them; or the
  // keys while the button is still down, the page seeing them after the press and before the
  // release (the keys and the pointer reach the page by roads of their own, in either order). The
  // pointer comes to the tab first: a press queued behind a move the busy page has not taken yet
  // would come after the keys, which then were typed before the press as far as the page can tell.
  const clickAndType = async (title, keys, held = false) => {
    // Where each key, press and focus change went, for the conditions and the failure message.
    await app.execute(`
      window.__keys = [];
      if (!window.__keylog) {
        window.__keylog = true;
        const note = (what, target) => window.__keys.push(what + '@' + (target.className || target.tagName));
        document.addEventListener('keydown', (e) => note((e.ctrlKey ? 'ctrl+' : '') + e.key, e.target), true);
        document.addEventListener('focusin', (e) => note('focus', e.target), true);
        document.addEventListener('click', (e) => note('click', e.target), true);
        document.addEventListener('pointerdown', (e) => note('press', e.target), true);
        document.addEventListener('pointerup', (e) => note('release', e.target), true);
        document.addEventListener('pointermove', (e) => e.target.closest?.('.TabBar__tab') && note('over', e.target), true);
      }
    `);
    const point = await tabPoint(app, title);
    nudge = 1 - nudge;
    focused('mousemove', '--window', window, String(Math.round(point.x) + nudge), String(Math.round(point.y)));
    await logged('over@');
    const typing = keys.length > 0 ? ['key', '--clearmodifiers', '--delay', '30', ...keys] : [];
    if (!held) {
      focused('click', '1', ...typing);
      return;
    }
    // Nothing may clear the modifiers while the button is down: that lets go of the button too.
    focused('mousedown', '1');
    await logged('press@');
    xdotool('key', '--delay', '30', ...keys);
    const last = keys.at(-1);
    await logged(`${last}@`, keys.filter((key) => key === last).length);
    xdotool('mouseup', '1');
  };
  const letters = (word) => [...word];

  // [from, to, keys, the word, where it ends up, typed with the button down]
  const cases = [
    ['big', 'small', ['ctrl+f', ...letters('alpha')], 'alpha', { find: 'alpha' }],
    ['small', 'big', ['ctrl+f', ...letters('bravo')], 'bravo', { find: 'bravo' }],
    ['big', 'small', letters('charlie'), 'charlie', { into: 'small' }],
    ['small', 'big', letters('delta'), 'delta', { into: 'big' }],
    ['big', 'small', ['ctrl+p', ...letters('echo')], 'echo', { palette: 'echo' }],
    ['big', 'small', letters('golf'), 'golf', { into: 'small' }, true],
    ['small', 'big', ['ctrl+f', ...letters('hotel')], 'hotel', { find: 'hotel' }, true],
  ];
  for (const [from, to, keys, word, expected, held = false] of cases) {
    const what = keys[0].length > 1 ? `${keys[0]} then ${word}` : `typing ${word}`;
    await t.test(`${from} to ${to}: ${what}${held ? ' with the button down' : ''}`, async () => {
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
      await clickAndType(to, keys, held);
      // Every key counts, also one the page sees between the press and the click (a busy page
      // takes the click late).
      let state = null;
      const done = await waitUntil(async () => {
        state = await app.execute(STATE, word);
        if (state.active_tab !== to || state.shown.join() !== to) return false;
        if (expected.find) return state.find === word;
        if (expected.palette) return state.palette === word;
        return state.holding.includes(expected.into);
      }, WAIT);
      assert.ok(done, `after the switch: ${JSON.stringify(state)}`);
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

  // What each frame of a switch shows: the strip's active tab beside the one pane shown, or a cover
  // over the editor.
  for (const [from, to] of [['big', 'small'], ['small', 'big']]) {
    await t.test(`${from} to ${to}: the strip and the pane change in the same frame`, async () => {
      await runAction(app, 'tab.activate', `${from}.md`);
      assert.ok(await waitUntil(async () => (await app.execute(STATE, '#')).shown.join() === from, WAIT), `${from} is shown`);
      await app.execute(`
        const name = (pane) => (pane.textContent.includes('small text') ? 'small' : 'big');
        window.__frames = [];
        const sample = () => {
          const panes = [...document.querySelectorAll('.NoteEditor__pane')].filter((pane) => !pane.hidden);
          const top = panes.length === 1 ? panes[0] : null;
          window.__frames.push({
            tab: document.querySelector('.TabBar__tab[aria-selected="true"] .TabBar__tab-title')?.textContent ?? null,
            pane: panes.length > 1 ? 'several' : top ? name(top) : null,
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
