// Keystrokes in the real web view, each timed from its keydown to the end of the frame that shows
// it, with where the time went. A benchmark: it prints numbers and asserts none. Run it with
// e2e/run-bench.sh.
//
//   node bench/keystrokes.mjs [--runs 3] [--keys 40]
//
// In one vault window, round after round: keys typed at the end of a 1 MB note (10,000 paragraphs) in
// the editor, then (once its autosave has written them) the same keys at the end of the peer, a
// plain contenteditable element holding the same 10,000 paragraphs shown in the same web view
// while the app is hidden (what WebKit itself takes to insert a character and draw the frame), then
// at the end of a typical 3 KB note in the editor, then the same for a note of 150 KB (1,500
// paragraphs) and its peer, at their ends and in their first paragraphs (a key far from the status
// bar). After each case's keys at the end, a burst typed as a person types (below). Each case's
// keys wait until the scroll bars are still again after the last scroll (below).
//
// Phases of a key, from in-page probes: the key handlers (to beforeinput), WebKit's insertion (to
// the input event), the editor's reading of the change and its update (to the end of the mutation
// observers: the editor's own runs first), the microtasks after it, the wait for the frame, and
// the frame itself (style, layout and paint, to the task after it). How much of the window the X
// server drew again for the key (bench/damage_watch.c): a layout that reaches the window's own
// boxes repaints most of it, and the copy of what was painted costs by its area. Also: the page's callbacks
// (timers, frames, events) that ran before the frame; for the editor, the time inside
// layout-forcing reads and, found through the view ProseMirror passes to its descriptions, inside
// its DOM read, view update and each plugin's appended transactions, decorations and view update.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { E2E_DIR, Sandbox, sleep, waitUntil } from '../support/index.mjs';
import { compiledTool } from '../support/tools.mjs';
import { openVaultHere } from '../support/vaults.mjs';
import { pressKeys } from '../support/x11.mjs';

import { median, option } from './figures.mjs';


const RUNS = option('runs', 3);
const KEYS = option('keys', 40);
const EDITOR = '.NoteEditor__pane:not([hidden]) .ProseMirror';
const BIG_LAST = 'Paragraph 10000 ';
const MID_PARAGRAPHS = 1500;
const MID_LAST = `Paragraph ${MID_PARAGRAPHS} `;

function bigNote(paragraphs = 10000) {
  const lines = [];
  for (let i = 1; i <= paragraphs; i++) lines.push(`Paragraph ${i} of the large note, with enough words to make the whole about one megabyte long.`);
  return `# Large note\n\n${lines.join('\n\n')}\n`;
}

function typicalNote() {
  const parts = ['---', 'title: Weekly planning', '---', '', '# Weekly planning notes', ''];
  for (let section = 1; section <= 6; section++) {
    parts.push(`## Section ${section}`, '');
    parts.push(`Some *prose* with **bold** words, \`inline code\` and a [link](https://example.org/${section}).`, '');
    parts.push('- first point', '- second point with more words', '  - nested point', '');
    parts.push('- [ ] an open task', '- [x] a done task', '');
    if (section % 2 === 0) parts.push('```js', `const section = ${section};`, '```', '');
    parts.push('> A quoted remark that spans a line or so of text in the note.', '');
  }
  parts.push('The last paragraph of the note.', '');
  return parts.join('\n');
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(q * sorted.length) - 1)];
}

