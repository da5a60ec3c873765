import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { startApp, waitUntil } from '../support/index.mjs';
import { pingWindow, viewableWindows } from '../support/x11.mjs';

// Longer than WebKit itself holds the main thread while a 50 MB body arrives (a few hundred ms on
// a busy machine), shorter than reading and decoding that body there (1.5 s and more).
const MAIN_THREAD_LIMIT_MS = 1000;

const args = (key, command, reason) => `invalid args \`${key}\` for command \`${command}\`: ${reason}`;
const root = { rootId: 'r1', rootPath: '/tmp/notes', rootKind: 'vault' };

// [what, command, payload, expected answer]
const CASES = [
  [
    'a missing key',
    'claim_root_window',
    { rootId: 'r1', rootKind: 'vault' },
    { err: args('rootPath', 'claim_root_window', 'command claim_root_window missing required key rootPath') },
  ],
  [
    'the parameter name instead of the key',
    'claim_root_window',
    { root_id: 'r1', rootPath: '/x', rootKind: 'vault' },
    { err: args('rootId', 'claim_root_window', 'command claim_root_window missing required key rootId') },
  ],
  [
    'a payload that is no object',
    'claim_root_window',
    ['r1', '/x', 'vault'],
    { err: args('rootId', 'claim_root_window', 'command claim_root_window missing required key rootId') },
  ],
  [
    'a wrong type',
    'claim_root_window',
    { ...root, rootId: 7 },
    { err: args('rootId', 'claim_root_window', 'invalid type: integer `7`, expected a string') },
  ],
  [
    'null for a required text',
    'claim_root_window',
    { ...root, rootPath: null },
    { err: args('rootPath', 'claim_root_window', 'invalid type: null, expected a string') },
  ],
  [
    'a bad enumeration value',
    'focus_adjacent_window',
    { direction: 'up' },
    { err: args('direction', 'focus_adjacent_window', 'unknown variant `up`, expected `next` or `previous`') },
  ],
  [
    'an enumeration value in the wrong case',
    'claim_root_window',
    { ...root, rootKind: 'Vault' },
    { err: args('rootKind', 'claim_root_window', 'unknown variant `Vault`, expected `vault` or `folder`') },
  ],
  [
    'an enumeration given a number',
    'focus_adjacent_window',
    { direction: 1 },
    { err: args('direction', 'focus_adjacent_window', 'invalid type: integer `1`, expected string or map') },
  ],
  [
    'bytes to a command of JSON arguments',
    'claim_root_window',
    new Uint8Array([1, 2, 3]),
    {
      err: args(
        'rootId',
        'claim_root_window',
        'command claim_root_window expected a value for key rootId but the IPC call used a bytes payload',
      ),
    },
  ],
  ['an unknown command', 'read_notes', {}, { err: 'Command read_notes not found' }],
  ['a command name in another case', 'Show_window', {}, { err: 'Command Show_window not found' }],
  ['a command of the PDF mode', 'pdf_job', {}, { err: 'Command pdf_job not found' }],
  ['a refused window command', 'plugin:window|show', { label: 'main' }, { err: 'plugin:window|show not allowed for window "main"' }],
  ['a refused process exit', 'plugin:process|exit', { code: 3 }, { err: 'plugin:process|exit not allowed for window "main"' }],
  [
    'a refused opener command',
    'plugin:opener|open_path',
    { path: '/tmp' },
    { err: 'plugin:opener|open_path not allowed for window "main"' },
  ],
  ['an unknown service', 'plugin:nonsense|go', {}, { err: 'plugin:nonsense|go not allowed for window "main"' }],
  ['an allowed command the shell lacks', 'plugin:app|version', {}, { err: 'plugin:app|version is not supported by this shell' }],
  ['members nobody reads', 'claim_root_window', { ...root, extra: [1, 2], root_id: 5 }, { ok: true }],
  ['a launch target: none', 'get_window_target', {}, { ok: null }],
  ['bytes to a command without arguments', 'get_window_target', new Uint8Array([0, 255]), { ok: null }],
  ['no payload at all', 'get_window_target', undefined, { ok: null }],
  ['pending files: none', 'take_pending_files', { label: 'w9' }, { ok: [] }],
  ['handed-off tabs: none', 'take_handed_off_tabs', {}, { ok: [] }],
];

// Posts a body straight to the command channel, past the bridge.
const POST_RAW = `
  const [command, body, done] = arguments;
  fetch('ipc://localhost/' + command, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
    .then(async (response) => done({ status: response.status, body: await response.text() }))
    .catch((error) => done({ failed: String(error) }));
`;

