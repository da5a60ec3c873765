import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { E2E_DIR, chord, sandboxFor, waitUntil } from '../support/index.mjs';
import { waitForFile } from '../support/editor.mjs';
import { typicalNote } from '../bench/notes.mjs';
import { decodePng } from '../support/png.mjs';
import { PAGE_OFFSET_SCRIPT, viewableWindows, windowPixels } from '../support/x11.mjs';

const { By, Key } = webdriver;

// Slow machines under load: every wait is for a condition, this long at most.
const WAIT = { timeout: 20000 };

const EDITOR = '.NoteEditor__pane:not([hidden]) .ProseMirror';

const STATUS = `
  const item = (name) => document.querySelector('.StatusBar__item[data-item="' + name + '"]')?.textContent.trim() ?? null;
  return { position: item('position'), words: item('words'), lines: item('lines') };
`;

// A folder of notes with the app started on one of them.
async function openNote(t, files, name) {
  const sandbox = sandboxFor(t);
  const folder = fs.realpathSync(sandbox.folder('notes'));
  for (const [file, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
    fs.writeFileSync(path.join(folder, file), text);
  }
  const app = await sandbox.start({ args: [`notes/${name}`] });
  await app.waitForVisible();
  return { sandbox, folder, app };
}

async function waitForEditorText(app, needle, what = `the editor shows ${JSON.stringify(needle)}`) {
  let shown = null;
  const ok = await waitUntil(async () => {
    shown = await app.execute(`return document.querySelector('${EDITOR}')?.textContent ?? null`).catch(() => null);
    return shown !== null && shown.includes(needle);
  }, WAIT);
  assert.ok(ok, `${what}; it shows ${JSON.stringify(shown?.slice(0, 200))}`);
  // The loading cover fades out over the text; clicks reach the editor once it is gone.
  assert.ok(await app.waitForGone(By.css('.EditorLoading, .EditorSwitchSkeleton, .AppShell__startup'), WAIT), 'the cover goes away');
}

async function waitForStatus(app, expected, what) {
  let shown = null;
  const ok = await waitUntil(async () => {
    shown = await app.execute(STATUS).catch(() => null);
    return shown !== null && Object.entries(expected).every(([key, value]) => shown[key] === value);
  }, WAIT);
  assert.ok(ok, `${what}: the status bar shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
}

// Puts the caret at the end of the element's text block, as a click and End would.
async function clickToEnd(app, css) {
  await app.click(By.css(css));
  await app.driver.actions().sendKeys(Key.END).perform();
}

const press = (app, ...keys) => app.driver.actions().sendKeys(...keys).perform();

const mtimeOf = (file) => fs.statSync(file).mtimeMs;

test('typing into a note moves the status bar with it, a save writes the Markdown, and unedited notes are never written', async (t) => {
  const typed = '# Title\n\nFirst paragraph here.\n\n- one item\n';
  const linked = 'See [[typed]] and [[sub/other|the other note]].\n\n* star bullets stay\n';
  const { folder, app } = await openNote(t, { 'typed.md': typed, 'linked.md': linked, 'sub/other.md': '# Other\n' }, 'typed.md');
  const typedFile = path.join(folder, 'typed.md');
  const linkedFile = path.join(folder, 'linked.md');
  const linkedTime = mtimeOf(linkedFile);
  const typedTime = mtimeOf(typedFile);

  await waitForEditorText(app, 'First paragraph here.');
  // Three text blocks: the heading, the paragraph and the list item's paragraph.
  await waitForStatus(app, { words: '6 words', lines: '3 lines' }, 'the opened note');

  await clickToEnd(app, `${EDITOR} > p`);
  await waitForStatus(app, { position: 'Ln 2, Col 22' }, 'the caret at the end of the paragraph');
  await press(app, ' and more');
  await waitForStatus(app, { position: 'Ln 2, Col 31', words: '8 words', lines: '3 lines' }, 'after typing');
  await press(app, Key.ENTER, 'Second');
  await waitForStatus(app, { position: 'Ln 3, Col 7', words: '9 words', lines: '4 lines' }, 'after a new paragraph');

  await chord(app, [Key.CONTROL], 's');
  await waitForFile(typedFile, '# Title\n\nFirst paragraph here. and more\n\nSecond\n\n- one item\n', 'after Ctrl+S');
  assert.ok(mtimeOf(typedFile) > typedTime);

  await t.test('a note with wiki links opens converted, stays clean and is not written, also after a tab switch', async () => {
    await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', 'linked.md');
    await waitForEditorText(app, 'the other note');
    const links = await app.execute(
      `return [...document.querySelectorAll('${EDITOR} a')].map((a) => [a.textContent, a.getAttribute('href')])`,
    );
    assert.deepEqual(links, [
      ['typed', 'typed.md'],
      ['the other note', 'sub/other.md'],
    ]);
    await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', 'typed.md');
    await waitForEditorText(app, 'and more');
    await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', 'linked.md');
    await waitForEditorText(app, 'the other note');
    assert.equal(fs.readFileSync(linkedFile, 'utf8'), linked);
    assert.equal(mtimeOf(linkedFile), linkedTime);
    const dirty = await app.execute('return document.querySelectorAll(".TabBar__dirty-dot").length');
    assert.equal(dirty, 0, 'no tab is marked unsaved');
  });

  await t.test('a click on a wiki link opens the note it names', async () => {
    await app.click(By.xpath(`//div[contains(@class,"NoteEditor__pane") and not(@hidden)]//a[text()="the other note"]`));
    await waitForEditorText(app, 'Other');
    await waitForStatus(app, { words: '1 word', lines: '1 line' }, 'the other note');
    // Leaving the converted note wrote nothing either.
    assert.equal(fs.readFileSync(linkedFile, 'utf8'), linked);
    assert.equal(mtimeOf(linkedFile), linkedTime);
  });
});

