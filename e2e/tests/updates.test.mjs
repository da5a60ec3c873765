import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import webdriver from 'selenium-webdriver';

import { sandboxFor, waitUntil } from '../support/index.mjs';
import { makeArchive, sha256, signFile, startUpdateServer, updaterVariant } from '../support/update_server.mjs';

const { By } = webdriver;
const variant = updaterVariant();

// What the update installs in place of the program: it notes how it was started (its process id,
// its name and its arguments, one per line) and ends, which proves the restart ran the new file.
const NEW_PROGRAM = `#!/bin/sh
{ echo "$$"; echo "$0"; for arg in "$@"; do echo "$arg"; done; } >"$FENNOWICK_E2E_SANDBOX/restarted.tmp"
mv "$FENNOWICK_E2E_SANDBOX/restarted.tmp" "$FENNOWICK_E2E_SANDBOX/restarted"
`;

function manifest(version, signature = 'unused', url = 'https://127.0.0.1/unused') {
  return {
    version,
    notes: 'Faster start\nFewer surprises',
    pub_date: '2025-06-01T12:00:00Z',
    platforms: { 'linux-x86_64': { url, signature } },
  };
}

// Executes an action the way the command palette will, and waits for it to finish.
async function runAction(app, id) {
  const result = await app.executeAsync(
    `const [id, done] = arguments;
     window.__fennowick_automation.execute(id).then(() => done({ ok: true }), (e) => done({ err: String(e) }));`,
    id,
  );
  assert.deepEqual(result, { ok: true }, `the action ${id} ran`);
}

const toastTexts = (app) =>
  app.execute(`return Array.from(document.querySelectorAll('[data-sonner-toast]'), (t) => [t.dataset.type, t.textContent.trim()])`);

async function waitForToast(app, type, prefix) {
  const found = await waitUntil(async () => (await toastTexts(app)).find(([kind, text]) => kind === type && text.startsWith(prefix)), {
    timeout: 15000,
  });
  assert.ok(found, `a ${type} toast starting "${prefix}"; toasts: ${JSON.stringify(await toastTexts(app))}`);
  return found[1];
}

const dialogText = (app) =>
  app.execute(`const d = document.querySelector('[role="dialog"]'); return d ? d.innerText : null`);

function clickButton(app, label) {
  return app.click(By.xpath(`//*[@role="dialog"]//button[normalize-space()="${label}"]`));
}