test('commands from the page answer with their value or the exact failure text', async (t) => {
  const app = await startApp(t);

  await t.test('the table of cases', async () => {
    const answers = await app.invokeAll(CASES.map(([, command, payload]) => [command, payload]));
    CASES.forEach(([what, command, , expected], i) => {
      assert.deepEqual(answers[i], expected, `${what} (${command})`);
    });
  });

  await t.test('a malformed JSON body is refused before any known command runs', async () => {
    const broken = await app.executeAsync(POST_RAW, 'show_window', '{"a": ');
    assert.equal(broken.status, 400);
    assert.equal(
      JSON.parse(broken.body),
      'invalid JSON in the request body: EOF while parsing a value at line 1 column 6',
    );
    const trailing = await app.executeAsync(POST_RAW, 'show_window', '{"a": 1} x');
    assert.equal(trailing.status, 400);
    assert.equal(JSON.parse(trailing.body), 'invalid JSON in the request body: trailing characters at line 1 column 10');
    const repeated = await app.executeAsync(POST_RAW, 'show_window', '{"a": 1, "a": 2}');
    assert.equal(repeated.status, 400);
    assert.equal(JSON.parse(repeated.body), 'invalid JSON in the request body: duplicate field `a` at line 1 column 12');
    // An unknown name is refused as unknown, whatever body it came with.
    const unknown = await app.executeAsync(POST_RAW, 'no_such_command', '{"a": ');
    assert.equal(unknown.status, 400);
    assert.equal(JSON.parse(unknown.body), 'Command no_such_command not found');
    const service = await app.executeAsync(POST_RAW, 'plugin:window|is_fullscreen', '{"a": ');
    assert.equal(service.status, 400);
    assert.equal(JSON.parse(service.body), 'invalid JSON in the request body: EOF while parsing a value at line 1 column 6');
    const empty = await app.executeAsync(POST_RAW, 'get_window_target', '');
    assert.deepEqual(empty, { status: 200, body: 'null' });
  });

  await t.test('a refused or failed call leaves the channel working', async () => {
    assert.deepEqual(await app.invoke('get_window_target', {}), { ok: null });
    assert.equal(app.alive(), true);
  });
});

test('only the application\'s own pages may call commands', async (t) => {
  const app = await startApp(t);
  const registry = path.join(app.sandbox.appDataDir, 'fennowick', 'vaults.json');
  const CALLS = [
    ['open_vault', { args: { vault_path: '/' } }],
    ['get_window_target', {}],
    ['no_such_command', {}],
    ['plugin:event|listen', { event: 'x', handler: 1 }],
  ];
  const WAYS = [
    // The new document takes over the page's origin, and the shell's bridge is there again.
    ['the page sends itself to about:blank', () => app.execute("location.href = 'about:blank'")],
    ['the window is sent to about:blank', () => app.driver.get('about:blank')],
  ];
  for (const [way, leave] of WAYS) {
    await t.test(way, async () => {
      await leave();
      assert.ok(await waitUntil(async () => (await app.driver.getCurrentUrl()) === 'about:blank', { timeout: 5000 }));
      await app.waitForPage();
      const answers = await app.invokeAll(CALLS);
      assert.deepEqual(
        answers,
        CALLS.map(([command]) => ({ err: `${command} not allowed for this page` })),
      );
      const registered = fs.existsSync(registry) ? fs.readFileSync(registry, 'utf8') : '';
      assert.doesNotMatch(registered, /"\/"/, 'the file system is not registered as a vault');

      await app.load('fennowick://localhost/');
      assert.deepEqual(await app.invoke('get_window_target', {}), { ok: null });
    });
  }
});

// Posts a body of `size` bytes straight to the channel: a JSON object with `keys` and padding.
const POST_LARGE = `
  const [command, size, done] = arguments;
  const body = '{"keys": ["show_vault_dashboard_on_open"], "pad": "' + 'a'.repeat(size) + '"}';
  const started = performance.now();
  fetch('ipc://localhost/' + command, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
    .then(async (response) => done({ status: response.status, body: await response.text(), ms: performance.now() - started }))
    .catch((error) => done({ failed: String(error) }));
`;

test('a large body is never read for an unknown command, nor decoded on the main thread for a known one', async (t) => {
  const app = await startApp(t);
  await app.waitForVisible();
  const [window] = viewableWindows(app);
  const size = 50 * 1024 * 1024;
  // [command, status, the answer's check]
  const CASES = [
    ['no_such_command', 400, (answer) => assert.equal(answer, 'Command no_such_command not found')],
    ['get_settings', 200, (answer) => assert.equal(typeof answer, 'object')],
  ];
  for (const [command, status, check] of CASES) {
    // The main thread answers pings all along, while the body travels and is decoded.
    const pings = pingWindow(app, window, { duration: 5000 });
    const answer = await app.executeAsync(POST_LARGE, command, size);
    const { answered, slowest } = await pings;
    t.diagnostic(`${command}: answered after ${answer.ms?.toFixed(0)} ms; ${answered} pings, the slowest ${slowest} ms`);
    assert.equal(answer.status, status, JSON.stringify(answer).slice(0, 200));
    check(JSON.parse(answer.body));
    assert.ok(slowest < MAIN_THREAD_LIMIT_MS, `the main thread was held up ${slowest} ms`);
  }
});