// Installed once: records the phases of every key typed into the element the probe watches.
const PROBE = `
  if (window.__keys) return true;
  const now = () => performance.now();
  const probe = (window.__keys = { target: null, current: null, done: [], in_read: 0 });
  // Time spent in calls that make WebKit lay the page out at once.
  const timed = (owner, name, kind) => {
    const descriptor = Object.getOwnPropertyDescriptor(owner, name);
    if (descriptor === undefined) return;
    const wrap = (original) =>
      function (...args) {
        const key = probe.current;
        if (key === null || probe.in_read > 0) return original.apply(this, args);
        probe.in_read += 1;
        const start = now();
        try {
          return original.apply(this, args);
        } finally {
          probe.in_read -= 1;
          key.forced = (key.forced ?? 0) + (now() - start);
          key.forced_calls = (key.forced_calls ?? 0) + 1;
          key.forced_by = key.forced_by ?? {};
          key.forced_by[kind] = (key.forced_by[kind] ?? 0) + (now() - start);
        }
      };
    if (typeof descriptor.value === 'function') Object.defineProperty(owner, name, { ...descriptor, value: wrap(descriptor.value) });
    else if (descriptor.get) Object.defineProperty(owner, name, { ...descriptor, get: wrap(descriptor.get) });
  };
  for (const name of ['getClientRects', 'getBoundingClientRect']) {
    timed(Element.prototype, name, name);
    timed(Range.prototype, name, 'range ' + name);
  }
  for (const name of ['offsetHeight', 'offsetWidth', 'offsetTop', 'offsetLeft'])
    timed(HTMLElement.prototype, name, 'offset sizes');
  for (const name of ['clientHeight', 'clientWidth', 'scrollHeight', 'scrollWidth', 'scrollTop', 'scrollLeft'])
    timed(Element.prototype, name, 'element sizes');
  timed(window, 'getComputedStyle', 'getComputedStyle');
  for (const name of ['anchorNode', 'anchorOffset', 'focusNode', 'focusOffset', 'isCollapsed', 'rangeCount', 'getRangeAt', 'collapse', 'extend', 'setBaseAndExtent', 'removeAllRanges', 'addRange', 'modify'])
    timed(Selection.prototype, name, 'selection');
  timed(Document.prototype, 'elementFromPoint', 'elementFromPoint');
  timed(Document.prototype, 'caretRangeFromPoint', 'elementFromPoint');

  // Which callbacks run between the editor's update and the painted frame, and for how long.
  const label_of = (kind, fn) => kind + ' ' + String(fn).replace(/\\s+/g, ' ').slice(0, 90);
  const attributed = (kind, fn) => {
    if (typeof fn !== 'function') return fn;
    return function (...args) {
      const key = probe.current;
      if (key === null || key.observed === undefined || key.painted !== undefined) return fn.apply(this, args);
      const start = now();
      try {
        return fn.apply(this, args);
      } finally {
        const ms = now() - start;
        if (ms >= 1) (key.tasks = key.tasks ?? []).push({ label: label_of(kind, fn), at: start - key.observed, ms });
      }
    };
  };
  const original_timeout = window.setTimeout;
  window.setTimeout = function (fn, ...rest) { return original_timeout.call(this, attributed('timeout', fn), ...rest); };
  const original_frame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (fn) { return original_frame.call(this, attributed('frame', fn)); };
  const wrapped_listeners = new WeakMap();
  const original_add = EventTarget.prototype.addEventListener;
  const original_remove = EventTarget.prototype.removeEventListener;
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    if (typeof listener !== 'function') return original_add.call(this, type, listener, options);
    let wrapped = wrapped_listeners.get(listener);
    if (wrapped === undefined) {
      wrapped = attributed('event', listener);
      wrapped_listeners.set(listener, wrapped);
    }
    return original_add.call(this, type, wrapped, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    return original_remove.call(this, type, wrapped_listeners.get(listener) ?? listener, options);
  };
  // When a box last scrolled: WebKit's overlay scroll bars fade in and out after it (see below).
  document.addEventListener('scroll', () => (probe.scrolled = now()), true);
  const in_target = (event) => probe.target !== null && probe.target.contains(event.target);
  document.addEventListener('keydown', (event) => {
    if (!in_target(event) || event.key.length !== 1) return;
    probe.current = { keydown: event.timeStamp, at_keydown: now() };
  }, true);
  document.addEventListener('beforeinput', (event) => {
    if (probe.current !== null && in_target(event)) probe.current.beforeinput ??= now();
  }, true);
  document.addEventListener('input', (event) => {
    if (probe.current !== null && in_target(event)) probe.current.input ??= now();
  }, true);
  probe.watch = (element) => {
    probe.target = element;
    probe.observer?.disconnect();
    probe.observer = new MutationObserver(() => {
      const key = probe.current;
      if (key === null || key.observed !== undefined) return;
      key.observed = now();
      queueMicrotask(() => (key.microtasks = now()));
      requestAnimationFrame(() => {
        key.frame = now();
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          key.painted = now();
          if (probe.current === key) probe.current = null;
          probe.done.push(key);
        };
        channel.port2.postMessage(null);
      });
    });
    probe.observer.observe(element, { subtree: true, childList: true, characterData: true });
  };
  return true;
`;

