#!/usr/bin/env bash
# Runs the end-to-end tests under a private X server; arguments go to `node --test` (for
# example a single file: tests/page.test.mjs). Works from any folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# A relative FENNOWICK_BINARY means the caller's folder, not this one.
if [ -n "${FENNOWICK_BINARY:-}" ]; then
  FENNOWICK_BINARY="$(realpath -m -- "$FENNOWICK_BINARY")"
  export FENNOWICK_BINARY
fi
for tool in xvfb-run WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
cd "$here"
if [ "$#" -eq 0 ]; then set -- tests/; fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" node --test --test-concurrency=1 "$@"