test('the slash menu turns a paragraph into the block it offers', async (t) => {
  const { folder, app } = await openNote(t, { 'slash.md': 'Start\n' }, 'slash.md');
  await waitForEditorText(app, 'Start');
  await clickToEnd(app, `${EDITOR} > p`);
  await press(app, Key.ENTER, '/');

  const items = () => app.elementTexts(By.css('.SlashMenu[data-show="true"] .SlashMenu__label'));
  let shown = null;
  assert.ok(await waitUntil(async () => (shown = await items()).length === 13, WAIT), `all items: ${JSON.stringify(shown)}`);
  await press(app, 'co');
  assert.ok(await waitUntil(async () => JSON.stringify((shown = await items())) === '["Code Block"]', WAIT), JSON.stringify(shown));
  await press(app, Key.ESCAPE);
  assert.ok(await app.waitForGone(By.css('.SlashMenu[data-show="true"]')), 'Escape closes the menu');
  await waitForEditorText(app, '/co', 'Escape leaves the typed text');

  await press(app, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, '/h2');
  assert.ok(await waitUntil(async () => JSON.stringify((shown = await items())) === '["Heading 2"]', WAIT), JSON.stringify(shown));
  await press(app, Key.ENTER, 'Section');
  await waitUntil(() => app.execute(`return document.querySelector('${EDITOR} h2')?.textContent ?? null`).then((text) => text === 'Section'), WAIT);
  await chord(app, [Key.CONTROL], 's');
  await waitForFile(path.join(folder, 'slash.md'), 'Start\n\n## Section\n', 'after picking Heading 2');
});

