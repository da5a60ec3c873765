// The app as the X server sees it: its windows, real key presses (XTEST, through GDK and GTK
// into the web view, as a keyboard's), what a window shows on the screen from the moment it is
// mapped, and a close request the way a window manager sends one (Xvfb runs without one).

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { sleep, waitUntil } from './processes.mjs';
import { E2E_DIR } from './sandbox.mjs';
import { compiledTool } from './tools.mjs';

const TOOL_SOURCE = path.join(E2E_DIR, 'support', 'x11_tool.c');

// A call that waits on the server (--sync) ends after 20 s at most, as a failure.
function xdotool(app, args) {
  return execFileSync('xdotool', args, { env: app.sandbox.env(), timeout: 20000 }).toString();
}

function windowIds(app, options) {
  try {
    return xdotool(app, ['search', ...options, '--pid', String(app.pid)]).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// The viewable X windows of the app's process.
export function viewableWindows(app) {
  return windowIds(app, ['--onlyvisible']);
}

// Every X window of the app's process, mapped or not (GTK adds a leader window of its own).
export function allWindows(app) {
  return windowIds(app, []);
}

// Gives the app's window the keyboard focus and presses the keys, xdotool key names such as
// "n", "ctrl+shift+p", "F1", one after another, `delay` ms apart.
export function pressKeys(app, keys, { delay = 20 } = {}) {
  const [window] = viewableWindows(app);
  if (!window) throw new Error('the app has no viewable window to type into');
  xdotool(app, ['windowfocus', '--sync', window]);
  xdotool(app, ['key', '--clearmodifiers', '--delay', String(delay), ...keys]);
}

// Presses the keys wherever the keyboard goes now (an open menu holds it while it shows).
export function pressKeysAsTheyGo(app, keys) {
  xdotool(app, ['key', '--clearmodifiers', '--delay', '20', ...keys]);
}

// Gives the keyboard focus to one X window of the app and presses the keys there (see pressKeys).
export function pressKeysIn(app, windowId, keys) {
  xdotool(app, ['windowactivate', '--sync', String(windowId)]);
  xdotool(app, ['windowfocus', '--sync', String(windowId)]);
  xdotool(app, ['key', '--clearmodifiers', '--delay', '20', ...keys]);
}

// The app's viewable window whose title is exactly `title` (a native dialog has a window of its
// own), or undefined.
export function viewableWindowNamed(app, title) {
  const pattern = `^${title.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&')}$`;
  try {
    const found = xdotool(app, ['search', '--all', '--onlyvisible', '--pid', String(app.pid), '--name', pattern]);
    return found.split('\n').find(Boolean);
  } catch {
    return undefined; // xdotool exits 1 when nothing matches
  }
}

// The menu bar's menus and, of each, the items the keyboard can select (separators and disabled
// items are passed over), in order.
export const MENU = {
  Fennowick: ['About', 'Settings…', 'Quit'],
  File: ['New File', 'Open File…', 'New Window', 'Close Tab', 'Print…', 'Export as PDF…', 'Open Containing Folder'],
  Edit: ['Undo', 'Redo', 'Cut', 'Copy', 'Paste', 'Select All'],
  View: ['Actual Size', 'Zoom In', 'Zoom Out'],
  Window: ['Minimize', 'Maximize', 'Full Screen'],
};

// The app's menus shown on the screen now: its viewable windows of the popup-menu type (a menu
// bar's menu is one, and moving to the next menu shows another in its place).
function shownMenus(app) {
  return viewableWindows(app).filter((id) => {
    try {
      const type = execFileSync('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], { env: app.sandbox.env(), timeout: 20000 });
      return type.toString().includes('_NET_WM_WINDOW_TYPE_POPUP_MENU');
    } catch {
      return false; // gone meanwhile
    }
  });
}

// Waits up to `timeout` ms for a menu other than `previous` to be shown, and gives its window.
async function waitForMenu(app, previous, what, { timeout = 15000 } = {}) {
  const shown = await waitUntil(() => shownMenus(app).find((id) => id !== previous), { timeout });
  if (!shown) throw new Error(`${what}: no menu of the app was shown within ${timeout} ms`);
  return shown;
}

// Chooses a menu item as a user would: a click on the first menu's title at the window's top
// left, then the arrow keys to the menu and the item (a menu opens with no item selected, so the
// first Down selects the first item), and Return. Each key waits for the menu it goes to to be on
// the screen: a key sent before it opens would go to the page instead.
export async function chooseMenuItem(app, windowId, menu, item) {
  const menus = Object.keys(MENU);
  const column = menus.indexOf(menu);
  const row = MENU[menu]?.indexOf(item) ?? -1;
  if (column < 0 || row < 0) throw new Error(`no menu item ${menu} > ${item}`);
  xdotool(app, ['windowfocus', '--sync', String(windowId)]);
  xdotool(app, ['mousemove', '--window', String(windowId), '12', '10', 'click', '1']);
  let open = await waitForMenu(app, null, `the click on the ${menus[0]} menu`);
  for (let next = 1; next <= column; next += 1) {
    xdotool(app, ['key', 'Right']);
    open = await waitForMenu(app, open, `Right to the ${menus[next]} menu`);
  }
  for (let down = 0; down <= row; down += 1) xdotool(app, ['key', 'Down']);
  xdotool(app, ['key', 'Return']);
  // The chosen item's window or dialog is counted only once the menu has gone.
  if (!(await waitUntil(() => !shownMenus(app).includes(open), { timeout: 15000 }))) {
    throw new Error(`${menu} > ${item}: the menu stayed open after Return`);
  }
}

// Answers GTK's file chooser window with a path, as a user typing it: the home folder first
// (the chooser may open on its "Recent" list, which takes no typed location), then the location
// field (Ctrl+L), the path and Return. The field completes what is typed, and Return may then
// take a subfolder it offers instead: a folder chosen this way must have no subfolders.
export async function answerFileChooser(app, window, path) {
  xdotool(app, ['windowfocus', '--sync', window]);
  xdotool(app, ['key', '--clearmodifiers', 'alt+Home']);
  await sleep(200);
  xdotool(app, ['key', '--clearmodifiers', 'ctrl+l']);
  await sleep(200);
  xdotool(app, ['type', '--clearmodifiers', '--delay', '10', path]);
  await sleep(200);
  xdotool(app, ['key', '--clearmodifiers', 'Return']);
}

// The pointer, moved through XTEST like a real mouse. A point is {x, y} on the screen, or
// {window, x, y} at coordinates inside that X window (a web view that fills its window takes
// them as CSS pixels at zoom 1).
export function pointer(app) {
  const to = (point) => [
    ...(point.window === undefined ? [] : ['--window', String(point.window)]),
    String(Math.round(point.x)),
    String(Math.round(point.y)),
  ];
  return {
    move: (point) => xdotool(app, ['mousemove', ...to(point)]),
    press: (button = 1) => xdotool(app, ['mousedown', String(button)]),
    release: (button = 1) => xdotool(app, ['mouseup', String(button)]),
    click: (point, button = 1) => {
      xdotool(app, ['mousemove', ...to(point)]);
      xdotool(app, ['click', String(button)]);
    },
  };
}

// Drags with the first button from one point to another (see `pointer`). A drag begins only
// once the pointer has moved past the toolkit's threshold with the button held, and drop
// targets learn of the pointer from motion that follows: so the pointer keeps moving a pixel or
// two at a time until `started()` holds, then in steps to the target and around it until
// `over()` holds, and only then lets go. Both are conditions read from the app (a drag-source
// or drop-target mark in a page); each is waited for up to `timeout` ms, and a drag that never
// shows one lets go and throws.
export async function dragPointer(app, from, to, { started, over, timeout = 15000 }) {
  const hand = pointer(app);
  if (from.window !== undefined) xdotool(app, ['windowactivate', '--sync', String(from.window)]);
  hand.move(from);
  hand.press();
  try {
    let wiggle = 0;
    const nudgeUntil = async (point, condition, what) => {
      const reached = await waitUntil(
        async () => {
          wiggle = (wiggle + 1) % 4;
          hand.move({ ...point, x: point.x + (wiggle % 2 ? 2 : -2), y: point.y + (wiggle < 2 ? 1 : -1) });
          return condition();
        },
        { timeout, interval: 50 },
      );
      if (!reached) throw new Error(`the pointer drag never ${what}`);
    };
    const start = { ...from, x: from.x + 12, y: from.y + 6 };
    hand.move(start);
    await nudgeUntil(start, started, 'started');
    // On the screen from here: the target may lie in another window or in none.
    const [startX, startY] = screenPoint(app, start);
    const [endX, endY] = screenPoint(app, to);
    const steps = 10;
    for (let step = 1; step <= steps; step += 1) {
      hand.move({ x: startX + ((endX - startX) * step) / steps, y: startY + ((endY - startY) * step) / steps });
    }
    await nudgeUntil({ x: endX, y: endY }, over, 'reached its target');
    hand.move({ x: endX, y: endY });
  } finally {
    hand.release();
  }
}

// The window's title as the window manager shows it.
export function windowName(app, windowId) {
  try {
    return xdotool(app, ['getwindowname', String(windowId)]).trim();
  } catch {
    return null; // gone
  }
}

// Where a window is on the screen, as {left, top, right, bottom} of its own area.
function screenBox(app, windowId) {
  const [left, top] = screenPoint(app, { window: windowId, x: 0, y: 0 });
  const out = execFileSync('xwininfo', ['-id', String(windowId)], { env: app.sandbox.env() }).toString();
  const size = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(out)?.[1]);
  return { left, top, right: left + size('Width'), bottom: top + size('Height') };
}

// The width and height of a window's own area.
export function windowSize(app, windowId) {
  const { left, top, right, bottom } = screenBox(app, windowId);
  return { width: right - left, height: bottom - top };
}

// A point on the screen inside the window and well clear of the other window and its frame
// (the window manager's frame reaches beyond the window's own area); throws when the other
// covers it all.
export function pointOnlyIn(app, windowId, otherId, { clearance = 40 } = {}) {
  const box = screenBox(app, windowId);
  const other = screenBox(app, otherId);
  const clear = (x, y) =>
    x < other.left - clearance || x > other.right + clearance || y < other.top - clearance || y > other.bottom + clearance;
  for (let row = 1; row < 10; row += 1) {
    for (let column = 1; column < 10; column += 1) {
      const x = Math.round(box.left + ((box.right - box.left) * column) / 10);
      const y = Math.round(box.top + ((box.bottom - box.top) * row) / 10);
      if (clear(x, y)) return { x, y };
    }
  }
  throw new Error(`window ${windowId} shows nowhere clear of window ${otherId}`);
}

// Script lines that set `dx` and `dy` to where the page starts in its window: the window's own
// widgets (the menu bar) sit above the web view, so a point of the page lies that far into it.
export const PAGE_OFFSET_SCRIPT =
  'const dx = window.outerWidth - window.innerWidth; const dy = window.outerHeight - window.innerHeight;';

// A point on the screen. The window's place is read as the X server keeps it (xwininfo's
// absolute corner): a window manager's frame puts the window below and beside its own origin.
function screenPoint(app, point) {
  if (point.window === undefined) return [point.x, point.y];
  const out = execFileSync('xwininfo', ['-id', String(point.window)], { env: app.sandbox.env() }).toString();
  const corner = (axis) => Number(new RegExp(`Absolute upper-left ${axis}:\\s+(-?\\d+)`).exec(out)?.[1]);
  return [corner('X') + point.x, corner('Y') + point.y];
}

// Starts openbox on the display for the sandbox's test (it ends with the sandbox) and waits
// until it manages windows: focus, minimising and stacking then work as on a desktop.
export async function startWindowManager(sandbox) {
  const managing = () => {
    try {
      const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: sandbox.env() }).toString();
      return /window id #/.test(out);
    } catch {
      return false;
    }
  };
  // --replace: the openbox of the test before may still be ending, and a second one without it
  // would leave at once on finding a window manager there. One that has not taken over after 15 s
  // (seen once on two loaded cores) is killed and started again.
  for (let attempt = 1; attempt <= 2; attempt += 1) {
    const child = spawn('openbox', ['--sm-disable', '--replace'], { env: sandbox.env(), stdio: 'ignore', detached: true });
    sandbox.children.add(child);
    if (await waitUntil(managing, { timeout: 15000 })) return;
    child.kill('SIGKILL');
  }
  throw new Error('openbox did not start managing windows');
}