// Wraps the editor's view update and each plugin's work, once per editor view, through the view
// that ProseMirror passes to its descriptions.
const EDITOR_PROBE = `
  const dom = document.querySelector(arguments[0]);
  const probe = window.__keys;
  const add = (name, ms) => {
    const key = probe.current;
    if (key === null) return;
    key.parts = key.parts ?? {};
    key.parts[name] = (key.parts[name] ?? 0) + ms;
  };
  const measured = (name, fn) =>
    function (...args) {
      const start = performance.now();
      try {
        return fn.apply(this, args);
      } finally {
        add(name, performance.now() - start);
      }
    };
  if (dom.__probed) return true;
  let proto = dom.pmViewDesc;
  while (proto && !Object.prototype.hasOwnProperty.call(proto, 'update')) proto = Object.getPrototypeOf(proto);
  const original = proto.update;
  // The next change of the document passes the view to its description's update.
  proto.update = function (node, outer, inner, view, pos) {
    if (view && view.dom === dom && !dom.__probed) {
      dom.__probed = true;
      proto.update = original;
      view.dispatch = measured('dispatch', view.dispatch);
      view.updateState = measured('view update', view.updateState);
      const state_proto = Object.getPrototypeOf(view.state);
      if (!state_proto.__probed) {
        state_proto.__probed = true;
        state_proto.applyTransaction = measured('state apply', state_proto.applyTransaction);
      }
      view.domObserver.flush = measured('DOM read and dispatch', view.domObserver.flush);
      for (const plugin of view.state.plugins) {
        const name = plugin.key.replace(/\\$\\d*$/, '');
        if (plugin.spec.appendTransaction) plugin.spec.appendTransaction = measured('append: ' + name, plugin.spec.appendTransaction);
        if (plugin.props.decorations) plugin.props.decorations = measured('decorations: ' + name, plugin.props.decorations);
      }
      const with_views = [...(view.directPlugins ?? []), ...view.state.plugins].filter((plugin) => plugin.spec.view);
      view.pluginViews.forEach((plugin_view, i) => {
        const name = with_views[i]?.key.replace(/\\$\\d*$/, '') ?? String(i);
        if (plugin_view.update) plugin_view.update = measured('plugin view: ' + name, plugin_view.update);
      });
      view.scrollToSelection = measured('scroll to selection', view.scrollToSelection);
      // Inside the DOM read.
      const doc_view = view.docView;
      for (const name of ['parseRange', 'posFromDOM', 'localPosFromDOM', 'domFromPos', 'nearestDesc', 'setSelection'])
        if (typeof doc_view[name] === 'function') doc_view[name] = measured('desc ' + name, doc_view[name]);
      view.domSel.read = measured('read DOM selection', view.domSel.read);
      view.domSel.sync = measured('write DOM selection', view.domSel.sync);
      view.domObserver.registerMutation = measured('register mutation', view.domObserver.registerMutation);
      const parser = view.state.schema.cached.domParser;
      if (parser) parser.parse = measured('parse DOM', parser.parse);
      view.updatePluginViews = measured('plugin views', view.updatePluginViews);
      doc_view.update = measured('doc view update', doc_view.update);
    }
    return original.call(this, node, outer, inner, view, pos);
  };
  return true;
`;

