#!/usr/bin/env bash
# Runs the back end's benchmarks from a build folder (default backend/out): the vault walk, the
# file search (next to fzf, which scripts/install-deps.sh installs) and the box-table conversion
# command. Arguments after the folder go to the vault walk benchmark (for example --notes
# 10000,100000 --runs 7).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/backend/out}"
shift || true
"$build/fennowick_vault_walk_bench" "$@"
echo
"$build/fennowick_file_search_bench"
echo
"$build/fennowick_unicode_tables_bench"