test('the outline lists the headings and moves the caret to the chosen one', async (t) => {
  const note = '# One\n\nText.\n\n## Two\n\n> ## Quoted\n\n### Three\n\nEnd.\n';
  const { app } = await openNote(t, { 'outline.md': note }, 'outline.md');
  await waitForEditorText(app, 'End.');
  await app.click(By.css(`${EDITOR} > p`));
  await chord(app, [Key.CONTROL, Key.SHIFT], 'l');

  const ROWS = `return [...document.querySelectorAll('[data-view="outline"] [data-outline-index]')].map((row) => row.textContent.replace(/\\s+/g, ' ').trim())`;
  let shown = null;
  assert.ok(
    await waitUntil(async () => JSON.stringify((shown = await app.execute(ROWS))) === '["One H1","Two H2","Three H3"]', WAIT),
    `the outline lists ${JSON.stringify(shown)}`,
  );
  await app.click(By.css('[data-view="outline"] [data-outline-index="2"]'));
  // Lines: One, Text., Two, the quoted heading, Three.
  await waitForStatus(app, { position: 'Ln 5, Col 1' }, 'the caret in the third heading');
  const active = await app.execute('return document.querySelector("[data-view=outline] .Outline__item--active")?.dataset.outlineIndex ?? null');
  assert.equal(active, '2');
});

// Records, in the page, what the large note's pane shows before the whole note is in it.
const WATCH_FIRST_SCREEN = `
  const [first, last, act] = arguments;
  const seen = (window.__first_screen = { first: false, read_only: true, whole_before_first: false, acted: false, counts: [] });
  const check = () => {
    const editor = document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
    const text = editor?.textContent ?? '';
    if (text.includes(first) && !text.includes(last)) {
      seen.first = true;
      if (editor.getAttribute('contenteditable') !== 'false') seen.read_only = false;
      // The status bar's counts while only a part of the note is in the editor.
      const counts = ['words', 'lines'].map((item) => document.querySelector(\`.StatusBar [data-item="\${item}"]\`)?.textContent).join(', ');
      if (!seen.counts.includes(counts)) seen.counts.push(counts);
      // A save and a close asked for while only the first screen is shown.
      if (act && !seen.acted) {
        seen.acted = true;
        window.__fennowick_automation.execute('note.request_save').catch(() => {});
        window.__fennowick_automation.execute('tab.close').catch(() => {});
      }
    }
    if (text.includes(last) && !seen.first) seen.whole_before_first = true;
  };
  new MutationObserver(check).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
`;

// Records, in the page, the workers it starts: whether each answered, failed, and how many parts
// of a note it posted.
const WATCH_WORKERS = `
  const Page = window.Worker;
  const seen = (window.__workers = []);
  window.Worker = class extends Page {
    constructor(url, options) {
      super(url, options);
      const worker = { url: String(url), answered: false, failed: false, parts: 0 };
      seen.push(worker);
      this.addEventListener('message', (event) => {
        worker.answered = true;
        if (event.data?.kind === 'part') worker.parts += 1;
      });
      this.addEventListener('error', () => (worker.failed = true));
    }
  };
`;

function largeNote() {
  const lines = [];
  for (let i = 1; i <= 10000; i++) lines.push(`Line ${i} of the large note, with some words to make it about one megabyte in all ${'x'.repeat(20)}.`);
  const big = `# Large\n\n${lines.join('\n\n')}\n`;
  assert.ok(big.length > 1_000_000);
  return big;
}

test('a 1 MB note shows its first screen, read-only, before the whole note, and saves whole', async (t) => {
  const big = largeNote();
  const { sandbox, folder, app } = await openNote(t, { 'small.md': '# Small\n', 'big.md': big }, 'small.md');
  await waitForEditorText(app, 'Small');

  await app.execute(WATCH_FIRST_SCREEN, 'Line 1 of', 'Line 10000 ', false);
  await app.execute(WATCH_WORKERS);
  const bigTime = mtimeOf(path.join(folder, 'big.md'));
  await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', 'big.md');
  await waitForEditorText(app, 'Line 10000 of the large note');
  assert.deepEqual(await app.execute('return window.__first_screen'), {
    first: true,
    read_only: true,
    whole_before_first: false,
    acted: false,
    // No counts of the part shown as if they were the note's.
    counts: ['-- words, -- lines'],
  });
  await waitForStatus(app, { lines: '10001 lines' }, 'the large note');
  assert.equal(await app.execute(`return document.querySelector('${EDITOR}').getAttribute('contenteditable')`), 'true');
  // The whole note was read in a worker of the app's own scheme, which the page's policy lets run.
  const workers = await app.execute('return window.__workers');
  assert.equal(workers.length, 1, JSON.stringify(workers));
  assert.match(workers[0].url, /^fennowick:\/\/localhost\/_app\/immutable\/workers\/parse_worker-[\w-]+\.js$/);
  assert.deepEqual([workers[0].answered, workers[0].failed], [true, false], 'the worker answered');
  assert.doesNotMatch(sandbox.readLog(), /Markdown parse worker failed/);
  assert.equal(mtimeOf(path.join(folder, 'big.md')), bigTime, 'opening it wrote nothing');
  assert.equal(await app.execute('return document.querySelectorAll(".TabBar__dirty-dot").length'), 0, 'the loading marked nothing unsaved');

  // Large notes are written only on demand: the save serialises the whole text.
  await clickToEnd(app, `${EDITOR} > h1`);
  await press(app, '!');
  await chord(app, [Key.CONTROL], 's');
  await waitForFile(path.join(folder, 'big.md'), big.replace('# Large\n', '# Large!\n'), 'after an edit of the large note');
});

