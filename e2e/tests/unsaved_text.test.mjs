// Unsaved text in several windows of one vault: a window closed, the program quit from its menu
// or killed keeps every typed text that nobody chose not to save, in a file or in the vault's
// session. Autosave is off, so the edits stay unsaved; drafts are never autosaved anyway.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, sleep, waitUntil } from '../support/index.mjs';
import { EDITOR, editorText, typeAtEnd } from '../support/editor.mjs';
import { closeDashboard, openVaultFromLauncher, runAction } from '../support/vaults.mjs';
import { chooseMenuItem, startWindowManager, viewableWindows } from '../support/x11.mjs';

const { By } = webdriver;
const WAIT = { timeout: 30000 };

// The strip's tabs of the page the driver looks at: title, and "*" before the active one.
const TAB_TITLES = `
  return [...document.querySelectorAll('.TabBar__tabs .TabBar__tab')].map(
    (tab) => (tab.getAttribute('aria-selected') === 'true' ? '*' : '') + tab.querySelector('.TabBar__tab-title').textContent,
  );
`;

async function waitForTabs(app, predicate, what) {
  let shown = null;
  const ok = await waitUntil(async () => predicate((shown = await app.execute(TAB_TITLES).catch(() => null)) ?? []), WAIT);
  assert.ok(ok, `${what}: the strip shows ${JSON.stringify(shown)}`);
  return shown;
}

const tabLocator = (title) =>
  By.xpath(`//*[@role="tab" and .//*[contains(@class,"TabBar__tab-title") and text()=${JSON.stringify(title)}]]`);

async function showTab(app, title) {
  await app.click(tabLocator(title), { timeout: 15000 });
  await waitForTabs(app, (tabs) => tabs.includes(`*${title}`), `"${title}" is shown`);
}

async function typeInto(app, text) {
  await app.waitForSelector(EDITOR, { timeout: 30000 });
  await typeAtEnd(app, text);
  const shown = await waitUntil(async () => ((await editorText(app)) ?? '').includes(text), WAIT);
  assert.ok(shown, `the editor shows ${JSON.stringify(text)}`);
}

// A vault of a.md, b.md and c.md opened in the launcher window, with autosave off for the
// windows that open from now on (the launcher window never autosaves a draft).
async function openOrchard(t) {
  const sandbox = sandboxFor(t);
  await startWindowManager(sandbox);
  const vault = fs.realpathSync(sandbox.folder('vaults', 'orchard'));
  for (const name of ['a', 'b', 'c']) fs.writeFileSync(path.join(vault, `${name}.md`), `# ${name}\n\n${name} text\n`);
  const { app, vaultId } = await openVaultFromLauncher(sandbox, vault);
  await closeDashboard(app);
  assert.deepEqual(await app.invoke('set_setting', { key: 'autosave_enabled', value: false }), { ok: null });
  await waitForTabs(app, (tabs) => tabs.length === 1 && tabs[0].startsWith('*Untitled'), 'the vault starts with a draft');
  const main = await app.driver.getWindowHandle();
  const session = path.join(vault, '.fennowick', 'sessions', 'latest.json');
  const stored = () => {
    try {
      return JSON.parse(fs.readFileSync(session, 'utf8'));
    } catch {
      return null;
    }
  };
  return { sandbox, app, vault, vaultId, main, stored };
}

// The texts the stored session keeps for its tabs.
const storedTexts = (session) => (session?.tabs ?? []).map((tab) => tab.cached_note?.markdown ?? '');

// Whether the session file holds the text anywhere: for its own tabs or any other window's.
const fileHolds = (session, text) => JSON.stringify(session ?? null).includes(JSON.stringify(text).slice(1, -1));

// Opens the note in the driver's window and moves it to a new window; the driver then looks at
// the new window, whose handle comes back.
async function moveToNewWindow(app, name) {
  const before = await app.driver.getAllWindowHandles();
  await runAction(app, 'note.open', { note_path: `${name}.md` });
  await waitForTabs(app, (tabs) => tabs.includes(`*${name}`), `${name} is open`);
  await runAction(app, 'tab.detach_to_new_window', { tab_id: `${name}.md` });
  const handle = await waitUntil(async () => (await app.driver.getAllWindowHandles()).find((h) => !before.includes(h)), WAIT);
  assert.ok(handle, `a window for ${name}`);
  await waitForTabs(app, (tabs) => !tabs.includes(name), `${name} left the window`);
  await app.driver.switchTo().window(handle);
  await app.waitForPage({ timeout: 30000 });
  await waitForTabs(app, (tabs) => tabs.includes(`*${name}`), `the new window shows ${name}`);
  // The vault's dashboard greets the new window too.
  await closeDashboard(app);
  return handle;
}

// Asks the page of the driver's window to close its window as the window's close button does;
// the request leaves the page after the script has answered.
const requestPageClose = (app) =>
  app.execute("setTimeout(() => window.__fennowick_automation.execute('app.close_window'), 0); return true");

