#!/usr/bin/env bash
# Runs the end-to-end tests, each test file on an X server of its own (support/display.mjs).
# Without file arguments every file runs: those in `alone` one at a time with nothing beside
# them, then the others E2E_JOBS (2) at a time. File arguments run one at a time; other arguments
# go to `node --test` (for example --test-reporter=spec). Works from any folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/support/shell_env.sh"
cd "$here"
export E2E_OWN_DISPLAY=1
# The tests' helper programs, compiled once for the whole run (support/tools.mjs).
E2E_TOOLS_DIR="$(mktemp -d "${TMPDIR:-/tmp}/fennowick-e2e-tools-XXXXXX")"
export E2E_TOOLS_DIR
trap 'rm -rf "$E2E_TOOLS_DIR"' EXIT

# These time the app's main thread or a later launch, or read a new window's first frames on the
# screen: a second app beside them would be measured too.
alone=(tests/assets.test.mjs tests/commands.test.mjs tests/instance.test.mjs tests/page_boot.test.mjs tests/settings.test.mjs)

flags=()
files=()
for arg in "$@"; do
  if [[ "$arg" == -* ]]; then flags+=("$arg"); else files+=("$arg"); fi
done
if ((${#files[@]})); then
  node --test --test-concurrency=1 "${flags[@]}" "${files[@]}"
  exit
fi

together=()
for file in tests/*.test.mjs; do
  [[ " ${alone[*]} " == *" $file "* ]] || together+=("$file")
done
status=0
node --test --test-concurrency=1 "${flags[@]}" "${alone[@]}" || status=$?
node --test --test-concurrency="${E2E_JOBS:-2}" "${flags[@]}" "${together[@]}" || status=$?
exit "$status"