test('a save and a close while a 1 MB note loads leave its file as it was', async (t) => {
  const big = largeNote();
  const { folder, app } = await openNote(t, { 'small.md': '# Small\n', 'big.md': big }, 'small.md');
  await waitForEditorText(app, 'Small');
  await app.execute(WATCH_FIRST_SCREEN, 'Line 1 of', 'Line 10000 ', true);
  await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', 'big.md');
  const closed = await waitUntil(async () => {
    const state = await app.execute('return window.__first_screen');
    const titles = await app.execute('return [...document.querySelectorAll(".TabBar__tab-title")].map((e) => e.textContent)');
    return state.acted && !titles.some((title) => title.includes('big')) ? titles : null;
  }, WAIT);
  assert.ok(closed, 'the large note was closed while it loaded');
  await waitForEditorText(app, 'Small');
  // The save may write the note again; it writes the very bytes it was opened with.
  assert.equal(fs.readFileSync(path.join(folder, 'big.md'), 'utf8'), big);
  assert.deepEqual(fs.readdirSync(folder).sort(), ['big.md', 'small.md']);
});

// Whether only the first screen of the shown note is in its editor, read-only.
const SHOWS_FIRST_SCREEN = `
  const [first, last] = arguments;
  const editor = document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
  const text = editor?.textContent ?? '';
  return text.includes(first) && !text.includes(last) && editor.getAttribute('contenteditable') === 'false';
`;

// Opened at start, or switched to from another note with the keyboard held for the switch; a
// click into the read-only text (the keyboard leaves what holds it) moves where the keys go. An
// Enter among the keys splits the heading as it would in the whole note.
for (const [how, open_first, heading, last_keys] of [
  ['opened at start', 'big.md', '# Hello Large', 'lo '],
  ['opened at start, with an Enter among the keys', 'big.md', '# Hello\n\n# Large', `lo${Key.ENTER}`],
  ['switched to, with a click at the end of its heading', 'small.md', '# LargeHello', 'lo'],
]) {
  test(`keys pressed while a 1 MB note ${how} shows its first screen are typed into it once it is whole`, async (t) => {
    const big = largeNote();
    const { folder, app } = await openNote(t, { 'small.md': '# Small\n', 'big.md': big }, open_first);
    if (open_first === 'small.md') {
      await waitForEditorText(app, 'Small');
      await app.execute('window.__fennowick_automation.execute("note.open", arguments[0]).catch(() => {})', 'big.md');
    }
    assert.ok(await waitUntil(() => app.execute(SHOWS_FIRST_SCREEN, 'Line 1 of', 'Line 10000 ').catch(() => false), WAIT), 'the first screen is shown');
    await app.driver.actions().sendKeys('Hel').perform();
    if (heading.startsWith('# Large')) await app.click(By.css(`${EDITOR} > h1`));
    await app.driver.actions().sendKeys(last_keys).perform();
    const loading = await app.execute(SHOWS_FIRST_SCREEN, 'Line 1 of', 'Line 10000 ');
    t.diagnostic(`the note was ${loading ? 'still' : 'no longer'} loading after the last key`);
    await waitForEditorText(app, heading.split('\n')[0].slice(2));
    await chord(app, [Key.CONTROL], 's');
    await waitForFile(path.join(folder, 'big.md'), big.replace('# Large\n', `${heading}\n`), 'after keys typed while it loaded');
  });
}

