// The updater's side of the end-to-end tests: the test variant built by
// build_updater_variant.sh, a local HTTPS update server on its fixed port, and update archives
// signed with the variant's key by the real `minisign` tool.

import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

// The variant's build folder, or null when the run has none.
export function updaterVariant() {
  const dir = process.env.FENNOWICK_UPDATER_TEST_BUILD;
  if (!dir) return null;
  const fixtures = path.join(dir, 'fixtures');
  const port = Number(fs.readFileSync(path.join(fixtures, 'port'), 'utf8').trim());
  return {
    binary: path.join(dir, 'fennowick'),
    fixtures,
    port,
    endpoint: `https://127.0.0.1:${port}/fennowick/latest.json`,
  };
}

// A gzip'd tar of the files ({name: {content, mode}}), written with the system's tar.
export function makeArchive(folder, name, files) {
  const staging = fs.mkdtempSync(path.join(folder, 'archive-'));
  for (const [file, { content, mode = 0o644 }] of Object.entries(files)) {
    fs.writeFileSync(path.join(staging, file), content, { mode });
  }
  const archive = path.join(folder, name);
  execFileSync('tar', ['-czf', archive, '-C', staging, ...Object.keys(files)]);
  fs.rmSync(staging, { recursive: true, force: true });
  return archive;
}

// The manifest form of the file's signature: standard Base64 of its .minisig, signed as a
// release is, with the version in the trusted comment.
export function signFile(variant, file, version) {
  const signature = `${file}.minisig`;
  fs.rmSync(signature, { force: true });
  const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${path.basename(file)}\tversion:${version}`;
  execFileSync(
    'minisign',
    ['-S', '-s', path.join(variant.fixtures, 'update.key'), '-m', file, '-x', signature, '-t', comment],
    { stdio: 'ignore' },
  );
  return fs.readFileSync(signature).toString('base64');
}

export function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

// Serves `routes` (path -> {status, headers, body, chunk, delayMs} or a function of the request
// giving one) until the test ends; the routes may be changed while it runs. A body goes out in
// pieces of `chunk` bytes with `delayMs` between them.
export async function startUpdateServer(t, variant) {
  const routes = new Map();
  const requests = [];
  const server = https.createServer(
    {
      key: fs.readFileSync(path.join(variant.fixtures, 'server.key')),
      cert: fs.readFileSync(path.join(variant.fixtures, 'server.pem')),
    },
    async (request, response) => {
      requests.push(request.url);
      const route = routes.get(request.url);
      const answer = typeof route === 'function' ? route(request) : route;
      if (!answer) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      const body = Buffer.from(answer.body ?? '');
      response.writeHead(answer.status ?? 200, { 'Content-Length': body.length, ...(answer.headers ?? {}) });
      const chunk = answer.chunk ?? body.length;
      for (let offset = 0; offset < body.length; offset += chunk) {
        if (response.destroyed) return;
        response.write(body.subarray(offset, offset + chunk));
        if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
      }
      response.end();
    },
  );
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(variant.port, '127.0.0.1', resolve);
  });
  t.after(
    () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  );
  return {
    routes,
    requests,
    url: (route) => `https://127.0.0.1:${variant.port}${route}`,
    json: (route, value) => routes.set(route, { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) }),
  };
}
