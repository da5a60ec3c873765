// A private session bus (dbus-run-session) with a file manager of the tests' own on it, which
// records the items it is asked to show. It ends with the sandbox.

import { spawn } from 'node:child_process';
import path from 'node:path';

import { waitUntil } from './processes.mjs';
import { E2E_DIR } from './sandbox.mjs';
import { compiledTool } from './tools.mjs';

const SOURCE = path.join(E2E_DIR, 'support', 'fake_file_manager.c');

function build(sandbox) {
  return compiledTool(sandbox, SOURCE, 'gio-2.0');
}

// Starts the bus, with the file manager on it unless `withFileManager` is false; resolves with
// {address, shown}: the bus address for the app's environment and the URIs shown so far.
export async function startFileManagerBus(sandbox, { withFileManager = true } = {}) {
  const program = withFileManager ? build(sandbox) : 'sleep';
  const script = 'echo "address $DBUS_SESSION_BUS_ADDRESS"; exec "$0" "$@"';
  const args = withFileManager ? [program] : [program, '3600'];
  const child = spawn('dbus-run-session', ['--', 'sh', '-c', script, ...args], {
    env: sandbox.env({ DBUS_SESSION_BUS_ADDRESS: undefined }),
    stdio: ['ignore', 'pipe', 'ignore'],
    detached: true,
  });
  sandbox.children.add(child);
  const state = { address: null, ready: !withFileManager, shown: [] };
  let pending = '';
  child.stdout.on('data', (chunk) => {
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines) {
      if (line.startsWith('address ')) state.address = line.slice('address '.length);
      else if (line === 'ready') state.ready = true;
      else if (line.startsWith('ShowItems ')) state.shown.push(line.slice('ShowItems '.length));
    }
  });
  const up = await waitUntil(() => state.address !== null && state.ready, { timeout: 10000 });
  if (!up) throw new Error('the private session bus did not start');
  return state;
}