// A large note whose references use definitions at its very end, as READMEs do.
function largeNoteWithDefinitions() {
  const lines = [];
  for (let i = 1; i <= 10000; i++) lines.push(`Line ${i} of the large note, with [the guide][guide] and [item ${i % 40}] and some more words ${'x'.repeat(20)}.`);
  const items = Array.from({ length: 40 }, (_, i) => `[item ${i}]: https://example.com/items/${i} "Item ${i}"`);
  const big = `# Large\n\nRead [the guide][guide] first.\n\n${lines.join('\n\n')}\n\n[guide]: https://example.com/guide\n${items.join('\n')}\n`;
  assert.ok(big.length > 1_000_000);
  return big;
}

test('a 1 MB note with its definitions at the end is read in parts, its references links throughout, and keys typed while it loads save as typed', async (t) => {
  const big = largeNoteWithDefinitions();
  const { sandbox, folder, app } = await openNote(t, { 'small.md': '# Small\n', 'big.md': big }, 'small.md');
  await waitForEditorText(app, 'Small');
  await app.execute(WATCH_WORKERS);
  await app.execute('window.__fennowick_automation.execute("note.open", arguments[0]).catch(() => {})', 'big.md');
  assert.ok(await waitUntil(() => app.execute(SHOWS_FIRST_SCREEN, 'Line 1 of', 'Line 10000 ').catch(() => false), WAIT), 'the first screen is shown');
  await app.driver.actions().sendKeys('Hel').perform();
  await app.click(By.css(`${EDITOR} > h1`));
  await app.driver.actions().sendKeys('lo').perform();
  await waitForEditorText(app, 'LargeHello');
  await waitForEditorText(app, 'Line 10000 of the large note');
  const links = await app.execute(`
    const paragraphs = [...document.querySelectorAll('${EDITOR} > p')];
    const hrefs = (p) => [...(p?.querySelectorAll('a') ?? [])].map((a) => a.getAttribute('href'));
    return { first: hrefs(paragraphs[0]), last: hrefs(paragraphs.at(-1)), shown: paragraphs.at(-1)?.textContent };
  `);
  assert.deepEqual(links.first, ['https://example.com/guide']);
  assert.deepEqual(links.last, ['https://example.com/guide', 'https://example.com/items/0'], JSON.stringify(links));
  const workers = await app.execute('return window.__workers');
  assert.ok(workers.length >= 1 && workers.every((worker) => !worker.failed), JSON.stringify(workers));
  assert.ok(workers.reduce((sum, worker) => sum + worker.parts, 0) > 4, `the note was read in parts: ${JSON.stringify(workers)}`);
  assert.doesNotMatch(sandbox.readLog(), /Markdown parse worker failed/);
  await chord(app, [Key.CONTROL], 's');
  await waitForFile(path.join(folder, 'big.md'), big.replace('# Large\n', '# LargeHello\n'), 'after keys typed while it loaded');
});

// READMEs end with bare addresses: a key typed after one must not turn it into link syntax.
test('a key typed right after a bare address is saved as typed, and the addresses stay as written', async (t) => {
  const text = 'See https://github.com/example/packaging\n\n- www.example.org and a_b@example.org\n';
  const { folder, app } = await openNote(t, { 'links.md': text }, 'links.md');
  await waitForEditorText(app, 'packaging');
  await app.click(By.css(`${EDITOR} > p`));
  await app.driver.actions().sendKeys(Key.END, 'Z').perform();
  await chord(app, [Key.CONTROL], 's');
  await waitForFile(path.join(folder, 'links.md'), text.replace('packaging\n', 'packagingZ\n'), 'after the key');
});

