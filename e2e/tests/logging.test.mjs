import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sleep, startApp } from '../support/index.mjs';

// Far from UTC, so a line stamped with local time stands out.
const FAR_ZONE = 'FWK-14';
const DEFAULT_LINE = /^\[(\d{4}-\d{2}-\d{2})\]\[(\d{2}:\d{2}:\d{2})\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\]\[([^\]]+)\] (.*)$/;

function parseDefault(line) {
  const match = DEFAULT_LINE.exec(line);
  assert.ok(match, `not a default-format line: ${JSON.stringify(line)}`);
  const [, date, time, level, target, message] = match;
  return { stamp: Date.parse(`${date}T${time}Z`), level, target, message };
}

function pageLog(app, level, message, location) {
  return app.invoke('plugin:log|log', location === undefined ? { level, message } : { level, message, location });
}

test('page records go to the log file, standard output and every page, in the default format', async (t) => {
  const app = await startApp(t, { env: { TZ: FAR_ZONE } });
  await app.listen('log://log');

  for (const [level, message] of [
    [1, 'e2e trace line'],
    [2, 'e2e debug line'],
  ]) {
    assert.deepEqual(await pageLog(app, level, message, 'e2e.mjs:1'), { ok: null });
  }
  assert.deepEqual(await pageLog(app, 3, 'e2e info line', 'e2e.mjs:7'), { ok: null });
  assert.deepEqual(await pageLog(app, 4, 'e2e warn line'), { ok: null });
  assert.deepEqual(await pageLog(app, 5, 'e2e error line', 'e2e.mjs:9'), { ok: null });
  assert.deepEqual(await pageLog(app, 9, 'e2e odd line'), { err: 'unknown log level 9' });

  await t.test('each page receives the formatted line and its level', async () => {
    const info = await app.waitForEvent('log://log', (p) => p.message.includes('e2e info line'));
    assert.equal(info.level, 3);
    const line = parseDefault(info.message);
    assert.deepEqual([line.level, line.target, line.message], ['INFO', 'webview:e2e.mjs:7', 'e2e info line']);
    assert.ok(Math.abs(line.stamp - Date.now()) < 120000, `the stamp is UTC: ${info.message}`);
    assert.ok(info.message.includes('[INFO][webview:'));

    const warn = await app.waitForEvent('log://log', (p) => p.message.includes('e2e warn line'));
    assert.equal(warn.level, 4);
    assert.deepEqual([parseDefault(warn.message).level, parseDefault(warn.message).target], ['WARN', 'webview']);
    const error = await app.waitForEvent('log://log', (p) => p.message.includes('e2e error line'));
    assert.equal(error.level, 5);
    assert.equal(parseDefault(error.message).level, 'ERROR');
  });

  await t.test('the log file holds the start line and the page lines; trace and debug go nowhere', async () => {
    await app.waitForLog('e2e error line');
    const lines = app.logLines().map(parseDefault);
    assert.deepEqual(
      lines.filter((l) => l.message === 'Fennowick starting').map((l) => [l.level, l.target]),
      [['INFO', 'fennowick_lib::app']],
    );
    assert.deepEqual(
      lines.filter((l) => l.message.startsWith('e2e ')).map((l) => `${l.level} ${l.target} ${l.message}`),
      ['INFO webview:e2e.mjs:7 e2e info line', 'WARN webview e2e warn line', 'ERROR webview:e2e.mjs:9 e2e error line'],
    );
    await sleep(300);
    const received = (await app.events('log://log')).map((p) => p.message);
    assert.ok(!received.some((m) => /e2e (trace|debug) line/.test(m)), received.join('\n'));
    assert.doesNotMatch(app.output, /e2e (trace|debug) line/);
    assert.match(app.output, /\[INFO\]\[webview:e2e\.mjs:7\] e2e info line\n/, 'standard output has the line too');
  });
});

test('with FENNOWICK_LOG_FORMAT=json every line and every event is one JSON object', async (t) => {
  const app = await startApp(t, { env: { FENNOWICK_LOG_FORMAT: 'json' } });
  await app.listen('log://log');
  const awkward = 'quote " backslash \\ newline \n tab \t end';
  assert.deepEqual(await pageLog(app, 3, awkward, 'e2e.mjs:3'), { ok: null });
  assert.deepEqual(await pageLog(app, 2, 'e2e debug line'), { ok: null });

  const event = await app.waitForEvent('log://log', (p) => p.message.includes('backslash'));
  assert.equal(event.level, 3);
  assert.deepEqual(JSON.parse(event.message), { level: 'INFO', target: 'webview:e2e.mjs:3', message: awkward });
  assert.equal(event.message, JSON.stringify({ level: 'INFO', target: 'webview:e2e.mjs:3', message: awkward }));

  await app.waitForLog('backslash');
  const lines = app.logLines();
  assert.ok(lines.length >= 2);
  const records = lines.map((line) => {
    const record = JSON.parse(line);
    assert.deepEqual(Object.keys(record), ['level', 'target', 'message'], line);
    return record;
  });
  assert.deepEqual(records[0], { level: 'INFO', target: 'fennowick_lib::app', message: 'Fennowick starting' });
  assert.ok(records.some((r) => r.message === awkward));
  assert.ok(!records.some((r) => r.message === 'e2e debug line'));
});

test('FENNOWICK_LOG_FORMAT in upper case keeps the default format', async (t) => {
  const app = await startApp(t, { env: { FENNOWICK_LOG_FORMAT: 'JSON' } });
  const line = await app.waitForLog('Fennowick starting');
  assert.equal(parseDefault(line).target, 'fennowick_lib::app');
});
