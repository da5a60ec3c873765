#!/usr/bin/env bash
# Runs the end-to-end tests under a private X server; arguments go to `node --test` (for
# example a single file: tests/page.test.mjs). Works from any folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/support/shell_env.sh"
cd "$here"
if [ "$#" -eq 0 ]; then set -- tests/; fi
exec xvfb-run -a -s "$XVFB_SCREEN" node --test --test-concurrency=1 "$@"