// Whether the window manager shows the X window ("Normal") or keeps it minimised ("Iconic").
export function windowState(app, windowId) {
  const out = execFileSync('xprop', ['-id', String(windowId), 'WM_STATE'], { env: app.sandbox.env() }).toString();
  return /window state: (\w+)/.exec(out)?.[1] ?? null;
}

// Moves the window's top-left corner to a point on the screen, as a user dragging its frame.
export function moveWindow(app, windowId, x, y) {
  xdotool(app, ['windowmove', '--sync', String(windowId), String(x), String(y)]);
}

export function minimise(app, windowId) {
  xdotool(app, ['windowminimize', '--sync', String(windowId)]);
}

// Against the libX11 that the GTK development files bring along.
function tool(sandbox) {
  return compiledTool(sandbox, TOOL_SOURCE, 'x11');
}

// Sends WM_DELETE_WINDOW to the X window, as the close button of a window manager does.
export function requestClose(app, windowId) {
  execFileSync(tool(app.sandbox), ['close', String(windowId)], { env: app.sandbox.env(), stdio: ['ignore', 'ignore', 'pipe'] });
}

// Runs one command of the X11 tool to its end, or until `stopWhen(out)` holds (checked every
// 100 ms, then the tool is sent SIGTERM and ends as it would have); resolves with what it printed.
function runTool(app, args, { stopWhen } = {}) {
  const child = spawn(tool(app.sandbox), args, { env: app.sandbox.env(), stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  let ended = false;
  child.stdout.on('data', (chunk) => (out += chunk));
  child.stderr.on('data', (chunk) => (err += chunk));
  const watch = async () => {
    while (!ended) {
      if (await stopWhen(out)) {
        child.kill('SIGTERM');
        return;
      }
      await sleep(100);
    }
  };
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('close', (code) => {
      ended = true;
      if (code !== 0) return reject(new Error(`x11_tool ${args[0]} failed (${code}): ${err}`));
      resolve(out);
    });
    if (stopWhen) watch().catch((error) => {
      child.kill('SIGTERM');
      reject(error);
    });
  });
}

