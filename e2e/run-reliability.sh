#!/usr/bin/env bash
# Runs the reliability runs under a private X server: the program killed while saving 100 notes,
# and notes changed outside while unsaved. They count what was lost (nothing, when all is well),
# take minutes and are not part of make test.
# Arguments go to the runs (for example --rounds 20 --runs 100). Works from any folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/support/shell_env.sh"
cd "$here"
exec xvfb-run -a -s "$XVFB_SCREEN" node reliability/run.mjs "$@"
