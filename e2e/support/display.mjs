// An X server of the test process's own, when the run asks for one (E2E_OWN_DISPLAY, set by
// run-tests.sh): test files that run side by side then share no screen, pointer, keyboard focus
// or window manager. Xvfb picks a free display itself and names it on a pipe.

import { spawn } from 'node:child_process';

export const SCREEN = ['-screen', '0', '1920x1080x24'];

export async function startOwnDisplay({ timeout = 30000 } = {}) {
  const server = spawn('Xvfb', ['-displayfd', '3', ...SCREEN, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  server.stderr.on('data', (chunk) => (errors += chunk));
  const display = await new Promise((resolve, reject) => {
    let named = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb named no display within ${timeout} ms:\n${errors}`)), timeout);
    server.stdio[3].on('data', (chunk) => {
      named += chunk;
      if (!named.includes('\n')) return;
      clearTimeout(timer);
      resolve(`:${named.trim()}`);
    });
    server.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    server.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code ?? signal}) before naming a display:\n${errors}`));
    });
  });
  // The server lives as long as the test process, and never holds it up.
  server.removeAllListeners('exit');
  for (const stream of [server.stderr, server.stdio[3]]) stream.destroy();
  server.unref();
  process.once('exit', () => server.kill('SIGKILL'));
  process.env.DISPLAY = display;
  delete process.env.XAUTHORITY;
  return display;
}
