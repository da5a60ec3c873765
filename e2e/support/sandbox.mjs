// One temporary folder per test holding the app's whole world: HOME, the XDG folders, a runtime
// folder and TMPDIR. Every process the test starts carries the folder in its environment, so
// disposing of the sandbox can find and end all of them before the folder goes.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { App } from './app.mjs';
import { startOwnDisplay } from './display.mjs';
import { isAlive, killNow, pidsWithEnv, sleep, terminate, waitUntil } from './processes.mjs';

export const E2E_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const APP_IDENTIFIER = 'io.fennowick.app';
const MARKER = 'FENNOWICK_E2E_SANDBOX';

export function binaryPath() {
  const configured = process.env.FENNOWICK_BINARY;
  return configured ? path.resolve(configured) : path.resolve(E2E_DIR, '../backend/out/fennowick');
}

export function requireDisplay() {
  if (!process.env.DISPLAY) {
    throw new Error(
      'DISPLAY is not set: the end-to-end tests need an X server. Run them with e2e/run-tests.sh ' +
        '(or wrap the run in xvfb-run -a -s "-screen 0 1920x1080x24").',
    );
  }
}

const live = new Set();

function disposeAllNow() {
  for (const sandbox of live) sandbox.disposeNow();
}
process.once('exit', disposeAllNow);
for (const name of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(name, () => {
    disposeAllNow();
    process.exit(128 + os.constants.signals[name]);
  });
}

if (process.env.E2E_OWN_DISPLAY) await startOwnDisplay();

export class Sandbox {
  // `binary`: another build to run (a benchmark's build before a change), else the one configured.
  static create({ binary = binaryPath() } = {}) {
    requireDisplay();
    if (!fs.existsSync(binary)) {
      throw new Error(`The app binary ${binary} does not exist: build it first, or set FENNOWICK_BINARY.`);
    }
    return new Sandbox(fs.mkdtempSync(path.join(os.tmpdir(), 'fennowick-e2e-')), binary);
  }

  constructor(root, binary) {
    this.root = root;
    this.binary = binary;
    this.home = path.join(root, 'home');
    this.dataHome = path.join(root, 'data');
    this.stateHome = path.join(root, 'state');
    this.cacheHome = path.join(root, 'cache');
    this.configHome = path.join(root, 'config');
    this.runtimeDir = path.join(root, 'runtime');
    this.tmpDir = path.join(root, 'tmp');
    for (const dir of [this.home, this.dataHome, this.stateHome, this.cacheHome, this.configHome, this.tmpDir]) {
      fs.mkdirSync(dir, { recursive: true });
    }
    fs.mkdirSync(this.runtimeDir, { mode: 0o700 });
    this.apps = new Set();
    this.children = new Set();
    live.add(this);
  }

  get appDataDir() {
    return path.join(this.dataHome, APP_IDENTIFIER);
  }

  get logPath() {
    return path.join(this.stateHome, APP_IDENTIFIER, 'Fennowick.log');
  }

  // The environment of the driver and of every app process; a value of undefined removes a name.
  env(extra = {}) {
    const env = {
      PATH: process.env.PATH,
      DISPLAY: process.env.DISPLAY,
      XAUTHORITY: process.env.XAUTHORITY,
      LANG: 'C.UTF-8',
      HOME: this.home,
      XDG_DATA_HOME: this.dataHome,
      XDG_STATE_HOME: this.stateHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_CONFIG_HOME: this.configHome,
      XDG_RUNTIME_DIR: this.runtimeDir,
      TMPDIR: this.tmpDir,
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      [MARKER]: this.root,
      ...extra,
    };
    for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
    return env;
  }

  // A folder inside the sandbox (created), for cwd of launches and test files.
  folder(...parts) {
    const dir = path.join(this.root, 'work', ...parts);
    fs.mkdirSync(dir, { recursive: true });
    return dir;
  }

  // Starts the app under WebKitWebDriver and opens a session on its main window.
  async start(options = {}) {
    const app = new App(this, options);
    this.apps.add(app);
    await app.launch();
    return app;
  }

  // Runs the binary directly (not under the driver) with this sandbox's environment; resolves
  // when it ends, or kills it and rejects after `timeout` ms.
  launch({ args = [], cwd = this.folder(), env = {}, timeout = 15000, binary = this.binary } = {}) {
    return new Promise((resolve, reject) => {
      const started = performance.now();
      const child = spawn(binary, args, { cwd, env: this.env(env), stdio: ['ignore', 'pipe', 'pipe'], detached: true });
      this.children.add(child);
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (chunk) => (stdout += chunk));
      child.stderr.on('data', (chunk) => (stderr += chunk));
      const timer = setTimeout(() => {
        killNow({ groups: [child.pid] });
        reject(new Error(`${path.basename(binary)} ${args.join(' ')} did not end within ${timeout} ms\n${stdout}${stderr}`));
      }, timeout);
      child.on('error', (error) => {
        clearTimeout(timer);
        reject(error);
      });
      child.on('close', (code, signalName) => {
        clearTimeout(timer);
        this.children.delete(child);
        resolve({ code, signal: signalName, stdout, stderr, ms: performance.now() - started });
      });
    });
  }

  readLog() {
    try {
      return fs.readFileSync(this.logPath, 'utf8');
    } catch (error) {
      if (error.code === 'ENOENT') return '';
      throw error;
    }
  }

  logLines() {
    return this.readLog().split('\n').filter((line) => line.length > 0);
  }

  // Waits for a log line that contains `match` (a string) or matches it (a RegExp or a
  // predicate); `after` skips that many lines first. Resolves with the line.
  async waitForLog(match, { timeout = 10000, after = 0 } = {}) {
    const test =
      typeof match === 'string' ? (line) => line.includes(match) : match instanceof RegExp ? (line) => match.test(line) : match;
    const line = await waitUntil(() => this.logLines().slice(after).find(test), { timeout });
    if (!line) {
      throw new Error(`No log line matched ${match} within ${timeout} ms. The log holds:\n${this.readLog()}`);
    }
    return line;
  }

  processes() {
    return pidsWithEnv(MARKER, this.root);
  }

  async dispose() {
    if (!live.has(this)) return;
    for (const app of this.apps) await app.stop();
    for (const child of this.children) if (isAlive(child.pid)) await terminate({ groups: [child.pid] });
    await terminate({ find: () => this.processes() });
    live.delete(this);
    // The web process may still be flushing its storage for a moment.
    for (let attempt = 0; ; attempt++) {
      try {
        fs.rmSync(this.root, { recursive: true, force: true });
        return;
      } catch (error) {
        if (attempt >= 10) throw error;
        await sleep(100);
      }
    }
  }

  disposeNow() {
    if (!live.has(this)) return;
    killNow({ groups: [...this.apps].map((app) => app.driverPid).filter(Boolean), find: () => this.processes() });
    for (const child of this.children) killNow({ groups: [child.pid] });
    live.delete(this);
    try {
      fs.rmSync(this.root, { recursive: true, force: true });
    } catch {
      // Nothing more can be done while the process exits.
    }
  }
}

// A sandbox for one node:test test, disposed of after it whatever the outcome.
export function sandboxFor(t) {
  const sandbox = Sandbox.create();
  t.after(() => sandbox.dispose());
  return sandbox;
}

// The usual start: a fresh sandbox and the app in it.
export async function startApp(t, options = {}) {
  const sandbox = sandboxFor(t);
  return sandbox.start(options);
}