// Documentation nobody here wrote, as installed with the front end's packages (pinned by its lock file).
const installedReadme = (name) => fs.readFileSync(path.join(E2E_DIR, '..', 'frontend', 'node_modules', name, 'README.md'), 'utf8');

const SHOWN_AS_READ = `
  const editor = document.querySelector('${EDITOR}');
  return {
    text: editor.innerText,
    breaks: editor.querySelectorAll('.inline-html br').length,
    comments: editor.querySelectorAll('p.comment-only').length,
    tallest_comment: Math.max(0, ...[...editor.querySelectorAll('p.comment-only')].map((p) => p.getBoundingClientRect().height)),
    line: parseFloat(getComputedStyle(editor).lineHeight) || 24,
    logo: [...editor.querySelectorAll('.html-block__preview .html-image-alt')].map((frame) => frame.textContent),
    pictures: [...editor.querySelectorAll('.image-block img')].map((img) => img.alt),
  };
`;

test('real READMEs show their HTML, comments and pictures as a reader expects, and a save writes only the edit', async (t) => {
  const runed = installedReadme('runed');
  const mapped = installedReadme('source-map-js');
  const { folder, app } = await openNote(t, { 'runed.md': runed, 'source-map.md': mapped }, 'runed.md');
  await waitForEditorText(app, 'Runed provides utilities');

  const shown = await app.execute(SHOWN_AS_READ);
  // "💛 <br><br>" breaks its line twice; the "automd" comments are muted markers, a line high at most.
  for (const source of ['<br', '<!--', 'automd', '<a ', '<img', '</p>']) {
    assert.ok(!shown.text.includes(source), `no ${JSON.stringify(source)} on screen:\n${shown.text}`);
  }
  assert.equal(shown.breaks, 2);
  assert.equal(shown.comments, 4);
  assert.ok(shown.tallest_comment <= shown.line * 1.5, `a comment takes ${shown.tallest_comment}px`);
  // The sponsors' logo is remote and never loaded: its frame says what it is.
  assert.deepEqual(shown.logo, ['Logos from Sponsors']);

  await app.click(By.xpath('//div[contains(@class,"NoteEditor__pane") and not(@hidden)]//p[starts-with(.,"Check out")]'));
  await press(app, Key.END, ' Thanks');
  await chord(app, [Key.CONTROL], 's');
  await waitForFile(path.join(folder, 'runed.md'), runed.replace('for more information.', 'for more information. Thanks'), 'after an edit');

  await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', 'source-map.md');
  await waitForEditorText(app, 'Source Map JS');
  const picture = await app.execute(SHOWN_AS_READ);
  // The picture alone in its paragraph keeps its description.
  assert.deepEqual(picture.pictures, ['Downloads count']);
  assert.ok(!picture.text.includes('<!--') && !picture.text.includes('doctoc'), 'the table-of-contents comments are not text');
  await clickToEnd(app, `${EDITOR} > h1`);
  await press(app, '!');
  await chord(app, [Key.CONTROL], 's');
  const heading = mapped.split('\n')[0];
  await waitForFile(path.join(folder, 'source-map.md'), mapped.replace(heading, `${heading}!`), 'after an edit of the heading');
});

// The build gives the base resets of ::before and ::after only to the pseudo-elements some rule
// gives content. Every one the window draws is checked against the cascade of the resets for
// every element, put back in their layer: no drawn pseudo-element may differ.
const DRAWN_PSEUDO_ELEMENTS = `
  const properties = ['box-sizing', 'margin-top', 'margin-left', 'padding-top', 'padding-right', 'border-top-style',
    'border-left-width', 'border-bottom-color', 'width', 'height'];
  const drawn = () => {
    const found = [];
    for (const element of document.querySelectorAll('*')) {
      for (const kind of ['::before', '::after']) {
        const style = getComputedStyle(element, kind);
        if (style.content === 'none' || style.content === 'normal') continue;
        found.push(element.tagName + '.' + element.className + kind + ' ' + properties.map((p) => style.getPropertyValue(p)).join(' '));
      }
    }
    return found;
  };
  const narrowed = [];
  const walk = (rules) => {
    for (const rule of rules) {
      if (rule instanceof CSSStyleRule && /^\\*, :where\\(q/.test(rule.selectorText)) narrowed.push(rule);
      else if (rule.cssRules) walk(rule.cssRules);
    }
  };
  for (const sheet of document.styleSheets) walk(sheet.cssRules);
  const before = drawn();
  const every = narrowed.map((rule) => {
    const layer = rule.parentRule instanceof CSSLayerBlockRule ? rule.parentRule.name : null;
    const text = '*, ::before, ::after { ' + rule.style.cssText + ' }';
    return layer === null ? text : '@layer ' + layer + ' { ' + text + ' }';
  });
  const style = document.createElement('style');
  style.textContent = every.join('\\n');
  document.head.append(style);
  const after = drawn();
  style.remove();
  return { narrowed: narrowed.length, before, after };
`;

