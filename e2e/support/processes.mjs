// Process bookkeeping for the end-to-end runs: free ports, /proc readers and killing what a
// test started. Everything here is Linux-only, as the shell under test is.

import fs from 'node:fs';
import net from 'node:net';

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// /proc/<pid>/stat, split after the command name (which may hold blanks and parentheses).
export function procStat(pid) {
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  const close = text.lastIndexOf(')');
  const fields = text.slice(close + 2).trim().split(/\s+/);
  return {
    pid,
    comm: text.slice(text.indexOf('(') + 1, close),
    state: fields[0],
    ppid: Number(fields[1]),
    pgid: Number(fields[2]),
    // Clock ticks after boot.
    starttime: Number(fields[19]),
  };
}

// Exists and has not ended: a zombie waits only for its parent to reap it.
export function isAlive(pid) {
  const stat = procStat(pid);
  return stat !== null && stat.state !== 'Z' && stat.state !== 'X';
}

const CLOCK_TICKS = 100; // USER_HZ, the unit of starttime

// When the process was started, in ms since the epoch: /proc's tick count after boot, and the
// boot time from /proc/uptime (both 10 ms steps).
export function startedAt(pid) {
  const stat = procStat(pid);
  if (!stat) return null;
  const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - uptime * 1000 + (stat.starttime / CLOCK_TICKS) * 1000;
}

export function allPids() {
  return fs
    .readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number);
}

export function childrenOf(ppid) {
  return allPids()
    .map(procStat)
    .filter((stat) => stat && stat.ppid === ppid);
}

// Every process whose environment holds `name=value`; this is how a test finds all it started,
// the web and network processes of the app included, even after they were re-parented.
export function pidsWithEnv(name, value) {
  const needle = Buffer.from(`${name}=${value}\0`);
  const found = [];
  for (const pid of allPids()) {
    if (pid === process.pid) continue;
    let environ;
    try {
      environ = fs.readFileSync(`/proc/${pid}/environ`);
    } catch {
      continue;
    }
    // The environment starts without a separator before its first entry.
    const padded = Buffer.concat([Buffer.from([0]), environ]);
    if (padded.includes(Buffer.concat([Buffer.from([0]), needle]))) found.push(pid);
  }
  return found.filter(isAlive);
}

export function signal(pid, sig) {
  try {
    process.kill(pid, sig);
    return true;
  } catch {
    return false;
  }
}

export async function waitUntil(predicate, { timeout = 5000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() >= deadline) return value;
    await sleep(interval);
  }
}

// Sends SIGTERM to each process group and process, waits, then SIGKILLs whatever is left.
export async function terminate({ groups = [], pids = [], find = () => [] }, { grace = 3000 } = {}) {
  const targets = () => [...new Set([...pids.filter(isAlive), ...find()])];
  for (const group of groups) signal(-group, 'SIGTERM');
  for (const pid of targets()) signal(pid, 'SIGTERM');
  const done = await waitUntil(() => targets().length === 0, { timeout: grace });
  if (done) return;
  for (const group of groups) signal(-group, 'SIGKILL');
  for (const pid of targets()) signal(pid, 'SIGKILL');
  await waitUntil(() => targets().length === 0, { timeout: grace });
}

// The synchronous last resort for an exiting test process.
export function killNow({ groups = [], find = () => [] }) {
  for (const group of groups) signal(-group, 'SIGKILL');
  for (const pid of find()) signal(pid, 'SIGKILL');
}