test('updates: check, download, verify, install and restart', { skip: !variant && 'FENNOWICK_UPDATER_TEST_BUILD is not set' }, async (t) => {
  const sandbox = sandboxFor(t);
  // A copy of the variant is the installed program, so the build stays as it is.
  const installDir = sandbox.folder('install');
  const program = path.join(installDir, 'fennowick');
  fs.copyFileSync(variant.binary, program);
  fs.chmodSync(program, 0o750);
  const programHash = sha256(program);
  const files = sandbox.folder('files');

  const app = await sandbox.start({ binary: program });
  const hooked = await waitUntil(() => app.execute('return Boolean(window.__fennowick_automation)').catch(() => false), {
    timeout: 15000,
  });
  assert.ok(hooked, 'the page exposes its actions to the automation session');

  await t.test('an unreachable endpoint gives the error toast', async () => {
    await runAction(app, 'update.check');
    const text = await waitForToast(app, 'error', 'Could not check for updates: ');
    assert.match(text, new RegExp(`^Could not check for updates: Could not reach ${variant.endpoint.replaceAll('.', '\\.')}: `));
    assert.equal(await dialogText(app), null, 'no dialog opens');
  });

  const server = await startUpdateServer(t, variant);

  await t.test('no newer version: "Fennowick is up to date"', async () => {
    server.json('/fennowick/latest.json', manifest('0.6.2'));
    await runAction(app, 'update.check');
    await waitForToast(app, 'success', 'Fennowick is up to date');
    assert.equal(await dialogText(app), null);
  });

  // The update as it was signed, and padding that makes the download take a moment.
  const padding = crypto.randomBytes(3 * 1024 * 1024);
  const signed = makeArchive(files, 'update-0.7.0.tar.gz', {
    fennowick: { content: NEW_PROGRAM, mode: 0o755 },
    'padding.bin': { content: padding },
  });
  const signature = signFile(variant, signed, '0.7.0');
  const signedBytes = fs.readFileSync(signed);
  const tampered = makeArchive(files, 'tampered.tar.gz', {
    fennowick: { content: NEW_PROGRAM.replace('restarted', 'tampered'), mode: 0o755 },
    'padding.bin': { content: padding },
  });

  const destructiveText = () =>
    app.execute(`const p = document.querySelector('[role="dialog"] p.text-destructive'); return p ? p.textContent : null`);
  const downloads = () => server.requests.filter((request) => request === '/fennowick/update.tar.gz').length;

  await t.test('an update signed for another version: refused before it is downloaded', async () => {
    // A genuine signature of an older release, offered as 0.7.0.
    const older = signFile(variant, signed, '0.6.9');
    server.json('/fennowick/latest.json', manifest('0.7.0', older, server.url('/fennowick/update.tar.gz')));
    server.routes.set('/fennowick/update.tar.gz', { body: signedBytes });
    const downloadedBefore = downloads();
    await runAction(app, 'update.check');
    assert.ok(await waitUntil(() => dialogText(app), { timeout: 10000 }), 'the update dialog opens');
    await clickButton(app, 'Install and Restart');
    const error = await waitUntil(destructiveText, { timeout: 20000 });
    assert.equal(error, "The update's signature is for version 0.6.9, not for the offered version 0.7.0");
    assert.equal(downloads(), downloadedBefore, 'nothing was downloaded');
    assert.equal(sha256(program), programHash, 'the installed program is untouched');
    await clickButton(app, 'Later');
    assert.ok(await waitUntil(async () => (await dialogText(app)) === null, { timeout: 5000 }), 'the dialog closes');
  });

  await t.test('a tampered update: the error in the dialog and the program untouched', async () => {
    server.json('/fennowick/latest.json', manifest('0.7.0', signature, server.url('/fennowick/update.tar.gz')));
    server.routes.set('/fennowick/update.tar.gz', { body: fs.readFileSync(tampered) });
    await runAction(app, 'update.check');
    const offered = await waitUntil(() => dialogText(app), { timeout: 10000 });
    assert.ok(offered, 'the update dialog opens');
    assert.match(offered, /Update Available/);
    assert.match(offered, /Fennowick 0\.7\.0 is ready to install\./);
    assert.match(offered, /Faster start\nFewer surprises/);

    await clickButton(app, 'Install and Restart');
    const error = await waitUntil(destructiveText, { timeout: 20000 });
    assert.equal(error, "The update's signature does not match the downloaded file");
    assert.ok(server.requests.includes('/fennowick/update.tar.gz'), 'the update was downloaded');
    assert.equal(sha256(program), programHash, 'the installed program is untouched');
    assert.deepEqual(fs.readdirSync(installDir), ['fennowick'], 'no temporary file stays beside it');
    assert.ok(app.alive());
    assert.ok(
      await app.execute(`return Array.from(document.querySelectorAll('[role="dialog"] button')).some((b) => b.textContent.trim() === 'Install and Restart' && !b.disabled)`),
      'the install can be tried again',
    );
  });

  await t.test('an update: progress, install and restart into the new program', async () => {
    // Now the download is the signed file, behind a redirect, and slow enough to watch.
    server.routes.set('/fennowick/update.tar.gz', { status: 302, headers: { Location: '/files/update-0.7.0.tar.gz' } });
    server.routes.set('/files/update-0.7.0.tar.gz', { body: signedBytes, chunk: 64 * 1024, delayMs: 25 });
    const startedWith = fs.readFileSync(`/proc/${app.pid}/cmdline`, 'utf8').split('\0').slice(0, -1);
    const marker = path.join(sandbox.root, 'restarted');

    await clickButton(app, 'Install and Restart');
    const seen = new Set();
    await waitUntil(
      async () => {
        if (fs.existsSync(marker)) return true;
        const line = await app
          .execute(`const p = Array.from(document.querySelectorAll('[role="dialog"] p')).find((p) => p.textContent.startsWith('Downloading ')); return p ? p.textContent : null`)
          .catch(() => null);
        if (line) seen.add(line);
        return false;
      },
      { timeout: 30000, interval: 20 },
    );
    assert.ok(fs.existsSync(marker), 'the new program ran');
    const total = `${(signedBytes.length / 1024 / 1024).toFixed(1)} MB`;
    const progress = [...seen].filter((line) => line.endsWith(` of ${total}`));
    assert.ok(progress.length > 0, `progress against the announced length ${total}; seen ${JSON.stringify([...seen])}`);
    for (const line of progress) assert.match(line, /^Downloading \d+(\.\d)? (B|KB|MB) of /);
    assert.ok(server.requests.includes('/files/update-0.7.0.tar.gz'), 'the redirect was followed');

    const [pid, name, ...args] = fs.readFileSync(marker, 'utf8').split('\n').slice(0, -1);
    assert.equal(Number(pid), app.pid, 'the process started again in place');
    assert.equal(name, startedWith[0], 'under the same name');
    assert.deepEqual(args, startedWith.slice(1), 'with the same arguments');
    assert.equal(fs.readFileSync(program, 'utf8'), NEW_PROGRAM, 'the update replaced the program');
    assert.equal(fs.statSync(program).mode & 0o7777, 0o750, "with the old program's mode");
    assert.deepEqual(fs.readdirSync(installDir), ['fennowick']);
  });
});