test('every pseudo-element the window draws is styled as with the base resets for every element', async (t) => {
  const note = [
    '# Kinds of marks',
    '- a bullet',
    '1. a number',
    '- [ ] open task',
    '- [x] done task',
    'A [note link](other.md) and <q>a quote</q> and <!-- a comment --> text.',
    '| a | b |\n|---|---|\n| 1 | 2 |',
    '![missing](nowhere.png)',
    ''
  ].join('\n\n');
  const { app } = await openNote(t, { 'marks.md': note, 'other.md': '# Other\n' }, 'marks.md');
  await waitForEditorText(app, 'done task');
  const result = await app.execute(DRAWN_PSEUDO_ELEMENTS);
  assert.ok(result.narrowed >= 2, `the base resets are narrowed (${result.narrowed} found)`);
  assert.ok(result.before.length >= 6, `pseudo-elements drawn: ${result.before.join('\n')}`);
  assert.deepEqual(result.after, result.before);
});

// Each task box of the window: its place, whether it or its ::after is a box of its own (a layer
// in WebKit), and the colours of its box and of its mark.
const TASK_BOXES = `
  const context = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const rgb = (colour) => {
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = colour;
    context.fillRect(0, 0, 1, 1);
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  };
  return [...document.querySelectorAll('${EDITOR} .label.checked, ${EDITOR} .label.unchecked')].map((label) => {
    const box = getComputedStyle(label, '::before');
    const rect = label.getBoundingClientRect();
    const width = parseFloat(box.width);
    const height = parseFloat(box.height);
    return {
      ticked: label.closest('[data-checked]') !== null,
      x: rect.left + (rect.width - width) / 2, y: rect.top + (rect.height - height) / 2, width, height,
      positioned: getComputedStyle(label).position !== 'static',
      after: getComputedStyle(label, '::after').content,
      box: rgb(box.borderTopColor),
      mark: rgb(getComputedStyle(label).getPropertyValue('--primary-foreground').trim() || '#fff'),
    };
  });
`;

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 24);

// The pixels of the square at x, y (of side `side`) nearest the box's colour and the mark's.
function markPixels(image, { x, y, side, box, mark }) {
  const counts = { box: 0, mark: 0 };
  for (let row = Math.ceil(y); row < Math.floor(y + side); row += 1) {
    for (let column = Math.ceil(x); column < Math.floor(x + side); column += 1) {
      const pixel = image.rgb(column, row);
      if (near(pixel, box)) counts.box += 1;
      else if (near(pixel, mark)) counts.mark += 1;
    }
  }
  return counts;
}

