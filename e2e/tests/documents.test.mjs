import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import webdriver from "selenium-webdriver";

import { sandboxFor, waitUntil } from "../support/index.mjs";
import { caretAtEnd, editorText, typeAtEnd, waitForFile } from "../support/editor.mjs";
import { chord } from "../support/keys.mjs";
import { runAction } from "../support/vaults.mjs";

const { By, Key } = webdriver;


async function waitForEditorText(app, predicate, timeout = 15000) {
  const text = await waitUntil(
    async () => {
      const shown = await editorText(app);
      return shown !== null && predicate(shown) ? shown : null;
    },
    { timeout },
  );
  assert.ok(
    text !== null,
    `the editor never showed the expected text (it shows ${JSON.stringify(await editorText(app))})`,
  );
  return text;
}


const conflictButton = (app, label) =>
  app.execute(
    `return [...document.querySelectorAll('[data-sonner-toast] button')].some((button) => button.textContent.trim() === ${JSON.stringify(label)})`,
  );

async function choose(app, label) {
  assert.ok(
    await waitUntil(() => conflictButton(app, label), { timeout: 15000 }),
    `no "${label}" button`,
  );
  await app.execute(
    `[...document.querySelectorAll('[data-sonner-toast] button')].find((button) => button.textContent.trim() === ${JSON.stringify(label)}).click()`,
  );
}

const read = (file) => fs.readFileSync(file, "utf8");

test("a Markdown file outside any vault opens from the command line, is saved in place, and a change from outside is a choice", async (t) => {
  const sandbox = sandboxFor(t);
  const folder = fs.realpathSync(sandbox.folder("letters"));
  const file = path.join(folder, "draft.md");
  fs.writeFileSync(file, "# Draft\n\nfirst line\n");

  const app = await sandbox.start({ args: [file] });
  await waitForEditorText(app, (text) => text.includes("first line"));

  await t.test(
    "an edit is written to the file itself after the autosave delay",
    async () => {
      await typeAtEnd(app, " typed");
      assert.ok(
        await waitUntil(() => read(file).includes("first line typed"), {
          timeout: 15000,
        }),
        read(file),
      );
      assert.deepEqual(
        fs.readdirSync(folder).sort(),
        ["draft.md"],
        "no temporary file is left",
      );
    },
  );

  await t.test(
    '"Keep my changes" writes the edits over a file changed outside',
    async () => {
      // Changed while the edit is unsaved: a change seen before the edit would simply be shown.
      await typeAtEnd(app, " mine");
      fs.writeFileSync(file, "# Draft\n\nchanged outside\n");
      await choose(app, "Keep my changes");
      assert.ok(
        await waitUntil(() => read(file).includes("first line typed mine"), {
          timeout: 15000,
        }),
        read(file),
      );
    },
  );

  await t.test(
    '"Reload from disk" shows the file as it is now and writes nothing',
    async () => {
      await typeAtEnd(app, " lost");
      fs.writeFileSync(file, "# Draft\n\nchanged outside again\n");
      await choose(app, "Reload from disk");
      await waitForEditorText(
        app,
        (text) =>
          text.includes("changed outside again") && !text.includes("lost"),
      );
      assert.equal(read(file), "# Draft\n\nchanged outside again\n");
    },
  );

  await t.test(
    "Undo after the reload never brings the discarded text back: what is typed next is saved over the file's text",
    async () => {
      await caretAtEnd(app);
      for (let i = 0; i < 3; i++) await chord(app, [Key.CONTROL], "z");
      // Typed after the undo steps, so shown only once they have run.
      await typeAtEnd(app, " next");
      const shown = await waitForEditorText(app, (text) => text.includes("next"));
      assert.match(shown, /changed outside again next/);
      assert.doesNotMatch(shown, /first line|lost/);
      assert.ok(
        await waitUntil(() => read(file).includes("next"), { timeout: 15000 }),
        read(file),
      );
      assert.equal(read(file), "# Draft\n\nchanged outside again next\n");
    },
  );
});

// The strip's tabs: title, dirty mark and whether it is the active one, in strip order.
const TAB_STRIP = `
  return [...document.querySelectorAll('.TabBar__tabs .TabBar__tab')].map((tab) => ({
    title: tab.querySelector('.TabBar__tab-title').textContent,
    dirty: tab.querySelector('.TabBar__dirty-dot') !== null,
    active: tab.getAttribute('aria-selected') === 'true',
  }));
`;
const tabStrip = (app) => app.execute(TAB_STRIP);
const tabTitles = async (app) => (await tabStrip(app)).map((tab) => tab.title);

