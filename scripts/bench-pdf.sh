#!/usr/bin/env bash
# `fennowick pdf` on a typical 5 KB note and a 200 KB note, next to pandoc to HTML followed by
# wkhtmltopdf, and pandoc to HTML followed by headless Chromium's --print-to-pdf, on the same
# files in the same run. Prints the median wall time of each (whole processes, start to exit) and
# fennowick's time as a share of each peer's. A peer that is not installed is left out.
# Usage: scripts/bench-pdf.sh [binary] [--runs N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/backend/out/fennowick"
runs=5
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --*) shift ;;
    *) binary="$1"; shift ;;
  esac
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_PAPER=C.UTF-8

# A note of about `bytes` bytes: sections of prose, a code block and a small table each.
make_note() {
  local file="$1" bytes="$2" section=0
  : >"$file"
  while (($(stat -c %s "$file") < bytes)); do
    section=$((section + 1))
    {
      printf '## Section %d\n\n' "$section"
      printf 'Plain prose of the kind notes hold, with *emphasis*, **strong words** and `inline code`, '
      printf 'long enough to wrap across the column of the page more than once in section %d.\n\n' "$section"
      printf '```python\ndef step_%d(value):\n    return value * %d + 1\n```\n\n' "$section" "$section"
      printf '| item | count |\n|---|---|\n| apples | %d |\n| pears | %d |\n\n' "$section" "$((section * 2))"
    } >>"$file"
  done
}

now_ms() { date +%s%3N; }

# The median of the wall times (ms) of `runs` runs of the command.
median_ms() {
  local times=() start
  for ((i = 0; i < runs; i++)); do
    start=$(now_ms)
    "$@" >/dev/null 2>&1 || { echo "failed"; return; }
    times+=($(($(now_ms) - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

fennowick_pdf() { "$binary" pdf "$1" -o "$work/fennowick.pdf"; }
pandoc_html() { pandoc "$1" -s --metadata title=Note -o "$work/note.html"; }
with_wkhtmltopdf() { pandoc_html "$1" && wkhtmltopdf -q "$work/note.html" "$work/wkhtml.pdf"; }
with_chromium() {
  pandoc_html "$1" && chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
    --user-data-dir="$work/chromium" --print-to-pdf="$work/chromium.pdf" "$work/note.html"
}

echo "PDF from Markdown, median of $runs runs (ms; whole processes)"
for size in 5120 204800; do
  note="$work/note-$size.md"
  make_note "$note" "$size"
  ours=$(median_ms fennowick_pdf "$note")
  line="$(printf '%4d KB  fennowick pdf %6s' $((size / 1024)) "$ours")"
  if command -v pandoc >/dev/null && command -v wkhtmltopdf >/dev/null; then
    peer=$(median_ms with_wkhtmltopdf "$note")
    line+="$(printf '  pandoc+wkhtmltopdf %6s' "$peer")"
    [[ "$ours" =~ ^[0-9]+$ && "$peer" =~ ^[0-9]+$ ]] && line+="$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf " (%.2fx)", a / b }')"
  fi
  if command -v pandoc >/dev/null && command -v chromium >/dev/null; then
    peer=$(median_ms with_chromium "$note")
    line+="$(printf '  pandoc+chromium %6s' "$peer")"
    [[ "$ours" =~ ^[0-9]+$ && "$peer" =~ ^[0-9]+$ ]] && line+="$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf " (%.2fx)", a / b }')"
  fi
  echo "$line"
done