test("a ticked task's box shows its mark with no box of its own, on the screen and on a printed page", async (t) => {
  const note = ['# Errands', '- [ ] buy stamps', '- [x] post the letter', '- a point', '  - [x] a nested ticked task', ''].join('\n\n');
  const { app, sandbox, folder } = await openNote(t, { 'tasks.md': note }, 'tasks.md');
  await waitForEditorText(app, 'a nested ticked task');
  await app.execute('document.activeElement?.blur?.(); return true');
  const boxes = await app.execute(TASK_BOXES);
  assert.deepEqual(boxes.map((b) => b.ticked), [false, true, true], 'the task boxes of the note');
  for (const box of boxes) {
    assert.equal(box.positioned, false, 'a task box is not positioned: it would be a layer of its own');
    assert.equal(box.after, 'none', 'a task box draws no ::after');
  }
  const [windowId] = await waitUntil(() => viewableWindows(app).slice(0, 1), WAIT);
  const { dx, dy } = await app.execute(`${PAGE_OFFSET_SCRIPT} return { dx, dy };`);
  const left = Math.floor(Math.min(...boxes.map((b) => b.x)));
  const top = Math.floor(Math.min(...boxes.map((b) => b.y)));
  const area = await windowPixels(app, windowId, {
    x: dx + left,
    y: dy + top,
    width: Math.max(...boxes.map((b) => b.x + b.width)) - left + 1,
    height: Math.max(...boxes.map((b) => b.y + b.height)) - top + 1,
  });
  const image = { rgb: (x, y) => area.rgb(x - left, y - top).split(',').map(Number) };
  // The mark is an L two pixels wide and some eleven long: a few dozen pixels of the box.
  const boxColour = boxes[1].box;
  const markColour = boxes[1].mark;
  for (const box of boxes) {
    const counts = markPixels(image, { x: box.x, y: box.y, side: box.width, box: boxColour, mark: markColour });
    if (box.ticked) {
      assert.ok(counts.mark >= 8 && counts.mark <= 40, `a ticked box shows its mark: ${JSON.stringify(counts)}`);
      assert.ok(counts.box >= 100, `a ticked box is filled: ${JSON.stringify(counts)}`);
    } else {
      assert.equal(counts.box, 0, `an open box is not filled: ${JSON.stringify(counts)}`);
    }
  }

  // A printed page draws the mark as well: the PDF of the note, at 3 pixels a CSS pixel.
  const pdf = path.join(folder, 'tasks.pdf');
  const run = await sandbox.launch({ args: ['pdf', path.join(folder, 'tasks.md'), '-o', pdf], timeout: 120000 });
  assert.equal(run.code, 0, `the PDF is written: ${run.stderr}`);
  const stem = path.join(folder, 'tasks-page');
  execFileSync('pdftoppm', ['-r', '288', '-singlefile', '-png', pdf, stem]);
  const page = decodePng(fs.readFileSync(`${stem}.png`));
  // The ticked boxes are the page's only squares of the box's colour: each holds its mark.
  const rows = new Map();
  for (let y = 0; y < page.height; y += 1) {
    for (let x = 0; x < page.width / 4; x += 1) if (near(page.rgb(x, y), boxColour)) rows.set(y, [...(rows.get(y) ?? []), x]);
  }
  const filled = [...rows.keys()];
  assert.ok(filled.length > 0, 'the printed page has ticked boxes');
  let marked = 0;
  for (const [y, xs] of rows) {
    const [left, right] = [Math.min(...xs), Math.max(...xs)];
    for (let x = left; x <= right; x += 1) if (near(page.rgb(x, y), markColour)) marked += 1;
  }
  assert.ok(marked >= 100, `the printed ticked boxes hold their marks (${marked} pixels of the mark)`);
});

test("a large note's task boxes take clicks as the rest of the note does once it is whole", async (t) => {
  // Past 32,000 characters a note shows its first screen first, read-only, and the rest goes in after.
  const note = `${typicalNote({ sections: 200, title: 'Long list' })}\nThe last line.\n`;
  const { app } = await openNote(t, { 'long.md': note }, 'long.md');
  await waitForEditorText(app, 'The last line.');
  const whole = await waitUntil(() => app.execute(`return document.querySelector('${EDITOR}')?.contentEditable === 'true'`), WAIT);
  assert.ok(whole, 'the note turns editable once it is whole');
  const cursors = await app.execute(`
    const boxes = [...document.querySelectorAll('${EDITOR} .label.checked, ${EDITOR} .label.unchecked')];
    return [...new Set(boxes.map((label) => getComputedStyle(label).cursor))];
  `);
  assert.deepEqual(cursors, ['pointer'], 'every task box, those drawn while the note was read-only too');
});
