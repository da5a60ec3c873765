// The app under WebKitWebDriver: one driver process per app, one WebDriver session on its
// windows, and helpers that run scripts and commands in the page.

import { spawn } from 'node:child_process';

import webdriver from 'selenium-webdriver';

import { allPids, childrenOf, freePort, isAlive, procStat, sleep, terminate, waitUntil } from './processes.mjs';

const { Builder, error: webdriverError } = webdriver;
const OUTPUT_LIMIT = 1 << 20;
// Set on a page that is being left (see App.load).
const LEFT_MARK = '__e2e_left';

// An element found a moment ago may have left the page by the time it is read or clicked
// (WebDriver answers StaleElementReferenceError): the page moved on, which is no failure.
function staleAs(value) {
  return (error) => {
    if (error instanceof webdriverError.StaleElementReferenceError) return value;
    throw error;
  };
}

function withTimeout(promise, ms, what) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

// Runs in the page: calls the commands through the bridge one after another and reports {ok}
// or {err} for each.
const INVOKE_SCRIPT = `
  const [calls, done] = [arguments[0], arguments[arguments.length - 1]];
  const bridge = window.__FENNOWICK_INTERNALS__;
  const one = (call) => {
    const payload = call.bytes ? new Uint8Array(call.payload) : call.has_payload ? call.payload : undefined;
    return bridge.invoke(call.command, payload, call.options).then(
      (value) => ({ ok: value === undefined ? null : value }),
      (error) => ({ err: error instanceof Error ? String(error) : error }),
    );
  };
  (async () => {
    const out = [];
    for (const call of calls) out.push(await one(call));
    done(out);
  })();
`;

function callRecord(command, payload, options = {}) {
  const { bytes, ...rest } = options;
  const isBytes = bytes || ArrayBuffer.isView(payload);
  return {
    command,
    payload: isBytes ? Array.from(payload) : payload === undefined ? null : payload,
    has_payload: payload !== undefined,
    bytes: Boolean(isBytes),
    options: Object.keys(rest).length ? rest : undefined,
  };
}

export class App {
  constructor(sandbox, { args = [], env = {}, binary = sandbox.binary, waitForPage = true, timeout = 30000 } = {}) {
    this.sandbox = sandbox;
    this.args = args;
    this.extraEnv = env;
    this.binary = binary;
    this.shouldWaitForPage = waitForPage;
    this.timeout = timeout;
    this.output = '';
    // [Date.now() on arrival, offset in output] for each chunk, to time the app's own lines.
    this.outputChunks = [];
    this.driver = null;
    this.driverProcess = null;
    this.driverPid = null;
    this.pid = null;
    this.stopped = false;
  }

  async launch() {
    for (let attempt = 1; ; attempt++) {
      try {
        await this.startDriver();
        break;
      } catch (error) {
        // Another process may have taken the free port before the driver bound it.
        await this.stopDriver();
        if (attempt >= 3) throw error;
      }
    }
    const capabilities = {
      browserName: 'fennowick',
      'webkitgtk:browserOptions': { binary: this.binary, args: ['--automation', ...this.args] },
    };
    try {
      this.driver = await withTimeout(
        new Builder().usingServer(`http://127.0.0.1:${this.port}`).withCapabilities(capabilities).build(),
        this.timeout,
        'Creating the WebDriver session',
      );
      await this.driver.manage().setTimeouts({ script: 30000 });
      this.pid = await this.findAppPid();
      if (this.shouldWaitForPage) await this.waitForPage();
    } catch (error) {
      error.message += `\nDriver and app output:\n${this.output}`;
      await this.stop();
      throw error;
    }
  }