async function waitForTabs(app, expected, what) {
  let shown = null;
  const ok = await waitUntil(
    async () => {
      shown = await tabTitles(app).catch(() => null);
      return JSON.stringify(shown) === JSON.stringify(expected);
    },
    { timeout: 15000 },
  );
  assert.ok(ok, `${what}: the strip shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
}

async function waitForActiveTab(app, title) {
  const ok = await waitUntil(
    async () => (await tabStrip(app).catch(() => [])).some((tab) => tab.active && tab.title === title),
    { timeout: 15000 },
  );
  assert.ok(ok, `"${title}" is the active tab (the strip: ${JSON.stringify(await tabStrip(app))})`);
}

const tabLocator = (title) =>
  By.xpath(`//*[@role="tab" and .//*[contains(@class,"TabBar__tab-title") and text()=${JSON.stringify(title)}]]`);

async function showTab(app, title) {
  await app.click(tabLocator(title));
  await waitForActiveTab(app, title);
}

// The close dialog's button by its text.
async function answerCloseDialog(app, label) {
  const button = By.xpath(`//*[contains(@class,"TabCloseConfirmDialog")]//button[normalize-space()=${JSON.stringify(label)}]`);
  await app.click(button, { timeout: 15000 });
  assert.ok(await app.waitForGone(By.css('.TabCloseConfirmDialog'), { timeout: 15000 }), 'the close dialog went away');
}

async function openVaultFromLauncher(sandbox, vault) {
  let app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher .VaultPanel');
  const answer = await app.invoke('open_vault', { args: { vault_path: vault } });
  assert.ok(answer.ok, JSON.stringify(answer));
  // Long enough that an edit is still unsaved when the test changes its file outside.
  assert.deepEqual(await app.invoke('set_setting', { key: 'autosave_delay_ms', value: 10000 }), { ok: null });
  await app.stop();
  return { app: await selectVault(sandbox, answer.ok.id), vaultId: answer.ok.id };
}

// A fresh start, and the vault chosen in the launcher.
async function selectVault(sandbox, vaultId) {
  const app = await sandbox.start();
  await app.waitForVisible();
  const select = By.css(`.VaultPanel__vault-item[data-vault-id="${vaultId}"] .VaultPanel__vault-select-btn`);
  await app.click(select, { timeout: 15000 });
  await app.waitForSelector('[data-view="explorer"]', { timeout: 15000 });
  // The dashboard greets the vault in a dialog of its own.
  await app.waitForSelector(".VaultDashboard__title", { timeout: 15000 });
  await app.driver.findElement(By.css("body")).sendKeys(webdriver.Key.ESCAPE);
  assert.ok(await app.waitForGone(By.css(".VaultDashboard__title"), { timeout: 15000 }), "the dashboard closed");
  return app;
}

test("notes in tabs: saved on their own, outside changes a choice, a close with unsaved edits asked about, and the tabs back after a restart", async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder("Notes"));
  const note = (name) => path.join(vault, name);
  fs.writeFileSync(note("alpha.md"), "# Alpha\n\nalpha text\n");
  fs.writeFileSync(note("beta.md"), "# Beta\n\nbeta text\n");
  fs.writeFileSync(note("gamma.md"), "# Gamma\n\ngamma text\n");
  const session = path.join(vault, ".fennowick", "sessions", "latest.json");

  let { app, vaultId } = await openVaultFromLauncher(sandbox, vault);

  await t.test("three notes open in tabs beside the starting draft, each shown as it opens", async () => {
    await waitForTabs(app, ["Untitled-1"], "a vault without a stored session");
    for (const name of ["alpha", "beta", "gamma"]) {
      await app.click(By.css(`[data-view="explorer"] .TreeRow[data-path="${name}.md"]`), { timeout: 15000 });
      await waitForActiveTab(app, name);
      await waitForEditorText(app, (text) => text.includes(`${name} text`));
    }
    await waitForTabs(app, ["Untitled-1", "alpha", "beta", "gamma"], "after opening three notes");
  });

  await t.test("an edit reaches its file after the autosave delay, and at once when its tab is left", async () => {
    await typeAtEnd(app, " typed");
    assert.ok(await waitUntil(() => read(note("gamma.md")).includes("gamma text typed"), { timeout: 30000 }), read(note("gamma.md")));
    await showTab(app, "alpha");
    await waitForEditorText(app, (text) => text.includes("alpha text"));
    await typeAtEnd(app, " more");
    await showTab(app, "beta");
    assert.ok(await waitUntil(() => read(note("alpha.md")).includes("alpha text more"), { timeout: 15000 }), read(note("alpha.md")));
    assert.deepEqual(fs.readdirSync(vault).filter((name) => name.endsWith(".md")).sort(), ["alpha.md", "beta.md", "gamma.md"]);
  });

  await t.test('an outside change to a note with unsaved edits: "Keep my changes" writes them, "Reload from disk" shows the file', async () => {
    await waitForEditorText(app, (text) => text.includes("beta text"));
    await typeAtEnd(app, " mine");
    fs.writeFileSync(note("beta.md"), "# Beta\n\nchanged outside\n");
    await choose(app, "Keep my changes");
    assert.ok(await waitUntil(() => read(note("beta.md")).includes("beta text mine"), { timeout: 30000 }), read(note("beta.md")));

    await typeAtEnd(app, " lost");
    fs.writeFileSync(note("beta.md"), "# Beta\n\nchanged again\n");
    await choose(app, "Reload from disk");
    await waitForEditorText(app, (text) => text.includes("changed again") && !text.includes("lost"));
    assert.equal(read(note("beta.md")), "# Beta\n\nchanged again\n");
  });

  await t.test("closing a tab with unsaved edits asks: Save writes them over the outside change it names, Cancel keeps the tab", async () => {
    await typeAtEnd(app, " unsaved");
    fs.writeFileSync(note("beta.md"), "# Beta\n\nchanged a third time\n");
    // The outside change holds the edit back: the tab stays unsaved until the user chooses.
    assert.ok(await waitUntil(() => conflictButton(app, "Keep my changes"), { timeout: 15000 }), "the change is shown");
    await app.click(By.css(".TabBar__tab--active .TabBar__close-btn"));
    await app.waitForSelector(".TabCloseConfirmDialog", { timeout: 15000 });
    // The dialog names the outside change from the tab's mark, which the watcher's report sets.
    const asked = async () => (await app.elementTexts(By.css(".TabCloseConfirmDialog")))[0] ?? "";
    assert.ok(await waitUntil(async () => /The file also changed on disk/.test(await asked()), { timeout: 15000 }), await asked());
    assert.match(await asked(), /"beta" has unsaved changes/);
    await answerCloseDialog(app, "Save");
    await waitForTabs(app, ["Untitled-1", "alpha", "gamma"], "after closing beta");
    assert.match(read(note("beta.md")), /changed again unsaved/);

    await showTab(app, "Untitled-1");
    await typeAtEnd(app, "an idea worth keeping");
    await app.click(By.css(".TabBar__tab--active .TabBar__close-btn"));
    await app.waitForSelector(".TabCloseConfirmDialog", { timeout: 15000 });
    await answerCloseDialog(app, "Cancel");
    await waitForTabs(app, ["Untitled-1", "alpha", "gamma"], "after cancelling");
  });

  await t.test("after a restart the vault's tabs come back in their order, the draft with its text", async () => {
    const stored = () => {
      try {
        const saved = JSON.parse(read(session));
        return saved.tabs.map((tab) => tab.title).join("|") === "Untitled-1|alpha|gamma" &&
          saved.tabs[0].cached_note?.markdown.includes("an idea worth keeping");
      } catch {
        return false;
      }
    };
    assert.ok(await waitUntil(stored, { timeout: 15000 }), fs.existsSync(session) ? read(session) : "no session file");
    await app.stop();

    app = await selectVault(sandbox, vaultId);
    await waitForTabs(app, ["Untitled-1", "alpha", "gamma"], "after the restart");
    await waitForActiveTab(app, "Untitled-1");
    await waitForEditorText(app, (text) => text.includes("an idea worth keeping"));
    await showTab(app, "gamma");
    await waitForEditorText(app, (text) => text.includes("gamma text typed"));
  });

  await t.test("a note changed outside while open is shown anew: closed unedited it is not written, and an edit keeps the new bytes", async () => {
    // Bytes the editor would write otherwise, and a wiki link converted at every load (an edit
    // anywhere writes it as the link it became).
    const text = (word) => `Delta ${word}\n=====\n\nSee [[alpha]].\n\n*  ${word} two*\n\n* one\n`;
    const edited = (word) => text(word).replace("[[alpha]]", "[alpha](alpha.md)").replace("* one\n", "* one typed\n");
    const delta = note("delta.md");
    const openChangedOutside = async (before, after) => {
      await app.click(By.css(`[data-view="explorer"] .TreeRow[data-path="delta.md"]`), { timeout: 15000 });
      await waitForActiveTab(app, "delta");
      await waitForEditorText(app, (shown) => shown.includes(`${before} two`));
      fs.writeFileSync(delta, text(after));
      await waitForEditorText(app, (shown) => shown.includes(`${after} two`));
    };
    fs.writeFileSync(delta, text("first"));
    await openChangedOutside("first", "second");
    const changed = fs.statSync(delta).mtimeMs;
    await app.click(By.css(".TabBar__tab--active .TabBar__close-btn"));
    await waitForTabs(app, ["Untitled-1", "alpha", "gamma"], "after closing delta");
    const closed = () => {
      try {
        return !JSON.parse(read(session)).tabs.some((tab) => tab.title === "delta");
      } catch {
        return false;
      }
    };
    assert.ok(await waitUntil(closed, { timeout: 15000 }), "the session no longer holds the closed tab");
    assert.equal(read(delta), text("second"));
    assert.equal(fs.statSync(delta).mtimeMs, changed, "the closed note was not written");

    await openChangedOutside("second", "third");
    await typeAtEnd(app, " typed");
    await showTab(app, "gamma");
    await waitForFile(delta, edited("third"), "the edit after the outside change");
  });
});