// Pings the window's main thread (through GDK's answer to _NET_WM_PING) one ping after another
// for `duration` ms; resolves with {answered, slowest} (the slowest answer in ms).
export async function pingWindow(app, windowId, { duration = 3000 } = {}) {
  const out = await runTool(app, ['pings', String(duration), String(windowId)]);
  const [answered, slowest] = out.trim().split(' ').map(Number);
  return { answered, slowest };
}

const rgbOf = (hex) => {
  const value = Number.parseInt(hex, 16);
  return `${value >> 16},${(value >> 8) & 0xff},${value & 0xff}`;
};

function parseFrame(line) {
  const [at, width, height, grid, samples] = line.split(' ');
  const step = Number(grid);
  const perRow = Math.ceil(Number(width) / step);
  const points = [];
  for (let i = 0; i * 6 < samples.length; i += 1) {
    points.push({ x: (i % perRow) * step, y: Math.floor(i / perRow) * step, rgb: rgbOf(samples.slice(i * 6, i * 6 + 6)) });
  }
  // The colours of the samples at the window points `where(x, y)` accepts: Map("r,g,b" -> count).
  const coloursWhere = (where) => {
    const counts = new Map();
    for (const { x, y, rgb } of points) if (where(x, y)) counts.set(rgb, (counts.get(rgb) ?? 0) + 1);
    return counts;
  };
  return { at: Number(at), width: Number(width), height: Number(height), colours: coloursWhere(() => true), coloursWhere };
}

