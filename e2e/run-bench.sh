#!/usr/bin/env bash
# Runs the start-up and command round-trip benchmark under a private X server; arguments go to
# the benchmark (for example --runs 11 --calls 2000). Works from any folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/support/shell_env.sh"
cd "$here"
exec xvfb-run -a -s "$XVFB_SCREEN" node bench/startup_and_ipc.mjs "$@"
