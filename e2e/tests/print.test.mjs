// Printing in a document window: "Export as PDF…" of the open note writes one continuous page
// (checked with poppler) without the caret or the note's comments, the save dialog asks before it
// replaces a file, and Print… opens the system print dialog.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { chooseMenuItem, startWindowManager, viewableWindowNamed, viewableWindows } from '../support/x11.mjs';

// Slow machines under load: every wait is for a condition, this long at most.
const WAIT = { timeout: 30000 };
const EDITOR = '.NoteEditor__pane:not([hidden]) .ProseMirror';
const TOASTS = `return [...document.querySelectorAll('[data-sonner-toast]')].map((toast) => toast.textContent.trim());`;
const A4_WIDTH_PT = 595.28;

const NOTE = [
  '# Quarterly plan',
  '',
  'The harbour opens in spring; the ferries run every hour.',
  '',
  '```',
  'schedule --from 06:00 --to 22:00',
  '```',
  '',
  '| Pier | Boats |',
  '| --- | --- |',
  '| North | 4 |',
  '',
].join('\n');

function pdfInfo(file) {
  const text = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(text)?.[1]);
  const [, width, height] = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(text) ?? [];
  const title = /^Title:\s+(.*)$/m.exec(text)?.[1];
  return { pages, width: Number(width), height: Number(height), title };
}

// The blank rows (points at 72 dpi) under the last thing drawn on the first page.
function blankBelowPt(file, stem) {
  execFileSync('pdftoppm', ['-r', '72', '-singlefile', '-gray', file, stem]);
  const image = fs.readFileSync(`${stem}.pgm`);
  const head = /^P5\s+(\d+)\s+(\d+)\s+\d+\s/.exec(image.toString('latin1', 0, 64));
  assert.ok(head, `${file} rasterised`);
  const [w, h] = [Number(head[1]), Number(head[2])];
  const pixels = image.subarray(head[0].length);
  const background = pixels[w + 1];
  for (let y = h - 1; y >= 0; y -= 1) {
    for (let x = 0; x < w; x += 1) if (Math.abs(pixels[y * w + x] - background) > 20) return h - 1 - y;
  }
  return h;
}

const xdotool = (app, args) => execFileSync('xdotool', args, { env: app.sandbox.env(), timeout: 20000 });

// A key pressed where the keyboard focus is (a dialog of the app).
const pressKey = (app, key) => xdotool(app, ['key', '--clearmodifiers', key]);

// The save dialog's name field holds the suggested name with its stem selected: the whole of it
// is replaced by the path typed.
function answerSaveDialog(app, dialog, file) {
  xdotool(app, ['windowfocus', '--sync', dialog]);
  xdotool(app, ['key', '--clearmodifiers', 'ctrl+a']);
  xdotool(app, ['type', '--clearmodifiers', '--delay', '10', file]);
  xdotool(app, ['key', '--clearmodifiers', 'Return']);
}

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });

// Opens a note of the notes folder (plan.md by default) in a window under a window manager, once
// its text shows `word`; `prepare` runs on the sandbox before anything starts.
async function openNoteWithWindowManager(t, { name = 'plan.md', text = NOTE, word = 'ferries', prepare } = {}) {
  const sandbox = sandboxFor(t);
  prepare?.(sandbox);
  await startWindowManager(sandbox);
  const folder = fs.realpathSync(sandbox.folder('notes'));
  fs.writeFileSync(path.join(folder, name), text);
  const app = await sandbox.start({ args: [`notes/${name}`], env: { LC_PAPER: 'C.UTF-8' } });
  await app.waitForVisible();
  const shown = await waitUntil(
    async () => (await app.execute(`return document.querySelector('${EDITOR}')?.textContent ?? ''`)).includes(word),
    WAIT,
  );
  assert.ok(shown, 'the note is open');
  const [window] = viewableWindows(app);
  assert.ok(window, 'the window is mapped');
  return { sandbox, folder, app, window };
}

async function waitForToast(app, text) {
  let toasts = [];
  const ok = await waitUntil(async () => {
    toasts = await app.execute(TOASTS);
    return toasts.some((shown) => shown.includes(text));
  }, WAIT);
  assert.ok(ok, `a toast says ${JSON.stringify(text)}; shown: ${JSON.stringify(toasts)}`);
}

// File > Export as PDF…, and the save dialog's window once it is up.
async function exportDialog(app, window) {
  await chooseMenuItem(app, window, 'File', 'Export as PDF…');
  const dialog = await waitUntil(() => viewableWindowNamed(app, 'Export as PDF'), WAIT);
  assert.ok(dialog, 'the save dialog is shown');
  return dialog;
}

