#!/usr/bin/env bash
# Runs the benchmarks under a private X server: start-up to the painted note read from the
# screen, next to a bare GTK + WebKitGTK window and ghostwriter, then start-up and command round
# trip, then the document window's front end (script size of "/" and time to the interactive app shell), then
# the file tree's cost per change on a 50,000-entry vault, then the palette's file search over
# 100,000 notes from keystroke to painted hits and the find bar in a 2 MB note, then the editor
# next to a bare GTK + WebKitGTK window (cold start with a note, a 1 MB note and its keystrokes,
# memory), then two 1 MB notes (paragraphs, and headings, lists, tasks and code) opened in a window,
# each to whole and editable with its longest frame gap on the way, and a 1 px scroll of it, then
# keystrokes at the end of a 1 MB note and of a 150 KB note, phase by phase, next to a plain
# contenteditable element with the same paragraphs in the same web view, then documents: a 1 MB
# note opened as a tab and switches between 20 open tabs, each to its painted text, then notes of
# 5 KB, 150 KB and 1 MB in tabs of one window: switches to each and the palette opened over each,
# then the Settings window: asked for until interactive next to a document
# window, and its search per keystroke, then a vault reopened with 50 tabs in its session against
# one tab and none, then a 10,000-row box table pasted to its painted Markdown table, next to
# the conversion command alone.
# Arguments go to each (for example --runs 11 --calls 2000; each takes the options it knows).
# Works from any folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/support/shell_env.sh"
cd "$here"
exec xvfb-run -a -s "$XVFB_SCREEN" bash -c 'node bench/startup_paint.mjs "$@" && echo && node bench/startup_and_ipc.mjs "$@" && echo && node bench/frontend_core.mjs "$@" && echo && node bench/file_tree.mjs "$@" && echo && node bench/palette.mjs "$@" && echo && node bench/editor.mjs "$@" && echo && node bench/large_notes.mjs "$@" && echo && node bench/keystrokes.mjs "$@" && echo && node bench/documents.mjs "$@" && echo && node bench/sized_notes.mjs "$@" && echo && node bench/settings_window.mjs "$@" && echo && node bench/session_restore.mjs "$@" && echo && node bench/box_table_paste.mjs "$@"' bench "$@"
