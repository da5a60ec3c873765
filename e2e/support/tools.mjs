// The tests' own helper programs, compiled from their C source: once per run in the folder that
// run-tests.sh makes for it (E2E_TOOLS_DIR), else once per sandbox.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export function compiledTool(sandbox, source, pkgConfigModule) {
  const folder = process.env.E2E_TOOLS_DIR || sandbox.folder('tools');
  const binary = path.join(folder, path.basename(source, '.c'));
  if (fs.existsSync(binary)) return binary;
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', pkgConfigModule]).toString().trim().split(/\s+/).filter(Boolean);
  // Built aside and renamed: a test file running beside this one never runs a half-written binary.
  const partial = `${binary}.${process.pid}`;
  execFileSync('cc', ['-O1', '-o', partial, source, ...flags], { stdio: ['ignore', 'ignore', 'pipe'] });
  fs.renameSync(partial, binary);
  return binary;
}