const parseFrames = (out) => out.split('\n').filter(Boolean).map(parseFrame);

// Starts reading what the first of the windows to become viewable shows on the screen, for
// `duration` ms from then, or until `until(framesSoFar)` holds (checked every 100 ms). Resolves
// with the frames in order, each {at: ms after it became viewable, width, height of the window,
// colours: Map("r,g,b" -> samples) of a grid of samples 16 pixels apart, coloursWhere((x, y) =>
// bool): the same for the samples at the window points accepted}.
export async function watchFrames(app, windowIds, { duration = 1500, until } = {}) {
  const stopWhen = until && ((out) => until(parseFrames(out.slice(0, out.lastIndexOf('\n') + 1))));
  return parseFrames(await runTool(app, ['frames', String(duration), ...windowIds.map(String)], { stopWhen }));
}

// What the window shows on the screen (see watchFrames) from its map until `shown(framesSoFar)`
// holds, asked once at least `atLeast` ms have passed since the first frame: however slowly the
// page starts, its frames up to being shown are all read; after `timeout` ms the frames so far.
export async function watchFramesUntilShown(app, windowIds, shown, { atLeast = 1500, timeout = 60000 } = {}) {
  let firstAt = null;
  const until = async (frames) => {
    if (frames.length === 0) return false;
    firstAt ??= Date.now();
    return Date.now() - firstAt >= atLeast && (await shown(frames));
  };
  return watchFrames(app, windowIds, { duration: timeout, until });
}

// The pixels of an area of the window as the screen shows them: {width, height, rgb(x, y)}
// giving "r,g,b" at a point of the area.
export async function windowPixels(app, windowId, { x, y, width, height }) {
  const out = await runTool(app, ['pixels', String(windowId), ...[x, y, width, height].map((n) => String(Math.round(n)))]);
  const rows = out.split('\n').filter(Boolean);
  return {
    width: Math.round(width),
    height: rows.length,
    rgb: (column, row) => rgbOf(rows[row].slice(column * 6, column * 6 + 6)),
  };
}
