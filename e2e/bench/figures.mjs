// Command-line options and summary figures shared by the benchmarks.

import fs from 'node:fs';
import path from 'node:path';

// `--name N` from the command line, a positive whole number, or the fallback.
export function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  if (index < 0) return fallback;
  const value = Number(process.argv[index + 1]);
  if (!Number.isInteger(value) || value < 1) throw new Error(`--${name} needs a positive whole number`);
  return value;
}

// `--name path` from the command line, an existing file made absolute, or null when not given.
export function pathOption(name) {
  const index = process.argv.indexOf(`--${name}`);
  if (index < 0) return null;
  const value = process.argv[index + 1];
  if (value === undefined || !fs.existsSync(value)) throw new Error(`--${name} needs an existing file`);
  return path.resolve(value);
}

// The median of the values that were measured (null and NaN are runs that gave none); null
// when there are none.
export function median(values) {
  const sorted = values.filter((v) => v !== null && !Number.isNaN(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// A fragment of page script: `watch_frames(until)` runs `until()` in every animation frame from
// the next one on and resolves, in the first frame where it holds, with the longest time between
// two frames meanwhile, counting from the call (how long the page stood still: no frame can come
// while a script runs) and the time of that frame (performance.now()).
export const WATCH_FRAMES = `
  const watch_frames = (until) =>
    new Promise((resolve) => {
      let longest = 0;
      let previous = performance.now();
      const frame = (now) => {
        longest = Math.max(longest, now - previous);
        previous = now;
        if (until()) resolve({ longest, at: performance.now() });
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
`;

// Page script for executeAsync(OPEN_LARGE_NOTE, path, last, first_text): opens the note and
// resolves with the times to its painted first screen (the first frame after `first_text` is in
// the editor) and to the first frame that paints its last block, starting with `last`, in an
// editable note, the longest time between two frames from the one to the other (the page still),
// and when each part of the note read off the page's thread reached the page, in ms.
export const OPEN_LARGE_NOTE = `
  const [path, last, first_text, done] = arguments;
  ${WATCH_FRAMES}
  const started = performance.now();
  const arrivals = [];
  const Page = window.__page_worker ?? (window.__page_worker = window.Worker);
  window.Worker = class extends Page {
    constructor(url, options) {
      super(url, options);
      this.addEventListener('message', (event) => event.data?.kind === 'part' && arrivals.push(performance.now() - started));
    }
  };
  const editor = () => document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror');
  const whole = () =>
    editor()?.getAttribute('contenteditable') === 'true' && (editor().lastElementChild?.textContent.startsWith(last) ?? false);
  const observer = new MutationObserver(() => {
    if (!editor()?.textContent.includes(first_text)) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      const first = performance.now() - started;
      watch_frames(whole).then(({ longest, at }) => done({ first, whole: at - started, stall: longest, arrivals }));
    });
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  window.__fennowick_automation.execute('note.open', path).catch((error) => done({ error: String(error) }));
`;

// A fragment of page script: `after_paint(done)` calls `done()` once the next animation frame has
// been drawn, in the task after its callback (WebKit draws the frame between the two).
export const AFTER_PAINT = `
  const after_paint = (done) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done();
      channel.port2.postMessage(null);
    });
`;

// A page script for executeAsync(script, action id, argument, heading): runs the action and
// resolves with the ms from the call to the end of the frame that first shows the editor's first
// heading reading `heading`. The page is watched, not polled (a polling timer can land on either
// side of that frame and count one more), and the frame has ended at the task after its
// animation-frame callback.
export const ACT_AND_TIME = `
  const [id, argument, heading, done] = arguments;
  const started = performance.now();
  const shown = () => document.querySelector('.NoteEditor__pane:not([hidden]) .ProseMirror h1')?.textContent === heading;
  ${AFTER_PAINT}
  const observer = new MutationObserver(() => {
    if (!shown()) return;
    observer.disconnect();
    after_paint(() => done(performance.now() - started));
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__fennowick_automation.execute(id, argument).catch(() => {});
`;
