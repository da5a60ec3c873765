// A vault window as a user reaches it: registered, then chosen in the launcher.

import assert from 'node:assert/strict';

import webdriver from 'selenium-webdriver';

import { waitUntil } from './processes.mjs';

const { By } = webdriver;

// Registers the folder as a vault, starts the app again (the launcher lists the vaults it read
// at start) and chooses the vault there; resolves once the explorer shows. Resolves with
// {app, vaultId}.
export async function openVaultFromLauncher(sandbox, folder, { timeout = 15000 } = {}) {
  let app = await sandbox.start();
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher .VaultPanel');
  const answer = await app.invoke('open_vault', { args: { vault_path: folder } });
  assert.ok(answer.ok, JSON.stringify(answer));
  await app.stop();
  app = await sandbox.start();
  await app.waitForVisible();
  const choose = `.VaultPanel__vault-item[data-vault-id="${answer.ok.id}"] .VaultPanel__vault-select-btn`;
  await app.waitForSelector(choose);
  await app.driver.findElement(By.css(choose)).click();
  await app.waitForSelector('[data-view="explorer"]', { timeout });
  return { app, vaultId: answer.ok.id };
}

// Closes the dashboard that greets an opened vault (it covers the window) with Escape, once it
// shows; a key that came before the dialog took the focus is pressed again.
export async function closeDashboard(app, { timeout = 15000 } = {}) {
  await app.waitForSelector('.VaultDashboard__title', { timeout });
  const closed = await waitUntil(
    async () => {
      if ((await app.elementTexts(By.css('.VaultDashboard__title'))).length === 0) return true;
      await app.driver.findElement(By.css('body')).sendKeys(webdriver.Key.ESCAPE);
      return false;
    },
    { timeout, interval: 500 },
  );
  assert.ok(closed, 'the dashboard closed');
}

// Runs an action of the page by id, as the palette or a menu would; resolves once it has run,
// and throws what it failed with.
export async function runAction(app, id, ...args) {
  const failure = await app.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__fennowick_automation.execute(arguments[0], ...arguments[1]).then(() => done(null), (error) => done(String(error)));`,
    id,
    args,
  );
  if (failure !== null) throw new Error(`${id} failed: ${failure}`);
}

// Opens the folder as a vault in the app's launcher window by the page's own actions and closes
// the dashboard that greets it; resolves with the vault's id.
export async function openVaultHere(app, folder) {
  await app.waitForVisible();
  await app.waitForSelector('.AppShell__launcher');
  const opened = await app.invoke('open_vault', { args: { vault_path: folder } });
  if (!opened.ok) throw new Error(JSON.stringify(opened));
  await runAction(app, 'vault.select', opened.ok.id);
  await app.waitForSelector('.AppShell__workspace');
  await runAction(app, 'ui.close_vault_dashboard');
  return opened.ok.id;
}