test('two windows of a vault: the window holding the session closes, the other keeps its drafts, and they survive a kill', async (t) => {
  const { sandbox, app, vaultId, main, stored } = await openOrchard(t);
  const second = await moveToNewWindow(app, 'c');
  await app.driver.switchTo().window(main);
  await typeInto(app, 'an idea typed in the first window');
  assert.ok(
    await waitUntil(() => storedTexts(stored()).some((text) => text.includes('an idea typed')), WAIT),
    'the first window keeps the draft in the session',
  );

  await t.test('closing the first window asks nothing and hands its draft to the second', async () => {
    await requestPageClose(app);
    assert.ok(await waitUntil(async () => (await app.driver.getAllWindowHandles()).length === 1, WAIT), 'the first window closed');
    await app.driver.switchTo().window(second);
    const tabs = await waitForTabs(app, (shown) => shown.some((title) => title.startsWith('Untitled')), 'the draft came over');
    assert.equal(tabs[0], '*c', 'the window still shows its own note');
  });

  await t.test("the second window's saves keep the draft beside its own tabs", async () => {
    await runAction(app, 'note.open', { note_path: 'a.md' });
    await waitForTabs(app, (tabs) => tabs.includes('*a'), 'a is open');
    const kept = await waitUntil(() => {
      const session = stored();
      const paths = (session?.tabs ?? []).map((tab) => tab.note_path);
      return paths.includes('a.md') && paths.includes('c.md') && storedTexts(session).some((text) => text.includes('an idea typed'));
    }, WAIT);
    assert.ok(kept, JSON.stringify(stored()));
  });

  await t.test('killed, the program brings the draft back with the vault', async () => {
    const again = await killAndReopen(app, sandbox, vaultId);
    const tabs = await waitForTabs(again, (shown) => shown.length === 3, 'the tabs came back');
    const draft = tabs.find((title) => title.replace('*', '').startsWith('Untitled'));
    assert.ok(draft, JSON.stringify(tabs));
    await showTab(again, draft.replace('*', ''));
    assert.ok(await waitUntil(async () => ((await editorText(again)) ?? '').includes('an idea typed'), WAIT), await editorText(again));
  });
});

// Kills the program, starts it again and opens the vault from the launcher.
async function killAndReopen(app, sandbox, vaultId) {
  process.kill(app.pid, 'SIGKILL');
  assert.ok(await waitUntil(() => !app.alive(), WAIT), 'the program ended');
  await app.stop();
  const again = await sandbox.start();
  await again.waitForVisible();
  await again.click(By.css(`.VaultPanel__vault-item[data-vault-id="${vaultId}"] .VaultPanel__vault-select-btn`), { timeout: 30000 });
  await closeDashboard(again);
  return again;
}

// Shows the tab at the index of the strip (two drafts may share a title).
async function showTabAt(app, index) {
  const tabs = await app.driver.findElements(By.css('.TabBar__tabs .TabBar__tab'));
  await tabs[index].click();
  await waitForTabs(app, (shown) => shown[index]?.startsWith('*'), `tab ${index} is shown`);
  await app.waitForSelector(EDITOR, { timeout: 30000 });
}

// Shows every tab of the window in turn: the text of each, in the strip's order.
async function tabTexts(app) {
  const texts = [];
  const count = (await app.execute(TAB_TITLES)).length;
  for (let index = 0; index < count; index++) {
    await showTabAt(app, index);
    texts.push((await editorText(app)) ?? '');
  }
  return texts;
}

const countOf = (texts, text) => texts.filter((shown) => shown.includes(text)).length;

