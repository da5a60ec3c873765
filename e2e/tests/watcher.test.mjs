import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startApp } from "../support/index.mjs";

const WATCHER_TARGET = "[fennowick_lib::features::watcher::service]";

async function watchedVault(app) {
  const folder = app.sandbox.folder("Notes");
  fs.writeFileSync(path.join(folder, "first.md"), "# First\n");
  const opened = await app.invoke("open_vault", {
    args: { vault_path: folder },
  });
  assert.ok("ok" in opened, JSON.stringify(opened));
  await app.listen("vault_fs_event");
  assert.deepEqual(await app.invoke("watch_vault", { vaultId: opened.ok.id }), {
    ok: null,
  });
  return { folder, id: opened.ok.id };
}

test("a change made outside the app reaches the page that watches the vault", async (t) => {
  const app = await startApp(t);
  const { folder, id } = await watchedVault(app);
  fs.writeFileSync(path.join(folder, "outside.md"), "# Outside\n");
  fs.mkdirSync(path.join(folder, "New folder"));
  const added = await app.waitForEvent(
    "vault_fs_event",
    (e) => e.type === "note_added",
  );
  assert.deepEqual(added, {
    type: "note_added",
    vault_id: id,
    note_path: "outside.md",
  });
  await app.waitForEvent(
    "vault_fs_event",
    (e) => e.type === "folder_added" && e.folder_path === "New folder",
  );
});

test("a page that reloads without unwatching gives its window's subscription up", async (t) => {
  const app = await startApp(t);
  await watchedVault(app);
  const before = app.logLines().length;
  await app.load();
  await app.waitForLog(
    (line) =>
      line.includes(WATCHER_TARGET) &&
      line.includes("no window uses after main ended"),
    {
      after: before,
    },
  );
});
