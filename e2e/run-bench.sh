#!/usr/bin/env bash
# Runs the start-up and command round-trip benchmark under a private X server; arguments go to
# the benchmark (for example --runs 11 --calls 2000). Works from any folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -n "${FENNOWICK_BINARY:-}" ]; then
  FENNOWICK_BINARY="$(realpath -m -- "$FENNOWICK_BINARY")"
  export FENNOWICK_BINARY
fi
for tool in xvfb-run WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
cd "$here"
exec xvfb-run -a -s "-screen 0 1920x1080x24" node bench/startup_and_ipc.mjs "$@"