test('a text typed only in a window without the session survives a kill, with two windows and with three', async (t) => {
  const { sandbox, app, vaultId, main, stored } = await openOrchard(t);
  const typed = { b: 'a draft typed only in the b window', c: 'typed into c only' };

  await t.test('three windows: a draft and an edited note of the two windows without the session', async () => {
    const windows = { b: await moveToNewWindow(app, 'b') };
    await app.driver.switchTo().window(main);
    windows.c = await moveToNewWindow(app, 'c');
    await app.driver.switchTo().window(windows.b);
    await runAction(app, 'app.new_file');
    await waitForTabs(app, (tabs) => tabs.some((title) => title.startsWith('*Untitled')), 'a draft in the b window');
    await typeInto(app, typed.b);
    await app.driver.switchTo().window(windows.c);
    await typeInto(app, typed.c);
    assert.ok(await waitUntil(() => fileHolds(stored(), typed.b) && fileHolds(stored(), typed.c), WAIT), JSON.stringify(stored()));
  });

  let again = app;
  await t.test('killed and started again, the vault shows both texts, each once', async () => {
    again = await killAndReopen(app, sandbox, vaultId);
    const texts = await tabTexts(again);
    for (const text of Object.values(typed)) assert.equal(countOf(texts, text), 1, `${text} in ${JSON.stringify(texts)}`);
  });

  const more = ' and some more';
  const second = 'a draft of the second window';
  await t.test('two windows: a draft of the window without the session, and the first texts edited on', async () => {
    const texts = await tabTexts(again);
    const index = texts.findIndex((text) => text.includes(typed.b));
    assert.ok(index >= 0, JSON.stringify(texts));
    await showTabAt(again, index);
    await typeInto(again, more);
    await moveToNewWindow(again, 'a');
    await runAction(again, 'app.new_file');
    await waitForTabs(again, (tabs) => tabs.some((title) => title.startsWith('*Untitled')), 'a draft in the second window');
    await typeInto(again, second);
    assert.ok(await waitUntil(() => fileHolds(stored(), second) && fileHolds(stored(), more), WAIT), JSON.stringify(stored()));
  });

  let last = again;
  await t.test('killed again, every text is back once, and none of them as it was before', async () => {
    last = await killAndReopen(again, sandbox, vaultId);
    const texts = await tabTexts(last);
    assert.equal(countOf(texts, second), 1, JSON.stringify(texts));
    assert.equal(countOf(texts, typed.b + more), 1, JSON.stringify(texts));
    assert.equal(countOf(texts, typed.b), 1, `the first draft is not back a second time: ${JSON.stringify(texts)}`);
    assert.equal(countOf(texts, typed.c), 1, JSON.stringify(texts));
  });

  await t.test('a draft of a window without the session is gone once its window closed with "Don\'t Save"', async () => {
    const thrown = 'a draft thrown away';
    const first = await last.driver.getWindowHandle();
    await moveToNewWindow(last, 'b');
    await runAction(last, 'app.new_file');
    await waitForTabs(last, (tabs) => tabs.some((title) => title.startsWith('*Untitled')), 'a draft in the new window');
    await typeInto(last, thrown);
    assert.ok(await waitUntil(() => fileHolds(stored(), thrown), WAIT), JSON.stringify(stored()));
    await requestPageClose(last);
    const discard = By.xpath('//*[contains(@class,"TabCloseConfirmDialog")]//button[normalize-space()="Don\'t Save"]');
    await last.click(discard, { timeout: 30000 });
    assert.ok(await waitUntil(async () => (await last.driver.getAllWindowHandles()).length === 1, WAIT), 'the window closed');
    assert.ok(await waitUntil(() => !fileHolds(stored(), thrown), WAIT), JSON.stringify(stored()));
    await last.driver.switchTo().window(first);
    const texts = await tabTexts(await killAndReopen(last, sandbox, vaultId));
    assert.equal(countOf(texts, thrown), 0, JSON.stringify(texts));
    assert.equal(countOf(texts, second), 1, JSON.stringify(texts));
  });
});

test('three windows of a vault: Quit asks only about text no session keeps, and every typed text is kept', async (t) => {
  const { app, vault, main, stored } = await openOrchard(t);
  const windows = { main };
  windows.b = await moveToNewWindow(app, 'b');
  await app.driver.switchTo().window(main);
  windows.c = await moveToNewWindow(app, 'c');
  const typed = { main: 'words of the draft', b: 'typed into b', c: 'typed into c' };
  for (const name of ['b', 'c', 'main']) {
    await app.driver.switchTo().window(windows[name]);
    await typeInto(app, typed[name]);
  }
  assert.ok(await waitUntil(() => storedTexts(stored()).some((text) => text.includes(typed.main)), WAIT), 'the draft is in the session');

  const [window] = viewableWindows(app);
  await chooseMenuItem(app, window, 'Fennowick', 'Quit');
  // Each window in turn closes or asks; a question is answered with Save.
  const asked = [];
  const dialog = By.css('.TabCloseConfirmDialog');
  const saveButton = By.xpath('//*[contains(@class,"TabCloseConfirmDialog")]//button[normalize-space()="Save"]');
  const ended = await waitUntil(async () => {
    if (!app.alive()) return true;
    const handles = await app.driver.getAllWindowHandles().catch(() => []);
    for (const handle of handles) {
      try {
        await app.driver.switchTo().window(handle);
        const [text] = await app.elementTexts(dialog);
        if (!text?.includes('unsaved changes')) continue;
        asked.push(text.match(/"([^"]+)" has unsaved changes/)?.[1]);
        await app.clickEndingApp(saveButton);
        await sleep(500);
      } catch {
        // The window closed while it was looked at.
      }
    }
    return !app.alive();
  }, { timeout: 90000, interval: 200 });
  assert.ok(ended, 'the program ended');

  const session = stored();
  const keeps = (name, text) =>
    fs.readFileSync(path.join(vault, `${name}.md`), 'utf8').includes(text) || storedTexts(session).some((kept) => kept.includes(text));
  assert.ok(storedTexts(session).some((text) => text.includes(typed.main)), `the draft is kept: ${JSON.stringify(session)}`);
  for (const name of ['b', 'c']) assert.ok(keeps(name, typed[name]), `${name}'s text is kept (asked about ${JSON.stringify(asked)})`);
  assert.ok(asked.length <= 1, `only a window without the session asks: ${JSON.stringify(asked)}`);
});