  async startDriver() {
    this.port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${this.port}`], {
      env: this.sandbox.env(this.extraEnv),
      cwd: this.sandbox.folder(),
      stdio: ['ignore', 'pipe', 'pipe'],
      // Its own process group, which the app and its helpers join.
      detached: true,
    });
    this.driverProcess = child;
    this.driverPid = child.pid;
    const collect = (chunk) => {
      if (this.output.length >= OUTPUT_LIMIT) return;
      this.outputChunks.push([Date.now(), this.output.length]);
      this.output += chunk;
      if (process.env.E2E_VERBOSE) process.stderr.write(chunk);
    };
    child.stdout.on('data', collect);
    child.stderr.on('data', collect);
    let exited = false;
    child.on('exit', () => (exited = true));
    child.on('error', (error) => {
      exited = true;
      this.output += `\n${error.message}`;
    });
    const ready = await waitUntil(
      async () => {
        if (exited) return 'exited';
        try {
          const response = await fetch(`http://127.0.0.1:${this.port}/status`);
          return response.ok ? 'ready' : false;
        } catch {
          return false;
        }
      },
      { timeout: 10000 },
    );
    if (ready !== 'ready') throw new Error(`WebKitWebDriver did not start on port ${this.port}:\n${this.output}`);
  }

  async findAppPid() {
    const found = await waitUntil(() => childrenOf(this.driverPid).find((stat) => stat.comm === 'fennowick' && isAlive(stat.pid)), {
      timeout: 5000,
    });
    if (!found) throw new Error('The app process was not found under WebKitWebDriver');
    return found.pid;
  }

  // The current window's page has loaded and the bridge is there.
  async waitForPage({ timeout = 15000 } = {}) {
    const ready = await waitUntil(
      async () => {
        try {
          return await this.driver.executeScript(
            `return document.readyState === "complete" && Boolean(window.__FENNOWICK_INTERNALS__) && !window.${LEFT_MARK}`,
          );
        } catch {
          return false;
        }
      },
      { timeout, interval: 100 },
    );
    if (!ready) throw new Error(`The page did not finish loading within ${timeout} ms`);
  }

  // Loads the URL in the current window (the page again without one) and waits for the new page.
  // WebDriver may answer before the old page has gone, which then still looks loaded: it is
  // marked first, and only a page without the mark counts.
  async load(url) {
    await this.execute(`window.${LEFT_MARK} = true`);
    await (url === undefined ? this.driver.navigate().refresh() : this.driver.get(url));
    await this.waitForPage();
  }

  // The page's own components mount after the load; wait for one of their elements.
  async waitForSelector(selector, { timeout = 10000 } = {}) {
    const found = await waitUntil(
      () => this.execute('return document.querySelector(arguments[0]) !== null', selector).catch(() => false),
      { timeout, interval: 50 },
    );
    if (!found) throw new Error(`No element matched ${selector} within ${timeout} ms`);
  }

  // The window is mapped once its page asked to be shown (or the reveal timer did it).
  async waitForVisible({ timeout = 10000 } = {}) {
    const visible = await waitUntil(
      () => this.execute('return document.visibilityState === "visible"').catch(() => false),
      { timeout, interval: 50 },
    );
    if (!visible) throw new Error(`The window did not become visible within ${timeout} ms`);
  }

  // The texts of the elements the locator matches, as the user sees them (empty while hidden),
  // whitespace folded; an element that goes away while it is read is left out, as gone.
  async elementTexts(locator) {
    const elements = await this.driver.findElements(locator).catch(staleAs([]));
    const texts = await Promise.all(elements.map((element) => element.getText().catch(staleAs(null))));
    return texts.filter((text) => text !== null).map((text) => text.replace(/\s+/g, ' ').trim());
  }

  // True once no element matches the locator (false at the timeout).
  async waitForGone(locator, { timeout = 10000 } = {}) {
    return waitUntil(async () => (await this.elementTexts(locator)).length === 0, { timeout });
  }

  // Clicks a button whose press ends the app: the web view may be gone before the click's answer
  // comes back, so a failed click counts only while the app is still running afterwards.
  async clickEndingApp(locator, { timeout = 10000 } = {}) {
    try {
      await this.click(locator);
    } catch (error) {
      if (!(await waitUntil(() => !this.alive(), { timeout }))) throw error;
    }
  }

  // Clicks the element the locator matches, finding it again while it is missing or was replaced
  // between being found and being clicked; the last error once the timeout has passed.
  async click(locator, { timeout = 5000 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      try {
        await (await this.driver.findElement(locator)).click();
        return;
      } catch (error) {
        // An overlay still fading out (a start-up cover, a closing dialog) takes the click for a moment.
        const retried =
          error instanceof webdriverError.StaleElementReferenceError ||
          error instanceof webdriverError.NoSuchElementError ||
          error instanceof webdriverError.ElementClickInterceptedError;
        if (!retried || Date.now() >= deadline) throw error;
      }
      await sleep(50);
    }
  }

  alive() {
    return this.pid !== null && isAlive(this.pid);
  }

  execute(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  executeAsync(script, ...args) {
    return this.driver.executeAsyncScript(script, ...args);
  }

  // Invokes one command from the page: {ok: value} or {err: the rejection value}. A payload of
  // bytes (a Uint8Array or Buffer, or options.bytes with an array) travels as a raw body.
  async invoke(command, payload, options) {
    const [result] = await this.executeAsync(INVOKE_SCRIPT, [callRecord(command, payload, options)]);
    return result;
  }

  // Invokes a list of [command, payload, options] one after another in one script; the results
  // come back in the same order.
  invokeAll(calls) {
    return this.executeAsync(
      INVOKE_SCRIPT,
      calls.map(([command, payload, options]) => callRecord(command, payload, options)),
    );
  }

  // Asks the page to destroy its own window. The request leaves the page only after the script
  // has returned: a window destroyed while WebDriver still waits for the script's result loses
  // that result, and the call fails with "Could not parse script result".
  // When it was the last window, the app ends with it and may take the script's result along:
  // a call that fails that way counts once the app has ended.
  async destroyOwnWindow() {
    const asked = await this.execute(
      "setTimeout(() => window.__FENNOWICK_INTERNALS__.invoke('plugin:window|destroy', {}).catch(() => {}), 0); return true",
    ).catch(async (error) => ((await waitUntil(() => !this.alive(), { timeout: 5000 })) ? true : error));
    if (asked !== true) throw new Error(`the page did not ask to destroy its window: ${asked?.message ?? JSON.stringify(asked)}`);
  }

  // Starts collecting the payloads of one event in the page.
  async listen(event) {
    const result = await this.executeAsync(
      `const [event, done] = arguments;
       window.__e2e_events = window.__e2e_events || {};
       window.__e2e_events[event] = window.__e2e_events[event] || [];
       window.__FENNOWICK_INTERNALS__
         .listen(event, (e) => window.__e2e_events[event].push(e.payload))
         .then((id) => done({ ok: id }), (error) => done({ err: String(error) }));`,
      event,
    );
    if ('err' in result) throw new Error(`listen ${event} failed: ${result.err}`);
    return result.ok;
  }

  events(event) {
    return this.execute('return (window.__e2e_events && window.__e2e_events[arguments[0]]) || []', event);
  }

  async waitForEvent(event, predicate = () => true, { timeout = 5000 } = {}) {
    const found = await waitUntil(async () => (await this.events(event)).find(predicate), { timeout });
    if (!found) throw new Error(`No ${event} event matched within ${timeout} ms: ${JSON.stringify(await this.events(event))}`);
    return found;
  }

  // When the text first reached the driver's output (the app's standard output goes there), as
  // Date.now(); null when it has not.
  outputTime(text) {
    const offset = this.output.indexOf(text);
    if (offset < 0) return null;
    const chunk = this.outputChunks.findLast(([, start]) => start <= offset);
    return chunk ? chunk[0] : null;
  }

  // Log helpers of the sandbox, for brevity in tests.
  readLog() {
    return this.sandbox.readLog();
  }

  logLines() {
    return this.sandbox.logLines();
  }

  waitForLog(match, options) {
    return this.sandbox.waitForLog(match, options);
  }

  // A later launch of the binary with the same environment (the same data folder).
  launchSecond(options) {
    return this.sandbox.launch(options);
  }

  // The app's helper processes (web and network processes) still in the driver's process group.
  helpers() {
    return allPids()
      .map(procStat)
      .filter((stat) => stat && stat.pgid === this.driverPid && stat.pid !== this.driverPid && isAlive(stat.pid));
  }

  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    if (this.driver) {
      await withTimeout(this.driver.quit(), 5000, 'Quitting the WebDriver session').catch(() => {});
      this.driver = null;
    }
    // Quitting closes the windows, and the app ends with its last one. It leaves its network
    // process to write the pages' storage to disk, which then ends on its own: ending it first
    // would lose those writes.
    if (this.pid !== null && this.driverPid && (await waitUntil(() => !this.alive(), { timeout: 2000 }))) {
      await waitUntil(() => this.helpers().length === 0, { timeout: 5000 });
    }
    await this.stopDriver();
  }

  async stopDriver() {
    if (!this.driverPid) return;
    const pids = [this.driverPid, this.pid].filter(Boolean);
    await terminate({ groups: [this.driverPid], pids });
    // Let node see the exit, so no handle keeps the test process alive.
    await waitUntil(() => this.driverProcess.exitCode !== null || this.driverProcess.signalCode !== null, {
      timeout: 1000,
    });
    this.driverProcess.stdout?.destroy();
    this.driverProcess.stderr?.destroy();
    this.driverPid = null;
  }
}
