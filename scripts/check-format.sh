#!/usr/bin/env bash
# Fails when a source file differs from the committed formatting (.clang-format, .prettierrc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

mapfile -t cpp < <(git ls-files -co --exclude-standard 'backend/*.cpp' 'backend/*.hpp' 'backend/*.h' 'backend/*.c')
if ((${#cpp[@]})); then
  clang-format --dry-run --Werror "${cpp[@]}"
fi
(cd frontend && npm exec --no -- prettier --check --log-level warn 'src/**/*.{ts,svelte,css,js}')