// The peer: the same paragraphs in a plain contenteditable element, the app hidden under it.
const SHOW_PEER = `
  const [show, count] = arguments;
  const id = count === 10000 ? 'bench-peer' : 'bench-peer-' + count;
  for (const other of document.querySelectorAll('[id^="bench-peer"]')) if (other.id !== id) other.style.display = 'none';
  let peer = document.getElementById(id);
  if (peer === null) {
    peer = document.createElement('div');
    peer.id = id;
    peer.contentEditable = 'true';
    peer.style.cssText = 'position: absolute; inset: 0; overflow: auto; padding: 2rem; white-space: pre-wrap; font: 16px/1.6 sans-serif; outline: none';
    const parts = [];
    for (let i = 1; i <= count; i++) parts.push('<p>Paragraph ' + i + ' of the large note, with enough words to make the whole about one megabyte long.</p>');
    peer.innerHTML = parts.join('');
    document.body.append(peer);
  }
  const app = [...document.body.children].filter((child) => !child.id.startsWith('bench-peer') && child.tagName !== 'SCRIPT');
  peer.style.display = show ? '' : 'none';
  for (const child of app) child.style.display = show ? 'none' : '';
  return true;
`;

// Scrolls only when the element is not in view already: each scroll sets the scroll bars going.
const IN_VIEW = `
  const in_view = (element) => {
    const scroller = element.closest('.NoteEditor__scroll, [id^="bench-peer"]');
    const box = element.getBoundingClientRect();
    const view = scroller.getBoundingClientRect();
    return box.top >= view.top && box.bottom <= view.bottom;
  };
`;

// The caret at the end of the last block, or with `at_top` at the end of the first paragraph, at
// the top of the view: a key far from the status bar.
const PLACE_CARET = `
  ${IN_VIEW}
  const element = document.querySelector(arguments[0]);
  const at_top = arguments[1] === true;
  element.focus();
  const target = at_top ? element.querySelector('p') : (element.lastElementChild ?? element);
  const range = document.createRange();
  range.selectNodeContents(target);
  range.collapse(false);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  if (!in_view(target)) target.scrollIntoView({ block: at_top ? 'start' : 'end' });
  window.__keys.watch(element);
  return true;
`;

const settle = () => sleep(600);

// WebKit shows its overlay scroll bars when a box scrolls, then fades them in and out for about
// 6 s, drawing the bar's strip at the window's right edge again in every frame; a frame draws one
// box round all it changed, so a key typed meanwhile repaints from its line to that strip, most of
// the window (a plain element's as well). Keys are typed once the bars are still, as they are
// while a person types in a note they have not just scrolled.
const SCROLL_BARS_STILL_MS = 6500;

async function scrollBarsStill(app) {
  for (;;) {
    const since = await app.execute('return window.__keys.scrolled === undefined ? Infinity : performance.now() - window.__keys.scrolled');
    if (since >= SCROLL_BARS_STILL_MS) return;
    await sleep(SCROLL_BARS_STILL_MS - since);
  }
}

