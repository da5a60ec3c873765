import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sandboxFor, waitUntil } from '../support/index.mjs';

// The smallest valid PNG: one transparent pixel.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);
const WINDOW_TARGET = '[fennowick_lib::features::workspace::window]';

// Loads the URL into an image element of the page: "load" or "error".
function loadImage(app, url) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const image = new Image();
     image.onload = () => done('load');
     image.onerror = () => done('error');
     image.src = arguments[0];`,
    url,
  );
}

test('a file named on the command line opens in the main window on its root, and its images load', async (t) => {
  const sandbox = sandboxFor(t);
  const notes = fs.realpathSync(sandbox.folder('notes'));
  const outside = fs.realpathSync(sandbox.folder('outside'));
  fs.writeFileSync(path.join(notes, 'a.md'), '# A\n\n![pixel](img.png)\n');
  fs.writeFileSync(path.join(notes, 'b.md'), '# B\n');
  fs.writeFileSync(path.join(notes, 'img.png'), PIXEL);
  fs.writeFileSync(path.join(outside, 'secret.png'), PIXEL);

  // The app starts in the sandbox's work folder, so the path is relative to it.
  const app = await sandbox.start({ args: ['notes/a.md'] });
  const answer = await waitUntil(async () => {
    const target = await app.invoke('get_window_target', {});
    return target.ok && target;
  });
  const rootId = answer.ok.file.root_id;
  assert.match(rootId, /^[0-9a-f]{64}$/);
  assert.deepEqual(answer.ok, {
    kind: 'file',
    file: { root_id: rootId, root_path: notes, root_kind: 'folder', note_path: 'a.md' },
  });
  await app.waitForLog(`${WINDOW_TARGET} Assigning ${notes}/a.md to the empty main window`);

  await t.test('a later launch with a file of the same root goes to that window', async () => {
    const later = await app.launchSecond({ cwd: notes, args: ['b.md'] });
    assert.equal(later.code, 0, later.stderr);
    await app.waitForLog(`${WINDOW_TARGET} Handing ${notes}/b.md to window main`);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  });

  await t.test('images inside the root load through the asset scheme; others do not', async () => {
    const folder = `fennowick-asset://folder/${encodeURIComponent(notes)}`;
    assert.equal(await loadImage(app, `fennowick-asset://vault/${rootId}/img.png`), 'load');
    assert.equal(await loadImage(app, `${folder}/img.png`), 'load');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${rootId}/..%2Foutside%2Fsecret.png`), 'error');
    assert.equal(await loadImage(app, `fennowick-asset://folder/${encodeURIComponent(outside)}/secret.png`), 'error');
    assert.equal(await loadImage(app, `fennowick-asset://vault/${'0'.repeat(64)}/img.png`), 'error');
  });
});