test("a strip of many tabs scrolls with its buttons, which show only towards hidden tabs", async (t) => {
  const sandbox = sandboxFor(t);
  const vault = fs.realpathSync(sandbox.folder("Many"));
  const names = Array.from({ length: 30 }, (_, i) => `note-${String(i).padStart(2, "0")}`);
  for (const name of names) fs.writeFileSync(path.join(vault, `${name}.md`), `# ${name}\n\ntext\n`);
  const { app } = await openVaultFromLauncher(sandbox, vault);
  for (const name of names) await runAction(app, "note.open", { note_path: `${name}.md` });
  await waitForActiveTab(app, names.at(-1));

  const strip = () =>
    app.execute(`
      const tabs = document.querySelector('.TabBar__tabs');
      const box = tabs.getBoundingClientRect();
      const first = tabs.querySelector('[data-tab-id]').getBoundingClientRect();
      return {
        offset: tabs.scrollLeft,
        buttons: [...document.querySelectorAll('.TabBar__scroll-btn')].map((button) => button.getAttribute('aria-label')),
        firstShown: first.left >= box.left - 1,
      };
    `);
  const waitForStrip = async (predicate, what) => {
    const seen = await waitUntil(async () => {
      const now = await strip();
      return predicate(now) ? now : null;
    }, { timeout: 15000 });
    assert.ok(seen, `${what}: ${JSON.stringify(await strip())}`);
    return seen;
  };

  // The active last tab is scrolled into view: only the way back is offered.
  const end = await waitForStrip((s) => s.offset > 0 && s.buttons.join() === "Scroll tabs left", "at the end");
  await app.click(By.css(".TabBar__scroll-btn--left"));
  await waitForStrip(
    (s) => s.offset < end.offset && s.buttons.join() === "Scroll tabs left,Scroll tabs right",
    "one step back",
  );
  // Back to the start, a step a click.
  const start = await waitUntil(async () => {
    const now = await strip();
    if (now.offset === 0) return now;
    if (now.buttons.includes("Scroll tabs left")) await app.click(By.css(".TabBar__scroll-btn--left")).catch(() => {});
    return null;
  }, { timeout: 30000, interval: 300 });
  assert.ok(start, `never reached the start: ${JSON.stringify(await strip())}`);
  await waitForStrip((s) => s.firstShown && s.buttons.join() === "Scroll tabs right", "at the start");
  await app.click(By.css(".TabBar__scroll-btn--right"));
  await waitForStrip((s) => s.offset > 0 && s.buttons.length === 2, "one step on");
});