test('Export as PDF… writes the open note on one page, and asks before replacing a file', async (t) => {
  const { sandbox, folder, app, window } = await openNoteWithWindowManager(t);
  const target = path.join(folder, 'plan.pdf');

  await t.test('the note is written as one page of the paper width', async () => {
    const dialog = await exportDialog(app, window);
    answerSaveDialog(app, dialog, target);
    await waitForToast(app, 'Exported plan.pdf');
    const info = pdfInfo(target);
    assert.equal(info.pages, 1);
    assert.ok(Math.abs(info.width - A4_WIDTH_PT) < 1, `A4 wide: ${info.width} pt`);
    assert.equal(info.title, 'Quarterly plan', "the PDF is titled with the note's first heading");
    assert.equal(await app.execute('return document.title'), 'Fennowick', 'the page keeps its own title');
    // Under the note only the 20 mm margin, the page's 12 pt of room and the last line's descent.
    const blank = blankBelowPt(target, path.join(sandbox.folder('raster'), 'plan'));
    assert.ok(blank >= 55 && blank <= 80, `blank space under the note: ${blank} pt`);
    const text = pdfText(target);
    for (const needle of ['Quarterly plan', 'ferries run every hour', 'schedule --from 06:00', 'North']) {
      assert.ok(text.includes(needle), `the PDF holds ${JSON.stringify(needle)}:\n${text}`);
    }
    // Nothing of the window around the note is printed.
    assert.ok(!text.includes('plan.md'), `no tab titles or sidebar in the PDF:\n${text}`);
    assert.equal(await app.execute(`return document.querySelectorAll('iframe').length`), 0, 'the measuring frame is gone');
  });

  await t.test('declining the replacement keeps the old file byte for byte', async () => {
    const before = fs.readFileSync(target);
    const windowsBefore = viewableWindows(app).length;
    const dialog = await exportDialog(app, window);
    answerSaveDialog(app, dialog, target);
    // GTK's question whether to replace the file: declined, then the dialog is cancelled too.
    const asked = await waitUntil(() => viewableWindows(app).length > windowsBefore + 1, WAIT);
    assert.ok(asked, 'the replacement is asked about');
    pressKey(app, 'Escape');
    assert.ok(await waitUntil(() => viewableWindows(app).length === windowsBefore + 1, WAIT), 'back in the save dialog');
    pressKey(app, 'Escape');
    assert.ok(await waitUntil(() => !viewableWindowNamed(app, 'Export as PDF'), WAIT), 'the dialog closed');
    const idle = await waitUntil(
      async () => !(await app.execute(`return [...document.querySelectorAll('[data-sonner-toast]')].some((toast) => toast.textContent.includes('Exporting'))`)),
      WAIT,
    );
    assert.ok(idle, 'no export runs');
    assert.deepEqual(fs.readFileSync(target), before);
  });
});

// The rows (at 72 dpi) of the first page that hold ink, as bands of consecutive rows.
function inkBands(file, stem) {
  execFileSync('pdftoppm', ['-r', '72', '-singlefile', '-gray', file, stem]);
  const image = fs.readFileSync(`${stem}.pgm`);
  const head = /^P5\s+(\d+)\s+(\d+)\s+\d+\s/.exec(image.toString('latin1', 0, 64));
  const [w, h] = [Number(head[1]), Number(head[2])];
  const pixels = image.subarray(head[0].length);
  const background = pixels[w + 1];
  const bands = [];
  for (let y = 0; y < h; y += 1) {
    let ink = false;
    for (let x = 0; x < w && !ink; x += 1) ink = Math.abs(pixels[y * w + x] - background) > 40;
    const last = bands[bands.length - 1];
    if (ink && last !== undefined && last[1] === y - 1) last[1] = y;
    else if (ink) bands.push([y, y]);
  }
  return bands;
}

test('Export as PDF… prints neither the text caret nor the note\'s comments', async (t) => {
  // The caret waits in the empty paragraph between the two lines of text.
  const note = 'Harbour notes for spring.\n\n<br />\n\nFerries leave hourly. <!-- draft: ask the purser -->\n\n<!-- prettier-ignore -->\n';
  const { sandbox, folder, app, window } = await openNoteWithWindowManager(t, {
    name: 'caret.md',
    text: note,
    word: 'hourly',
    // A caret that does not blink is drawn in every frame, so a print made at any moment shows it.
    prepare: (fresh) => {
      fs.mkdirSync(path.join(fresh.configHome, 'gtk-3.0'), { recursive: true });
      fs.writeFileSync(path.join(fresh.configHome, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-cursor-blink=false\n');
    },
  });
  await app.execute(`
    const editor = document.querySelector('${EDITOR}');
    editor.focus();
    const empty = editor.children[1];
    window.getSelection().collapse(empty, 0);
  `);
  const target = path.join(folder, 'caret.pdf');
  const dialog = await exportDialog(app, window);
  answerSaveDialog(app, dialog, target);
  await waitForToast(app, 'Exported caret.pdf');
  const text = pdfText(target);
  assert.ok(text.includes('Ferries leave hourly.'), text);
  for (const comment of ['draft', 'purser', 'prettier', '<!--']) assert.ok(!text.includes(comment), `no ${comment} in:\n${text}`);
  // Two lines of text, and nothing between or after them: no caret, no comment marker.
  const bands = inkBands(target, path.join(sandbox.folder('raster'), 'caret'));
  assert.equal(bands.length, 2, `rows with ink: ${JSON.stringify(bands)}`);
  assert.equal(fs.readFileSync(path.join(folder, 'caret.md'), 'utf8'), note, 'the note is as it was');
});

test('Print… opens the system print dialog for the open note', async (t) => {
  const { app, window } = await openNoteWithWindowManager(t);
  await chooseMenuItem(app, window, 'File', 'Print…');
  const dialog = await waitUntil(() => viewableWindowNamed(app, 'Print'), WAIT);
  assert.ok(dialog, 'the print dialog is shown');
  const column = await app.execute(`return document.documentElement.style.getPropertyValue('--print-column-width')`);
  assert.match(column, /^\d+(\.\d+)?px$/, 'the print column is set for the print');
  pressKey(app, 'Escape');
  assert.ok(await waitUntil(() => !viewableWindowNamed(app, 'Print'), WAIT), 'the dialog closed');
  assert.ok(app.alive());
});