// The rectangles the X server draws while the keys are typed ("<epoch ms> x y width height").
async function watchDamage(app) {
  const tool = compiledTool(app.sandbox, path.join(E2E_DIR, 'bench', 'damage_watch.c'), 'x11 xdamage');
  const child = spawn(tool, [], { env: app.sandbox.env(), stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  if (!(await waitUntil(() => output.startsWith('ready\n'), { timeout: 10000, interval: 5 }))) throw new Error('damage_watch did not start');
  return {
    async stop() {
      // What the last frame sent is drawn a moment after the page painted it.
      await sleep(100);
      child.kill();
      return output
        .split('\n')
        .slice(1)
        .filter(Boolean)
        .map((line) => line.split(' ').map(Number));
    },
  };
}

async function typeKeys(app, selector, count, { at_top = false } = {}) {
  await app.execute(PLACE_CARET, selector, at_top);
  await settle();
  await scrollBarsStill(app);
  await app.execute('window.__keys.done = []; window.__keys.current = null; return true');
  const damage = await watchDamage(app);
  const sent = [];
  for (let i = 0; i < count; i++) {
    sent.push(Date.now());
    await app.driver.actions().sendKeys(String.fromCharCode(97 + (i % 26))).perform();
    await waitUntil(() => app.execute('return window.__keys.done.length').then((n) => n > i), { timeout: 20000, interval: 5 });
  }
  const rects = await damage.stop();
  const { keys, page_area } = await app.execute(
    'return { keys: window.__keys.done.map((key) => ({ ...key, painted_at: performance.timeOrigin + key.painted })), page_area: innerWidth * innerHeight }',
  );
  const keydown_at = (key) => key.painted_at - (key.painted - key.keydown);
  return keys.map((key, i) => {
    // What was drawn from its keydown to the next key's: its share of the page, in per cent.
    const until = i + 1 < keys.length ? keydown_at(keys[i + 1]) : Infinity;
    const drawn = rects.filter(([at]) => at >= keydown_at(key) && at < until).reduce((sum, [, , , w, h]) => sum + w * h, 0);
    // From the driver's send, which also counts a page too busy to take the key.
    return { ...key, from_send: key.painted_at - sent[i], repainted: (100 * drawn) / page_area };
  });
}

// A burst as a person types it: real key presses through the X server, BURST_KEYS of them
// BURST_GAP_MS apart, sent without waiting for the page. From the last one's press, measured in the
// page: when its text is painted, and when the page is quiet again (no task holds its thread for
// 50 ms or more from then to 1.8 s after the last press, just before the autosave), which counts
// the work the keys leave behind (the Markdown written after its pause, the counts, the outline).
const BURST_KEYS = 20;
const BURST_GAP_MS = 25;
const BURST_WATCH_MS = 1800;
const QUIET_GAP_MS = 50;
const BURST_WATCH = `
  const [selector, expected] = arguments;
  const element = document.querySelector(selector);
  const burst = (window.__burst = { painted: null, busy: [], started: performance.now() });
  // A task after another, each timing the one before it: a gap is the thread busy elsewhere.
  const channel = new MessageChannel();
  let last = performance.now();
  channel.port1.onmessage = () => {
    const now = performance.now();
    if (now - last >= ${QUIET_GAP_MS}) burst.busy.push(now);
    last = now;
    if (!burst.read && now - burst.started < 10000) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  const observer = new MutationObserver(() => {
    if (!(element.lastElementChild ?? element).textContent.endsWith(expected)) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      const after = new MessageChannel();
      after.port1.onmessage = () => (burst.painted = performance.now());
      after.port2.postMessage(null);
    });
  });
  observer.observe(element, { subtree: true, childList: true, characterData: true });
  return true;
`;

async function burstKeys(app, selector) {
  await app.execute(PLACE_CARET, selector, false);
  await settle();
  await scrollBarsStill(app);
  const keys = Array.from({ length: BURST_KEYS }, (_, i) => String.fromCharCode(97 + ((i * 7) % 26)));
  await app.execute(BURST_WATCH, selector, keys.join(''));
  pressKeys(app, keys, { delay: BURST_GAP_MS });
  // xdotool returns once it has sent the last key.
  const last_sent = Date.now();
  const shown = await waitUntil(() => app.execute('return window.__burst.painted !== null'), { timeout: 30000, interval: 20 });
  if (!shown) {
    const tail = await app.execute('return (document.querySelector(arguments[0]).lastElementChild ?? {}).textContent?.slice(-40)', selector);
    throw new Error(`the burst of keys never showed in ${selector}: its end reads ${JSON.stringify(tail)}`);
  }
  // Then what the keys leave behind, up to a moment before the autosave (2 s after them).
  const watched_until = last_sent + BURST_WATCH_MS;
  await sleep(Math.max(0, watched_until - Date.now()));
  const { painted, busy } = await app.execute(
    'const b = window.__burst; b.read = true; return { painted: performance.timeOrigin + b.painted, busy: b.busy.map((at) => performance.timeOrigin + at) };',
  );
  const busy_until = Math.max(painted, ...busy.filter((at) => at <= watched_until));
  return { typed: keys.join(''), painted: painted - last_sent, quiet: busy_until - last_sent };
}

async function openNote(app, name, needle) {
  await app.execute('return window.__fennowick_automation.execute("note.open", arguments[0])', name);
  await waitUntil(
    () => app.execute(`const e = document.querySelector('${EDITOR}'); return e !== null && e.isContentEditable && e.textContent.includes(arguments[0])`, needle),
    { timeout: 120000, interval: 50 },
  );
  await waitUntil(() => app.execute("return document.querySelector('.EditorLoading, .EditorSwitchSkeleton') === null"), { timeout: 20000 });
  await app.execute(EDITOR_PROBE, EDITOR);
  await app.execute(PLACE_CARET, EDITOR, false);
  await app.driver.actions().sendKeys('.').perform();
  await waitUntil(() => app.execute(`return document.querySelector('${EDITOR}').__probed === true`), { timeout: 20000 });
  await settle();
}

const settled_after = (k) => Math.max(k.observed, k.microtasks ?? k.observed);
const PHASES = [
  ['key handlers (to beforeinput)', (k) => k.beforeinput - k.keydown],
  ["WebKit's insertion (to input)", (k) => k.input - k.beforeinput],
  ["editor's read and update", (k) => k.observed - k.input],
  ['microtasks after it', (k) => k.microtasks - k.observed],
  ['wait for the frame', (k) => k.frame - settled_after(k)],
  ['frame: style, layout, paint', (k) => k.painted - k.frame],
];

const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;

function describe(label, keys) {
  const totals = keys.map((k) => k.painted - k.keydown);
  const lines = [`${label} (${keys.length} keys): median ${median(totals).toFixed(1)} ms, p95 ${quantile(totals, 0.95).toFixed(1)} ms, max ${Math.max(...totals).toFixed(1)} ms`];
  const row = (name, values, indent = '    ') => {
    const present = values.filter((v) => v !== undefined && !Number.isNaN(v));
    if (present.length === 0) return;
    lines.push(`${indent}${name.padEnd(40 - indent.length)} median ${median(present).toFixed(1).padStart(6)}  p95 ${quantile(present, 0.95).toFixed(1).padStart(6)}  mean ${mean(present).toFixed(2).padStart(7)}`);
  };
  row('from the driver sending the key', keys.map((k) => k.from_send));
  for (const [name, of] of PHASES) row(name, keys.map(of));
  row('page callbacks before the frame', keys.map((k) => (k.tasks ?? []).reduce((sum, t) => sum + t.ms, 0)));
  row('window drawn again (% of the page)', keys.map((k) => k.repainted));
  if (keys.some((k) => k.forced !== undefined)) {
    row('inside layout-forcing reads', keys.map((k) => k.forced ?? 0));
    const kinds = new Set(keys.flatMap((k) => Object.keys(k.forced_by ?? {})));
    for (const kind of kinds) row(kind, keys.map((k) => k.forced_by?.[kind] ?? 0), '      ');
  }
  const tasks = new Map();
  for (const key of keys) for (const task of key.tasks ?? []) tasks.set(task.label, (tasks.get(task.label) ?? 0) + task.ms);
  for (const [label, ms] of [...tasks].sort((a, b) => b[1] - a[1]).slice(0, 3))
    if (ms / keys.length >= 0.5) lines.push(`      callback ${(ms / keys.length).toFixed(1)} ms a key: ${label}`);
  const parts = new Set(keys.flatMap((k) => Object.keys(k.parts ?? {})));
  if (parts.size > 0) lines.push("    inside the editor's read and update (means of all keys):");
  for (const part of [...parts].sort()) {
    const values = keys.map((k) => k.parts?.[part] ?? 0);
    if (mean(values) >= 0.1) lines.push(`      ${part.padEnd(34)} mean ${mean(values).toFixed(2).padStart(7)}  p95 ${quantile(values, 0.95).toFixed(1).padStart(6)}`);
  }
  return lines;
}

async function main() {
  const sandbox = Sandbox.create();
  const notes = sandbox.folder('notes');
  const bigFile = path.join(notes, 'big.md');
  fs.writeFileSync(bigFile, bigNote());
  fs.writeFileSync(path.join(notes, 'typical.md'), typicalNote());
  const midFile = path.join(notes, 'mid.md');
  fs.writeFileSync(midFile, bigNote(MID_PARAGRAPHS));
  const results = { big: [], peer: [], typical: [], mid: [], midPeer: [], midTop: [], midPeerTop: [], saves: [] };
  const bursts = { big: [], peer: [], typical: [], mid: [], midPeer: [] };
  const load_before = os.loadavg()[0].toFixed(1);
  try {
    // A vault: its session is saved as the keys pause, as the user's is.
    const app = await sandbox.start();
    await openVaultHere(app, notes);
    await app.execute(PROBE);
    // Each round types a full stop (as the probe takes hold), then the keys and a burst at the note's end.
    const keys = Array.from({ length: KEYS }, (_, i) => String.fromCharCode(97 + (i % 26))).join('');
    const typed = { big: '', mid: '', mid_top: '' };
    // Each large note's autosave comes once its keys pause: what follows is typed after it.
    const saved = (file, name) =>
      waitUntil(() => fs.readFileSync(file, 'utf8').endsWith(`long.${typed[name]}\n`), { timeout: 120000, interval: 100 }).then(
        (done) => {
          if (!done) throw new Error(`${name}.md was not saved`);
        },
      );
    const burst = async (name, selector) => {
      const result = await burstKeys(app, selector);
      bursts[name].push(result);
      if (name in typed) typed[name] += result.typed;
    };
    for (let run = 0; run < RUNS; run++) {
      await openNote(app, 'big.md', BIG_LAST);
      results.big.push(...(await typeKeys(app, EDITOR, KEYS)));
      const paused = performance.now();
      typed.big += `.${keys}`;
      await saved(bigFile, 'big');
      results.saves.push(performance.now() - paused);
      await burst('big', EDITOR);
      await saved(bigFile, 'big');
      await settle();
      await app.execute(SHOW_PEER, true, 10000);
      await settle();
      results.peer.push(...(await typeKeys(app, '#bench-peer', KEYS)));
      await burst('peer', '#bench-peer');
      await app.execute(SHOW_PEER, false, 10000);
      await openNote(app, 'typical.md', 'The last paragraph');
      results.typical.push(...(await typeKeys(app, EDITOR, KEYS)));
      await burst('typical', EDITOR);
      await openNote(app, 'mid.md', MID_LAST);
      results.mid.push(...(await typeKeys(app, EDITOR, KEYS)));
      typed.mid += `.${keys}`;
      await saved(midFile, 'mid');
      await burst('mid', EDITOR);
      await saved(midFile, 'mid');
      results.midTop.push(...(await typeKeys(app, EDITOR, KEYS, { at_top: true })));
      typed.mid_top += keys;
      const first_paragraph = `Paragraph 1 of the large note, with enough words to make the whole about one megabyte long.`;
      if (!(await waitUntil(() => fs.readFileSync(midFile, 'utf8').includes(`${first_paragraph}${typed.mid_top}\n`), { timeout: 120000, interval: 100 })))
        throw new Error('the keys at the top of mid.md were not saved');
      await settle();
      await app.execute(SHOW_PEER, true, MID_PARAGRAPHS);
      await settle();
      const mid_peer = `#bench-peer-${MID_PARAGRAPHS}`;
      results.midPeer.push(...(await typeKeys(app, mid_peer, KEYS)));
      await burst('midPeer', mid_peer);
      results.midPeerTop.push(...(await typeKeys(app, mid_peer, KEYS, { at_top: true })));
      await app.execute(SHOW_PEER, false, MID_PARAGRAPHS);
      process.stderr.write(`round ${run + 1}/${RUNS} done\n`);
    }
    await app.stop();
  } finally {
    await sandbox.dispose();
  }
  const lines = [
    `Keystrokes in the real web view (${sandbox.binary}), ${RUNS} rounds of ${KEYS} keys, load average ${load_before} before, ${os.loadavg()[0].toFixed(1)} after`,
    '',
  ];
  lines.push(...describe('1 MB note (10,000 paragraphs), at its end', results.big), '');
  lines.push(...describe('peer: plain contenteditable with the same paragraphs', results.peer), '');
  lines.push(...describe('typical 3 KB note, at its end', results.typical), '');
  const ratio = median(results.big.map((k) => k.painted - k.keydown)) / median(results.peer.map((k) => k.painted - k.keydown));
  const p95 = quantile(results.big.map((k) => k.painted - k.keydown), 0.95) / quantile(results.peer.map((k) => k.painted - k.keydown), 0.95);
  lines.push(`1 MB note against the plain element: median ${ratio.toFixed(2)}x, p95 ${p95.toFixed(2)}x (aim: p95 under 16 ms)`);
  lines.push('');
  lines.push(...describe(`${(Buffer.byteLength(bigNote(MID_PARAGRAPHS)) / 1000).toFixed(0)} KB note (1,500 paragraphs), at its end`, results.mid), '');
  lines.push(...describe('peer: plain contenteditable with the same 1,500 paragraphs', results.midPeer), '');
  const p95Of = (keys) => quantile(keys.map((k) => k.painted - k.keydown), 0.95);
  lines.push(
    `150 KB note against its plain element: p95 ${(p95Of(results.mid) / p95Of(results.midPeer)).toFixed(2)}x (aim: within 1.3x); ` +
      `against the typical note: p95 ${(p95Of(results.mid) / p95Of(results.typical)).toFixed(2)}x`,
  );
  lines.push('');
  lines.push(...describe('150 KB note, in its first paragraph at the top of the view', results.midTop), '');
  lines.push(...describe('peer: its plain element, in its first paragraph', results.midPeerTop), '');
  lines.push(`150 KB note in its first paragraph against its plain element: p95 ${(p95Of(results.midTop) / p95Of(results.midPeerTop)).toFixed(2)}x`);
  lines.push(`1 MB note from its last key to its text on disk (autosave after 2,000 ms): ${results.saves.map((v) => v.toFixed(0)).join(', ')} ms`);
  lines.push('', `${BURST_KEYS} keys pressed ${BURST_GAP_MS} ms apart, from the last press (medians of ${RUNS}): its text painted, the page quiet again`);
  const burst_line = (label, runs) =>
    `    ${label.padEnd(44)} painted ${median(runs.map((r) => r.painted)).toFixed(0).padStart(5)} ms   quiet ${median(runs.map((r) => r.quiet)).toFixed(0).padStart(5)} ms`;
  lines.push(
    burst_line('typical 3 KB note', bursts.typical),
    burst_line('150 KB note', bursts.mid),
    burst_line('its plain element', bursts.midPeer),
    burst_line('1 MB note', bursts.big),
    burst_line('its plain element', bursts.peer),
  );
  process.stdout.write(`${lines.join('\n')}\n`);
}

await main();
