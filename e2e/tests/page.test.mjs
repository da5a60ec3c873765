import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import { sleep, startApp } from '../support/index.mjs';

// What the page can see of its own policy and document; run in each route that serves the page.
const PAGE_FACTS = `
  const done = arguments[arguments.length - 1];
  const probe = document.getElementById('shell-probe');
  const styled = document.createElement('p');
  styled.setAttribute('style', 'color: rgb(4, 5, 6)');
  document.body.appendChild(styled);
  const styledColour = getComputedStyle(styled).color;
  styled.remove();
  const scripts = Array.from(document.querySelectorAll('script:not([data-e2e])'), (s) => s.getAttribute('src') || 'inline:' + s.textContent.length);
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
  window.__inline_ran = false;
  const script = document.createElement('script');
  script.dataset.e2e = '';
  script.textContent = 'window.__inline_ran = true';
  document.body.appendChild(script);
  let evaluated;
  try {
    evaluated = eval('"ran"');
  } catch (error) {
    evaluated = error.name;
  }
  let constructed;
  try {
    constructed = new Function('return "ran"')();
  } catch (error) {
    constructed = error.name;
  }
  const style = document.querySelector('style[nonce]');
  // Violation events are queued as tasks: collect them a moment later.
  setTimeout(() => done({
    path: location.pathname,
    probeColour: probe ? getComputedStyle(probe).color : null,
    styledColour,
    rootBackground: getComputedStyle(document.documentElement).backgroundColor,
    inlineRan: window.__inline_ran,
    evaluated,
    constructed,
    violations,
    styleNonce: style ? style.nonce : null,
    scripts,
    bridge: typeof window.__FENNOWICK_INTERNALS__.invoke,
  }), 100);
`;

function viewableWindows(app) {
  try {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], {
      env: app.sandbox.env(),
    });
    return out.toString().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

test('the main window shows the page under its content security policy', async (t) => {
  const app = await startApp(t);
  // The reveal timer shows a window whose page stayed silent 2 s after the loop became ready,
  // which is just after "Fennowick starting": a window visible sooner was shown by its page.
  const started = app.outputTime('Fennowick starting');
  assert.ok(started, 'the app writes its start line to standard output');
  await app.waitForVisible();
  const visibleAfterStart = Date.now() - started;

  await t.test('the policy of the response applies', async () => {
    const facts = await app.executeAsync(PAGE_FACTS);
    assert.equal(facts.path, '/');
    assert.equal(facts.styledColour, 'rgb(4, 5, 6)', 'a style attribute applies');
    // The page's own probe, while the page still carries it.
    if (facts.probeColour !== null) assert.equal(facts.probeColour, 'rgb(1, 2, 3)');
    assert.equal(facts.rootBackground, 'rgb(251, 250, 247)', "the page's own style element applies");
    assert.equal(facts.inlineRan, false, 'an inline script without a hash does not run');
    assert.equal(facts.evaluated, 'EvalError');
    assert.equal(facts.constructed, 'EvalError');
    assert.ok(facts.violations.some((d) => d.startsWith('script-src')), `violations: ${facts.violations}`);
    assert.equal(facts.bridge, 'function');
  });

  await t.test('the window is shown by its page, 1200 x 820, titled "Fennowick"', async (t) => {
    const windows = viewableWindows(app);
    assert.equal(windows.length, 1, 'one viewable X window');
    const rect = await app.driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1200, 820]);
    assert.equal(await app.driver.getTitle(), 'Fennowick');
    const name = execFileSync('xdotool', ['getwindowname', windows[0]], { env: app.sandbox.env() }).toString().trim();
    assert.equal(name, 'Fennowick', 'the native window title');
    // The timer says when it steps in. On a machine too busy to tell the two apart, say so.
    await sleep(2500);
    if (visibleAfterStart < 1800) {
      assert.doesNotMatch(app.readLog(), /Revealing window main/);
    } else {
      t.diagnostic(`the window became visible ${visibleAfterStart} ms after start-up: too late to tell who showed it`);
    }
  });

  await t.test('"/settings" and "/pdf" serve the same page under the same policy', async () => {
    const root = await app.executeAsync(PAGE_FACTS);
    for (const route of ['/settings', '/pdf']) {
      await app.load(`fennowick://localhost${route}`);
      const facts = await app.executeAsync(PAGE_FACTS);
      assert.equal(facts.path, route);
      assert.deepEqual(facts.scripts, root.scripts, `${route} loads the scripts of index.html`);
      assert.equal(facts.inlineRan, false);
      assert.equal(facts.evaluated, 'EvalError');
      assert.equal(facts.styledColour, 'rgb(4, 5, 6)');
      assert.match(facts.styleNonce, /^\d+$/);
      assert.notEqual(facts.styleNonce, root.styleNonce, 'every response draws a fresh style nonce');
    }
  });

  await t.test('"/pdf.html", the PDF mode\'s page, loads a module of its own under the same policy', async () => {
    await app.load('fennowick://localhost/pdf.html');
    const facts = await app.executeAsync(PAGE_FACTS);
    assert.equal(facts.path, '/pdf.html');
    assert.equal(facts.scripts.length, 1, `scripts: ${facts.scripts}`);
    assert.match(facts.scripts[0], /^\/_app\/immutable\/pdf\/[^/]+\.js$/, 'its own entry, not the router');
    assert.equal(facts.inlineRan, false);
    assert.equal(facts.evaluated, 'EvalError');
    assert.equal(facts.constructed, 'EvalError');
    assert.ok(facts.violations.some((d) => d.startsWith('script-src')), `violations: ${facts.violations}`);
    assert.equal(facts.styledColour, 'rgb(4, 5, 6)', 'a style attribute applies');
    assert.equal(facts.styleNonce, null, 'it has no style element to carry one');
    assert.equal(facts.bridge, 'function');
  });
});
