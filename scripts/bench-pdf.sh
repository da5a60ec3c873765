#!/usr/bin/env bash
# `fennowick pdf` on a typical 5 KB note and a 200 KB note, next to pandoc to HTML followed by
# wkhtmltopdf, and pandoc to HTML followed by headless Chromium's --print-to-pdf, on the same
# files in the same run; and next to the least one WebKitGTK process costs: pandoc to HTML
# followed by a bare WebKitGTK program that loads it off the screen and prints it
# (fennowick_webkit_print_floor, built beside the binary). The commands take turns within each
# run, so that a change of the machine's load falls on all of them alike. Prints the median wall
# time of each (whole processes, start to exit), fennowick's time as a share of each, and the
# load average. A peer that is not installed is left out. With --phases it also says where
# fennowick's time goes, from the marks its page sends (the medians of each step's end, in ms
# from the start of the process).
# With --before another build of fennowick takes its turn in the same runs.
# Usage: scripts/bench-pdf.sh [binary] [--runs N] [--phases] [--before binary]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/backend/out/fennowick"
runs=5
phases=
before=
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --phases) phases=1; shift ;;
    --before) before="$2"; shift 2 ;;
    --*) shift ;;
    *) binary="$1"; shift ;;
  esac
done
floor="$(dirname "$binary")/fennowick_webkit_print_floor"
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
load() { cut -d' ' -f1-3 /proc/loadavg; }

fennowick_pdf() {
  if [ -z "$phases" ]; then "$binary" pdf "$1" -o "$work/fennowick.pdf"; return; fi
  local started status=0
  started=$(now_ms)
  FENNOWICK_PDF_MARKS=1 "$binary" pdf "$1" -o "$work/fennowick.pdf" 2>"$work/stderr" || status=$?
  local ended
  ended=$(now_ms)
  # One line per run: the launch, the marks of the last print, the exit.
  local marks
  marks=$(grep '^fennowick pdf: marks ' "$work/stderr" | tail -n 1 | cut -d' ' -f4-)
  [ -n "$marks" ] && printf '%s %s %s\n' "$started" "$ended" "$marks" >>"$work/phases"
  return $status
}

# The medians of each step's end over the runs' lines, from the process's start.
print_phases() {
  node - "$work/phases" <<'JS'
const lines = require('node:fs').readFileSync(process.argv[2], 'utf8').trim().split('\n');
const ends = new Map();
const add = (name, ms) => ends.set(name, [...(ends.get(name) ?? []), ms]);
for (const line of lines) {
  const [started, ended, ...rest] = line.split(' ');
  const { origin_ms, marks } = JSON.parse(rest.join(' '));
  add('navigation', origin_ms - started);
  for (const [name, at] of marks) add(name, origin_ms + at - started);
  add('exit', ended - started);
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
let before = 0;
const shown = [...ends].map(([name, values]) => [name, median(values)]).sort((a, b) => a[1] - b[1]);
console.log('         ' + shown.map(([name, at]) => { const step = `${name} ${at} (+${at - before})`; before = at; return step; }).join(', '));
JS
}
pandoc_html() { pandoc "$1" -s --metadata title=Note -o "$work/note.html"; }
with_wkhtmltopdf() { pandoc_html "$1" && wkhtmltopdf -q "$work/note.html" "$work/wkhtml.pdf"; }
with_chromium() {
  pandoc_html "$1" && chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
    --user-data-dir="$work/chromium" --print-to-pdf="$work/chromium.pdf" "$work/note.html"
}
before_pdf() { "$before" pdf "$1" -o "$work/before.pdf"; }
with_bare_webkit() { pandoc_html "$1" && "$floor" "$work/note.html" "$work/floor.pdf"; }

# The commands of this run, by name; a peer that is missing is left out.
names=(fennowick_pdf)
labels=("fennowick pdf")
if [ -n "$before" ]; then names+=(before_pdf) labels+=("before"); fi
if command -v pandoc >/dev/null; then
  if command -v wkhtmltopdf >/dev/null; then names+=(with_wkhtmltopdf) labels+=("pandoc+wkhtmltopdf"); fi
  if command -v chromium >/dev/null; then names+=(with_chromium) labels+=("pandoc+chromium"); fi
  if [ -x "$floor" ]; then names+=(with_bare_webkit) labels+=("pandoc+bare WebKitGTK"); fi
fi

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { [[ "$1" =~ ^[0-9]+$ && "$2" =~ ^[0-9]+$ ]] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

echo "PDF from Markdown, median of $runs runs taking turns (ms; whole processes); load at start $(load)"
for size in 5120 204800; do
  note="$work/note-$size.md"
  make_note "$note" "$size"
  declare -A times=()
  declare -A failed=()
  for ((i = 0; i < runs; i++)); do
    for name in "${names[@]}"; do
      start=$(now_ms)
      if "$name" "$note" >/dev/null 2>&1; then
        times[$name]+=" $(($(now_ms) - start))"
      else
        failed[$name]=1
      fi
    done
  done
  declare -A medians=()
  for name in "${names[@]}"; do
    if [ -n "${failed[$name]:-}" ]; then medians[$name]=failed; else medians[$name]=$(median ${times[$name]}); fi
  done
  ours="${medians[fennowick_pdf]}"
  line="$(printf '%4d KB  fennowick pdf %6s' $((size / 1024)) "$ours")"
  for ((k = 1; k < ${#names[@]}; k++)); do
    peer="${medians[${names[$k]}]}"
    line+="$(printf '  %s %6s' "${labels[$k]}" "$peer")"
    shown=$(ratio "$ours" "$peer") && line+=" ($shown)"
  done
  echo "$line"
  # How far the bare WebKitGTK run alone is from the peers: the part no WebKitGTK program reaches.
  if [ -n "${medians[with_bare_webkit]:-}" ] && [ -n "${medians[with_wkhtmltopdf]:-}" ]; then
    shown=$(ratio "${medians[with_bare_webkit]}" "${medians[with_wkhtmltopdf]}") &&
      echo "         pandoc+bare WebKitGTK is $shown pandoc+wkhtmltopdf"
  fi
  if [ -n "$phases" ] && [ -s "$work/phases" ]; then print_phases; rm -f "$work/phases"; fi
  unset times failed medians
done
echo "load at end $(load)"
