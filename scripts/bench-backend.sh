#!/usr/bin/env bash
# Runs the back end's benchmarks from a build folder (default backend/out): the vault walk, the
# file search (next to fzf, which scripts/install-deps.sh installs), the box-table conversion
# command, then the file tree and the watcher. Arguments after the folder go to the vault walk and the file tree benchmarks (for
# example --notes 10000,100000 --runs 7; each takes the options it knows).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/backend/out}"
shift || true
"$build/fennowick_vault_walk_bench" "$@"
echo
"$build/fennowick_file_search_bench"
echo
"$build/fennowick_unicode_tables_bench"
echo
exec "$build/fennowick_notes_bench" "$@"
